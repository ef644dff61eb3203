/*
 * Tests CMailBox, mostly in whole SMTP sessions against a Python server run as a child process,
 * and checks both what the client returns and what the server received. The two sides meet in a
 * private temp folder, where the server leaves its log and the message for the tests to read back.
 * The order of calls matters: StartServer, the client's calls, Logout or Close, and only then Log,
 * which waits for the server to exit. Parse comes last, as it needs the finished message.
 */
#include "vistell/link/mail_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "vistell/link/testing/http_server_test_util.h"

namespace {

using link_test::ReadFile;
using link_test::RunCommand;
using link_test::WriteFile;

// A scripted SMTP server on loopback for one session. It logs every command
// line, undoes the dot-stuffing of DATA as a real server does, keeps the raw
// DATA lines and the message, and answers EHLO and greetings with multi-line
// replies. Modes: "noehlo" refuses EHLO, "silent" never answers MAIL FROM.
constexpr const char* kServerScript = R"PY(
import base64, socket, sys
folder, mode = sys.argv[1], sys.argv[2]
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
s.settimeout(20)
c, _ = s.accept()
c.settimeout(20)
log = open(folder + '/log', 'wb')
raw = open(folder + '/data.raw', 'wb')
buf = b''
def readline():
    global buf
    while b'\r\n' not in buf:
        d = c.recv(65536)
        if not d:
            return None
        buf += d
    line, buf = buf.split(b'\r\n', 1)
    return line
def reply(text):
    c.sendall(text.encode())
reply('220-mail.test greets you\r\n220 ready\r\n')
while True:
    line = readline()
    if line is None:
        break
    log.write(line + b'\n'); log.flush()
    cmd = line.upper()
    if cmd.startswith(b'EHLO'):
        reply('502 no\r\n' if mode == 'noehlo' else '250-hello\r\n250-AUTH LOGIN PLAIN\r\n250 8BITMIME\r\n')
    elif cmd.startswith(b'HELO'):
        reply('250 hello\r\n')
    elif cmd == b'AUTH LOGIN':
        reply('334 VXNlcm5hbWU6\r\n')
        u = readline(); log.write(u + b'\n')
        reply('334 UGFzc3dvcmQ6\r\n')
        p = readline(); log.write(p + b'\n')
        good = base64.b64decode(u) == b'user' and base64.b64decode(p) == b'secret'
        reply('235 ok\r\n' if good else '535 bad\r\n')
    elif cmd.startswith(b'MAIL FROM'):
        if mode == 'silent':
            readline()  # until the client gives up and closes
            break
        reply('250 ok\r\n')
    elif cmd.startswith(b'RCPT TO'):
        reply('250 ok\r\n')
    elif cmd == b'DATA':
        reply('354 go\r\n')
        lines = []
        while True:
            l = readline()
            raw.write(l + b'\n')
            if l == b'.':
                break
            lines.append(l[1:] if l.startswith(b'.') else l)
        open(folder + '/message.eml', 'wb').write(b'\r\n'.join(lines) + b'\r\n')
        reply('250 queued\r\n')
    elif cmd == b'QUIT':
        reply('221 bye\r\n')
        break
    else:
        reply('500 what\r\n')
)PY";

// Reads the received message with python's e-mail parser: the decoded
// subject, headers, text and each attachment into files of the folder.
constexpr const char* kParseScript = R"PY(
import email, email.policy, sys
folder = sys.argv[1]
m = email.message_from_bytes(open(folder + '/message.eml', 'rb').read(), policy=email.policy.default)
open(folder + '/subject.txt', 'wb').write(str(m['Subject']).encode())
open(folder + '/to.txt', 'wb').write(str(m['To']).encode())
open(folder + '/type.txt', 'wb').write(m.get_content_type().encode())
parts = list(m.iter_parts()) if m.is_multipart() else [m]
open(folder + '/body.bin', 'wb').write(parts[0].get_payload(decode=True))
for p in parts[1:]:
    open(folder + '/att_' + p.get_filename(), 'wb').write(p.get_payload(decode=True))
)PY";

// Holds one server at a time: StartServer sets server_, and Log or TearDown gives it up. A test
// that needs a second server calls Log before starting it, as LoginFailures does.
class MailClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::MakePrivateTempFolder("mail");
    WriteFile(folder_ + "/smtp.py", kServerScript);
    WriteFile(folder_ + "/parse.py", kParseScript);
  }
  void TearDown() override {
    // Still set when a test did not get as far as Log or did not call it. The script gives up on
    // an accept or a read after 20 seconds, so a client that never came does not hang the run.
    if (server_) pclose(server_);
    platform::SetTickSource(nullptr);
    platform::RemoveTree(folder_);
  }

  uint16_t StartServer(const char* mode) {
    // A mode word the script does not look for, such as "plain", gives a server that answers
    // normally.
    server_ = popen(("python3 '" + folder_ + "/smtp.py' '" + folder_ + "' " + mode).c_str(), "r");
    char line[32] = {};
    // The script prints its port only after listen, so once this read returns a client can connect
    // without a race. Port 0 tells the test that the server did not start.
    if (!server_ || !fgets(line, sizeof line, server_)) return 0;
    return static_cast<uint16_t>(std::atoi(line));
  }
  // Waits for the server to end its session, then the lines it logged.
  std::string Log() {
    // pclose returns when the script exits, which also flushes the log: the two log-in lines are
    // written without a flush of their own. With the client still connected, this would wait for
    // the script's read time-out.
    pclose(server_);
    // Keeps TearDown from closing the same stream again.
    server_ = nullptr;
    return ReadFile(folder_ + "/log");
  }
  void Parse() { RunCommand("python3 '" + folder_ + "/parse.py' '" + folder_ + "'"); }

  std::string folder_;
  FILE* server_ = nullptr;
};

TEST_F(MailClientTest, LoginWithoutAccountSendsOnlyHelo) {
  uint16_t port = StartServer("plain");
  ASSERT_NE(port, 0);
  CMailBox box;
  ASSERT_EQ(box.Login("127.0.0.1", port, nullptr, nullptr), 1);
  EXPECT_EQ(box.Logout(), 0);
  EXPECT_EQ(Log(), "HELO 127.0.0.1\nQUIT\n");
}

// The greeting has two lines and the EHLO reply three. A client that took the first line for the
// whole reply would read the others as answers to its later commands.
TEST_F(MailClientTest, AuthLoginReadsMultiLineRepliesAndSendsNoHeloAfter) {
  uint16_t port = StartServer("plain");
  CMailBox box;
  ASSERT_EQ(box.Login("127.0.0.1", port, "user", "secret"), 1);
  ASSERT_NE(box.SetSender("me@example.com", "Me <me@example.com>"), nullptr);
  ASSERT_EQ(box.AddTo("you@example.com", "You <you@example.com>"), 1);
  box.SetBody(u"hi");
  EXPECT_EQ(box.Send(), 1);
  EXPECT_EQ(box.Logout(), 0);
  // The two Base64 lines are "user" and "secret". No message lines follow DATA because the server
  // reads them in a loop of its own, which writes to data.raw and not to the log.
  EXPECT_EQ(Log(),
            "EHLO 127.0.0.1\nAUTH LOGIN\ndXNlcg==\nc2VjcmV0\n"
            "MAIL FROM: <me@example.com>\nRCPT TO: <you@example.com>\nDATA\nQUIT\n");
}

TEST_F(MailClientTest, LoginFailures) {
  {
    uint16_t port = StartServer("plain");
    CMailBox box;
    EXPECT_EQ(box.Login("127.0.0.1", port, "user", "wrong"), 0);
    // Close sends no QUIT, so the log ends with the refused password, and the server leaves its
    // loop when the connection ends.
    box.Close();
    EXPECT_EQ(Log(), "EHLO 127.0.0.1\nAUTH LOGIN\ndXNlcg==\nd3Jvbmc=\n");
  }
  {
    // A server that refuses EHLO is greeted with HELO, without a log-in.
    uint16_t port = StartServer("noehlo");
    CMailBox box;
    EXPECT_EQ(box.Login("127.0.0.1", port, "user", "secret"), 1);
    box.Logout();
    EXPECT_EQ(Log(), "EHLO 127.0.0.1\nHELO 127.0.0.1\nQUIT\n");
  }
  CMailBox box;
  EXPECT_EQ(box.Login("127.0.0.1\r\nQUIT", 25, nullptr, nullptr), 0);
}

TEST_F(MailClientTest, TextAndDotLinesArriveIntact) {
  uint16_t port = StartServer("plain");
  CMailBox box;
  ASSERT_EQ(box.Login("127.0.0.1", port, nullptr, nullptr), 1);
  box.SetSender("me@example.com", "Me <me@example.com>");
  box.AddTo("a@example.com", "A <a@example.com>");
  box.AddTo("b@example.com", "B <b@example.com>");
  box.AddCc("c@example.com", "C <c@example.com>");
  box.AddBcc("d@example.com", "D <d@example.com>");
  const std::u16string subject = u"Alarm \u00e4\u00f6 \u8b66\u5831";
  // A line with a lone dot ends DATA in SMTP, so this body would be cut at its third line if it
  // went out raw.
  const std::u16string body = u".x\r\n..\r\n.\r\nline\r\n.end \u00e9";
  EXPECT_EQ(box.SetSubject(subject), 1);
  // The empty subject is refused and the earlier one stays, as subject.txt confirms below.
  EXPECT_EQ(box.SetSubject(u""), 0);
  box.SetBody(body);
  box.SetBody(u"");  // keeps the body
  ASSERT_EQ(box.Send(), 1);
  box.Logout();
  // Every recipient gets a RCPT TO of its own, in the order To, Cc, Bcc; the head of the message
  // is checked separately below.
  EXPECT_EQ(Log(),
            "HELO 127.0.0.1\nMAIL FROM: <me@example.com>\nRCPT TO: <a@example.com>\nRCPT TO: <b@example.com>\n"
            "RCPT TO: <c@example.com>\nRCPT TO: <d@example.com>\nDATA\nQUIT\n");
  Parse();
  EXPECT_EQ(ReadFile(folder_ + "/body.bin"), WideToUtf8(body));
  EXPECT_EQ(ReadFile(folder_ + "/subject.txt"), WideToUtf8(subject));
  // The parser prints the list with a space after the comma, while the raw header checked further
  // down has none.
  EXPECT_EQ(ReadFile(folder_ + "/to.txt"), "A <a@example.com>, B <b@example.com>");
  EXPECT_EQ(ReadFile(folder_ + "/type.txt"), "text/plain");
  const std::string message = ReadFile(folder_ + "/message.eml");
  EXPECT_NE(message.find("\r\nTo: A <a@example.com>,B <b@example.com>\r\nCc: C <c@example.com>\r\n"), std::string::npos);
  EXPECT_EQ(message.find("d@example.com"), std::string::npos);  // Bcc stays out of the head
  // A search from position 0 backwards can match only at the very start, so DATE has to be the
  // first header.
  EXPECT_EQ(message.rfind("DATE: ", 0), 0u);
}

TEST_F(MailClientTest, AttachmentsMakeAMultipartMessage) {
  // The fixed seed gives the same 3000 bytes on each run, and they are not text, so they come back
  // equal only if the transfer encoding keeps them exactly.
  std::mt19937 rng(5);
  std::string binary(3000, '\0');
  for (char& c : binary) c = static_cast<char>(rng());
  WriteFile(folder_ + "/data.bin", binary);
  WriteFile(folder_ + "/notes.txt", ".starts with a dot\r\n.\r\n");
  uint16_t port = StartServer("plain");
  CMailBox box;
  ASSERT_EQ(box.Login("127.0.0.1", port, "user", "secret"), 1);
  box.SetSender("me@example.com", "Me");
  box.AddTo("you@example.com", "You");
  box.SetBody(u"<p>see attached</p>");
  EXPECT_EQ(box.AddAttachment((folder_ + "/data.bin").c_str()), 1);
  EXPECT_EQ(box.AddAttachment((folder_ + "/notes.txt").c_str()), 1);
  // A file that cannot be read adds nothing and does no harm to the rest: Send still succeeds with
  // the two earlier attachments.
  EXPECT_EQ(box.AddAttachment((folder_ + "/missing.bin").c_str()), 0);
  ASSERT_EQ(box.Send(), 1);
  box.Logout();
  Log();
  Parse();
  EXPECT_EQ(ReadFile(folder_ + "/type.txt"), "multipart/mixed");
  EXPECT_EQ(ReadFile(folder_ + "/body.bin"), "<p>see attached</p>");
  EXPECT_EQ(ReadFile(folder_ + "/att_data.bin"), binary);
  EXPECT_EQ(ReadFile(folder_ + "/att_notes.txt"), ".starts with a dot\r\n.\r\n");
  const std::string message = ReadFile(folder_ + "/message.eml");
  EXPECT_NE(message.find("Content-type: multipart/mixed; boundary=\"#BOUNDARY#\"\r\n"), std::string::npos);
  // The name in Content-Type loses the extension (data.bin becomes data), while the filename in
  // Content-Disposition keeps it. The parse script names its att_ files by the latter.
  EXPECT_NE(message.find("Content-Type: application/octet-stream; name=data\r\n"), std::string::npos);
  EXPECT_NE(message.find("Content-Disposition: attachment; filename=notes.txt\r\n"), std::string::npos);
}

TEST_F(MailClientTest, LineBreaksInAddressesAndNamesAreRefused) {
  CMailBox box;
  // The address goes into the MAIL FROM line, where a line break would start a second command.
  EXPECT_EQ(box.SetSender("me@example.com>\r\nRCPT TO: <evil@example.com", "Me"), nullptr);
  // The display text goes into the message head, where a line break would start another header.
  EXPECT_EQ(box.SetSender("me@example.com", "Me\r\nBcc: evil@example.com"), nullptr);
  // A single CR or LF is enough for a refusal; it need not be the pair.
  EXPECT_EQ(box.AddTo("a@example.com\n", "A"), 0);
  EXPECT_EQ(box.AddCc("c@example.com", "C\r"), 0);
  EXPECT_EQ(box.AddBcc("", "nobody"), 0);
  // Nothing was taken: no sender and no recipient, so nothing is sent.
  EXPECT_EQ(box.Send(), 0);
  // The file does exist, so the 0 below comes from its name and not from a failed open.
  WriteFile(folder_ + "/bad\r\nname.txt", "x");
  EXPECT_EQ(box.AddAttachment((folder_ + "/bad\r\nname.txt").c_str()), 0);
}

TEST_F(MailClientTest, ASilentServerFailsTheStep) {
  uint16_t port = StartServer("silent");
  CMailBox box;
  ASSERT_EQ(box.Login("127.0.0.1", port, nullptr, nullptr), 1);
  box.SetSender("me@example.com", "Me");
  box.AddTo("you@example.com", "You");
  // Put in place only after Login, so the skewed clock affects just the wait inside Send.
  link_test::SkewedTicks ticks;
  // Send yields 0 or 1 in these tests, so -1 can only mean that it has not returned yet.
  std::atomic<int> result{-1};
  std::thread sender([&] { result = box.Send(); });
  // Real time for the thread to send MAIL FROM and start waiting; the clock is moved only after
  // that.
  platform::SleepMs(300);
  EXPECT_EQ(result.load(), -1);  // still waiting for the reply
  // Passes the client's time limit at once instead of waiting it out.
  ticks.Advance(CMailBox::kReplyTimeoutMs + 1000);
  sender.join();
  EXPECT_EQ(result.load(), 0);
  // The silent server sits in a read until the connection ends, so closing here lets TearDown
  // finish promptly.
  box.Close();
}

// The start of the text counts as the start of a line, and so does the place after each CRLF. A
// line of one dot becomes two, which the receiver turns back into one.
TEST(SmtpStuffDots, DoublesOnlyLeadingDots) {
  EXPECT_EQ(SmtpStuffDots(".x\r\n..\r\na.b\r\n.\r\n"), "..x\r\n...\r\na.b\r\n..\r\n");
  EXPECT_EQ(SmtpStuffDots("a\n.b"), "a\n.b");  // a lone LF does not start a line
  EXPECT_EQ(SmtpStuffDots(""), "");
}

}  // namespace
