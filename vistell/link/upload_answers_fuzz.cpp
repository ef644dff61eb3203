// The upload's answers: the login, the model code, the project's size
// (request 17) and its pieces (19), the picture bank's size (48) and pieces
// (50), as a panel on the loopback interface gives them from the input (see
// scripted_peer_fuzz_util.h). Whatever sizes and pieces come, the upload
// must end, keep its buffers to what arrived, and leave no file behind when
// it fails.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "vistell/core/debug.h"
#include "vistell/link/get_cin.h"
#include "vistell/link/testing/scripted_peer_fuzz_util.h"

namespace {

struct Listener {
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
      std::abort();
    port = ntohs(addr.sin_port);
    char folder[] = "/tmp/upload-fuzz-XXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    target = std::string(folder) + "/panel.cin";
  }
  int fd = -1;
  uint16_t port = 0;
  std::string target;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Listener listener = [] {
    ApplyTraceEnvironment();  // no trace lines unless asked for
    return Listener();
  }();
  int done = 0;
  {
    fuzzpeer::Peer peer(listener.fd, fuzzpeer::TakeScript(data, size, 64), true);
    CGetCin upload;
    done = upload.Upload("127.0.0.1", listener.port, listener.target.c_str(), "pw");
  }
  // A failed upload leaves nothing; a finished one is removed for the next.
  const bool left = std::filesystem::exists(listener.target);
  if (!done && left) std::abort();
  std::filesystem::remove(listener.target);
  std::filesystem::remove(PictureBankPathFor(listener.target));
  return 0;
}
