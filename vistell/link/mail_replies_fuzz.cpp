// The mail server's replies as the mail client reads them through a whole
// dialogue. The loopback server answers each command with the next reply of
// the input, whatever the command (its first byte picks the log-in), and
// ends the connection when the input is spent, so a dialogue that runs out
// of replies ends at once rather than at the client's time-out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vistell/core/debug.h"
#include "vistell/link/mail_client.h"
#include "vistell/link/testing/scripted_peer_fuzz_util.h"

namespace {

// One listening socket on loopback for the whole run; its port.
int Listener(uint16_t* port) {
  static uint16_t listening = 0;
  static const int fd = [] {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(s, 4) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &length) != 0)
      __builtin_trap();
    listening = ntohs(at.sin_port);
    return s;
  }();
  *port = listening;
  return fd;
}

void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

// Waits for the client's next command line; false when the client closed (or,
// were the ends to disagree on a reply's end, fell silent).
bool AwaitCommand(int fd) {
  char got[4096];
  for (;;) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 2000) <= 0) return false;
    const ssize_t n = ::recv(fd, got, sizeof got, 0);
    if (n <= 0) return false;
    if (got[n - 1] == '\n') return true;
  }
}

// The server's side of one dialogue, as an SMTP server keeps it: a reply
// (its lines up to the first whose fourth character is not '-') for each
// command, the greeting first; then the end of what it sends, what the
// client still says read and dropped until it closes.
void Serve(int listener, std::string_view script) {
  const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  while (!script.empty()) {
    size_t end = 0;
    for (;;) {
      const size_t eol = script.find("\r\n", end);
      if (eol == std::string_view::npos) {
        end = script.size();
        break;
      }
      const bool more = eol - end >= 4 && script[end + 3] == '-';
      end = eol + 2;
      if (!more) break;
    }
    SendAll(fd, script.substr(0, end));
    script.remove_prefix(end);
    if (!script.empty() && !AwaitCommand(fd)) break;
  }
  ::shutdown(fd, SHUT_WR);
  char drop[4096];
  while (::recv(fd, drop, sizeof drop, 0) > 0) {
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (ApplyTraceEnvironment(), true);  // no trace lines unless asked for
  (void)quiet;
  if (size < 1) return 0;
  const bool logIn = (data[0] & 1) != 0;
  uint16_t port = 0;
  const int listener = Listener(&port);
  const std::string_view script(reinterpret_cast<const char*>(data) + 1, size - 1);
  {
    fuzzpeer::PeerJob server([listener, script] { Serve(listener, script); });
    CMailBox mail;
    if (mail.Login("127.0.0.1", port, logIn ? "user" : nullptr, logIn ? "secret" : nullptr)) {
      mail.SetSender("panel@example.com", "Panel <panel@example.com>");
      mail.AddTo("one@example.com", "One <one@example.com>");
      mail.AddCc("two@example.com", "Two <two@example.com>");
      mail.SetSubject(u"Alarm");
      mail.SetBody(u"Line one\r\n.\r\nLine two");
      mail.Send();
    }
    mail.Logout();
    mail.Close();
  }
  return 0;
}
