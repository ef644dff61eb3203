#include "vistell/link/http_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/folders.h"
#include "vistell/link/http_server_test_util.h"
#include "vistell/link/sha1.h"

namespace {

using link_test::RawExchange;
using link_test::ReadFile;
using link_test::RunCommand;
using link_test::WriteFile;

struct Answer {
  std::string head;  // status line and header lines, CR LF separated
  std::string body;
  std::string Status() const { return head.substr(0, head.find("\r\n")); }
  bool HasLine(const std::string& line) const { return ("\r\n" + head + "\r\n").find("\r\n" + line + "\r\n") != std::string::npos; }
};

Answer Split(const std::string& raw) {
  Answer a;
  size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) {
    a.head = raw;
    return a;
  }
  a.head = raw.substr(0, end);
  a.body = raw.substr(end + 4);
  return a;
}

struct Call {
  std::string text;
  int32_t length;
  int32_t method;
};

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldFolder_ = cwd;
    // The real pages, from the source tree: not every build copies them. A
    // compiler cache may have made this file's path relative to the build
    // folder; then the copies beside the test programs are the ones to read.
    const std::string source = __FILE__;
    std::string pages = source.substr(0, source.rfind("/vistell/link/")) + "/data/public";
    if (source.front() != '/') pages = "public";
    indexPage_ = ReadFile(pages + "/index.htm");
    notFoundPage_ = ReadFile(pages + "/fnf.html");
    ASSERT_FALSE(indexPage_.empty());
    ASSERT_FALSE(notFoundPage_.empty());
    folder_ = platform::MakePrivateTempFolder("web");
    const std::string pub = folder_ + "/public";
    ASSERT_TRUE(platform::MakeFolders(pub + "/sub"));
    WriteFile(pub + "/index.htm", indexPage_);
    WriteFile(pub + "/fnf.html", notFoundPage_);
    WriteFile(pub + "/a.JPG", std::string("\xFF\xD8\xFF\xE0jpeg\0bytes", 14));
    WriteFile(pub + "/a.xyz", "xyz");
    WriteFile(pub + "/style.css", "body{}");
    WriteFile(pub + "/sub/page.html", "<p>sub</p>");
    WriteFile(folder_ + "/secret.txt", "top secret");
    ASSERT_EQ(symlink("../secret.txt", (pub + "/link.txt").c_str()), 0);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    ASSERT_EQ(server_.Start(0, "127.0.0.1", &HttpServerTest::Callback, this), 1);
    ASSERT_EQ(server_.GetLocalAddress(&port_, nullptr, 0), 1);
  }

  void TearDown() override {
    server_.Stop();
    platform::SetTickSource(nullptr);
    platform::SetTimeSource(nullptr);
    EXPECT_EQ(chdir(oldFolder_.c_str()), 0);
    platform::RemoveTree(folder_);
  }

  static int32_t Callback(void* context, const char* text, int32_t length, uint8_t** body, int32_t method) {
    auto* self = static_cast<HttpServerTest*>(context);
    std::lock_guard<std::mutex> hold(self->mutex_);
    self->calls_.push_back({text, length, method});
    auto it = self->results_.find(text);
    if (it == self->results_.end()) return -1;
    const auto& [result, bytes] = it->second;
    if (!bytes.empty()) {
      *body = new uint8_t[bytes.size()];
      std::memcpy(*body, bytes.data(), bytes.size());
    }
    return result;
  }

  void SetResult(const std::string& text, int32_t result, const std::string& body = "") {
    std::lock_guard<std::mutex> hold(mutex_);
    results_[text] = {result, body};
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }

  std::string Url(const std::string& path) { return "'http://127.0.0.1:" + std::to_string(port_) + path + "'"; }
  Answer Curl(const std::string& path, const std::string& options = "") {
    return Split(RunCommand("curl -s -i --max-time 5 " + options + " " + Url(path)));
  }
  Answer Raw(const std::string& request) { return Split(RawExchange(port_, request)); }

  std::string oldFolder_, folder_, indexPage_, notFoundPage_;
  CHttpServer server_;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<Call> calls_;
  std::map<std::string, std::pair<int32_t, std::string>> results_;
};

TEST_F(HttpServerTest, ServesTheDefaultPageWithItsHead) {
  platform::SetTimeSource([] { return time_t{1700000000}; });
  Answer a = Curl("/");
  EXPECT_EQ(a.Status(), "HTTP/1.1 200 OK");
  EXPECT_TRUE(a.HasLine("Date: Tue, 14 Nov 2023 22:13:20 GMT")) << a.head;
  EXPECT_TRUE(a.HasLine("Server: TarnwickWebServer/0.1b"));
  EXPECT_TRUE(a.HasLine("Accept-Ranges: bytes"));
  EXPECT_TRUE(a.HasLine("Content-Length: " + std::to_string(indexPage_.size())));
  EXPECT_TRUE(a.HasLine("Connection: close"));
  EXPECT_TRUE(a.HasLine("Content-Type: text/html"));
  EXPECT_EQ(a.body, indexPage_);
  // The callback saw the default page's name.
  ASSERT_FALSE(Calls().empty());
  EXPECT_EQ(Calls()[0].text, "index.htm");
  EXPECT_EQ(Calls()[0].method, kWebMethodGet);
}

TEST_F(HttpServerTest, ContentTypeFollowsTheExtensionInLowerCase) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/a.JPG", "image/jpeg"}, {"/a.xyz", "text/html"}, {"/style.css", "text/css"}, {"/sub/page.html", "text/html"},
  };
  for (const Case& c : cases) {
    Answer a = Curl(c.path);
    EXPECT_EQ(a.Status(), "HTTP/1.1 200 OK") << c.path;
    EXPECT_TRUE(a.HasLine(std::string("Content-Type: ") + c.type)) << c.path << "\n" << a.head;
    EXPECT_EQ(a.body, ReadFile(folder_ + "/public" + c.path)) << c.path;
  }
}

TEST_F(HttpServerTest, MissingFileGetsTheNotFoundPage) {
  Answer a = Curl("/missing.htm");
  EXPECT_EQ(a.Status(), "HTTP/1.1 404 Resource not found");
  EXPECT_TRUE(a.HasLine("Content-Type: text/html"));
  EXPECT_FALSE(a.HasLine("Connection: close"));
  std::string expected;
  for (size_t i = 0; i < notFoundPage_.size(); ++i) {
    if (!(notFoundPage_[i] == '\r' && i + 1 < notFoundPage_.size() && notFoundPage_[i + 1] == '\n')) expected += notFoundPage_[i];
  }
  EXPECT_EQ(a.body, expected);
  EXPECT_TRUE(a.HasLine("Content-Length: " + std::to_string(expected.size())));
}

TEST_F(HttpServerTest, OtherMethodsAreNotImplemented) {
  for (const char* method : {"PUT", "DELETE", "get"}) {
    Answer a = Curl("/index.htm", std::string("-X ") + method);
    EXPECT_EQ(a.Status(), "HTTP/1.1 501 Not Implemented") << method;
    EXPECT_TRUE(a.HasLine("Connection: close"));
    EXPECT_NE(a.head.find("\r\nDate: "), std::string::npos);
    EXPECT_NE(a.head.find("\r\nServer: "), std::string::npos);
    EXPECT_EQ(a.head.find("Content-Length"), std::string::npos);
    EXPECT_EQ(a.body, "");
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(HttpServerTest, KeepAliveIsAnnouncedButTheConnectionCloses) {
  int fd = link_test::ConnectLoopback(port_);
  ASSERT_GE(fd, 0);
  const std::string request = "GET /a.xyz HTTP/1.1\r\nHost: x\r\nConnection: Keep-ALIVE\r\n\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  bool closed = false;
  Answer a = Split(link_test::ReadUntilClosed(fd, 3000, &closed));
  ::close(fd);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(a.HasLine("Keep-Alive: timeout=5, max=100"));
  EXPECT_TRUE(a.HasLine("Connection: Keep-Alive"));
  EXPECT_EQ(a.body, "xyz");
}

// A client that shuts its sending side after the request still reads the
// whole answer, also one too large to go out at once.
TEST_F(HttpServerTest, HalfClosedClientGetsTheWholeAnswer) {
  const std::string big(4 << 20, 'h');
  WriteFile(folder_ + "/public/big.htm", big);
  int fd = link_test::ConnectLoopback(port_);
  ASSERT_GE(fd, 0);
  const std::string request = "GET /big.htm HTTP/1.0\r\n\r\n";
  ::send(fd, request.data(), request.size(), 0);
  ::shutdown(fd, SHUT_WR);
  bool closed = false;
  Answer a = Split(link_test::ReadUntilClosed(fd, 5000, &closed));
  ::close(fd);
  EXPECT_TRUE(closed);
  EXPECT_EQ(a.Status(), "HTTP/1.1 200 OK");
  EXPECT_TRUE(a.body == big) << a.body.size();
}

TEST_F(HttpServerTest, CallbackResultForms) {
  SetResult("dyn.jpg", 8, "JPEGDATA");
  SetResult("zero", 0, "stored anyway");  // freed unsent
  SetResult("r500", -500);
  SetResult("r401", -401);
  SetResult("a.xyz", -400);  // not handled: the file is served
  SetResult("Screen.jpg?h=abc&t=1", 3, "pic");
  Answer body = Curl("/dyn.jpg");
  EXPECT_EQ(body.Status(), "HTTP/1.1 200 OK");
  EXPECT_TRUE(body.HasLine("Content-Length: 8"));
  EXPECT_TRUE(body.HasLine("Content-Type: image/jpeg"));
  EXPECT_EQ(body.body, "JPEGDATA");

  Answer zero = Curl("/zero");
  EXPECT_EQ(zero.Status(), "HTTP/1.1 200 OK");
  EXPECT_TRUE(zero.HasLine("Connection: close"));
  EXPECT_EQ(zero.head.find("Content-"), std::string::npos);
  EXPECT_EQ(zero.body, "");

  EXPECT_EQ(Curl("/r500").Status(), "HTTP/1.1 500 OK");
  EXPECT_EQ(Curl("/r401").Status(), "HTTP/1.1 401 OK");
  Answer file = Curl("/a.xyz");
  EXPECT_EQ(file.Status(), "HTTP/1.1 200 OK");
  EXPECT_EQ(file.body, "xyz");

  // The query is part of the text, and of the "extension": no image type.
  Answer screen = Curl("/Screen.jpg?h=abc&t=1");
  EXPECT_EQ(screen.body, "pic");
  EXPECT_TRUE(screen.HasLine("Content-Type: text/html")) << screen.head;
}

TEST_F(HttpServerTest, PostHandsTheDeclaredBodyToTheCallback) {
  SetResult("x=10&y=20&h=dG9r", 0);
  Answer click = Curl("/click", "--data-binary 'x=10&y=20&h=dG9r'");
  EXPECT_EQ(click.Status(), "HTTP/1.1 200 OK");
  auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "x=10&y=20&h=dG9r");
  EXPECT_EQ(calls[0].length, 16);
  EXPECT_EQ(calls[0].method, kWebMethodPost);

  // Bytes beyond the content length do not reach the callback.
  SetResult("abc", 3, "tok");
  Answer login = Raw("POST /login HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcEXTRA");
  EXPECT_EQ(login.body, "tok");
  EXPECT_EQ(Calls().back().text, "abc");

  // A POST nobody handles is not found.
  EXPECT_EQ(Curl("/x", "--data-binary 'other'").Status(), "HTTP/1.1 404 Resource not found");
}

TEST_F(HttpServerTest, RequestsCannotLeaveTheDocumentRoot) {
  const char* paths[] = {"/../secret.txt", "/sub/../../secret.txt", "secret.txt", "/link.txt",
                         "/sub/",          "/..",                   "/sub/..",    "/./../secret.txt"};
  for (const char* path : paths) {
    Answer a = Raw(std::string("GET ") + path + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(a.Status(), "HTTP/1.1 404 Resource not found") << path;
    EXPECT_EQ(a.body.find("secret"), std::string::npos) << path;
  }
  EXPECT_EQ(Curl("/../secret.txt", "--path-as-is").Status(), "HTTP/1.1 404 Resource not found");
  EXPECT_EQ(Curl("/%2e%2e/secret.txt", "--path-as-is").Status(), "HTTP/1.1 404 Resource not found");
}

TEST_F(HttpServerTest, BadOrUnfinishedRequestsGetNoAnswerAndTimeOut) {
  link_test::SkewedTicks ticks;
  int bad = link_test::ConnectLoopback(port_);
  int unfinished = link_test::ConnectLoopback(port_);
  ASSERT_GE(bad, 0);
  ASSERT_GE(unfinished, 0);
  const std::string badHead = "GET / HTTP/1.1\r\nHost:x\r\n\r\n";
  const std::string partHead = "GET / HTTP/1.1\r\nHost: x\r\n";
  ::send(bad, badHead.data(), badHead.size(), 0);
  ::send(unfinished, partHead.data(), partHead.size(), 0);
  bool closed = true;
  EXPECT_EQ(link_test::ReadUntilClosed(bad, 400, &closed), "");
  EXPECT_FALSE(closed);
  EXPECT_EQ(link_test::ReadUntilClosed(unfinished, 100, &closed), "");
  EXPECT_FALSE(closed);
  // Past the time limit, the next event closes both without an answer.
  ticks.Advance(CHttpServer::kRequestTimeLimitMs + 1000);
  EXPECT_EQ(Curl("/a.xyz").body, "xyz");
  EXPECT_EQ(link_test::ReadUntilClosed(bad, 3000, &closed), "");
  EXPECT_TRUE(closed);
  EXPECT_EQ(link_test::ReadUntilClosed(unfinished, 3000, &closed), "");
  EXPECT_TRUE(closed);
  ::close(bad);
  ::close(unfinished);
}

TEST_F(HttpServerTest, RequestRecordsAreFreedWithTheirConnections) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Curl("/a.xyz").body, "xyz");
  int open = link_test::ConnectLoopback(port_);
  ::send(open, "GET", 3, 0);
  for (int i = 0; i < 200 && server_.RequestRecordCount() != 1; ++i) platform::SleepMs(10);
  EXPECT_EQ(server_.RequestRecordCount(), 1u);
  ::close(open);
  for (int i = 0; i < 200 && server_.RequestRecordCount() != 0; ++i) platform::SleepMs(10);
  EXPECT_EQ(server_.RequestRecordCount(), 0u);
}

TEST_F(HttpServerTest, SlowReaderHoldsUpNeitherOthersNorStop) {
#ifdef __SANITIZE_THREAD__
  // Its bounds are wall-clock ones; at ThreadSanitizer's speed they measure
  // the instrumentation, not the server. The other builds run it.
  GTEST_SKIP() << "wall-clock bounds are not meaningful under ThreadSanitizer";
#endif
  WriteFile(folder_ + "/public/big.bin", std::string(16 << 20, 'b'));
  int slow = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int small = 4096;
  ::setsockopt(slow, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port_);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(slow, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string request = "GET /big.bin HTTP/1.1\r\n\r\n";
  ::send(slow, request.data(), request.size(), 0);
  platform::SleepMs(300);  // the big answer is queued and stuck
  // Bounds below the writer's 5 s give-up: waiting on the stuck answer would exceed them.

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Curl("/a.xyz").body, "xyz");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));

  const auto stopStart = std::chrono::steady_clock::now();
  server_.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(4));
  ::close(slow);
}

TEST_F(HttpServerTest, StartFailsOnAPortInUse) {
  CHttpServer second;
  EXPECT_EQ(second.Start(port_, "127.0.0.1", &HttpServerTest::Callback, this), 0);
  // The first still answers.
  EXPECT_EQ(Curl("/a.xyz").body, "xyz");
}

// The page's own SHA-1 (the browser computes the log-in digest) agrees with
// the server's digest text.
TEST_F(HttpServerTest, PageDigestMatchesTheDigestText) {
  int status = 0;
  RunCommand("node --version >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "node is not installed";
  const size_t from = indexPage_.find("function digestText");
  const size_t to = indexPage_.find("\n}\n", from);
  ASSERT_NE(to, std::string::npos);
  WriteFile(folder_ + "/digest.js", indexPage_.substr(from, to + 2 - from) +
                                        "\nprocess.stdout.write(digestText(process.argv[2]));\n");
  for (const char* password : {"", "abc", "vistell-78226", "vistell-138396", "p\xC3\xA4ss w0rd"}) {
    SHA1 sha;
    sha.AddText(password);
    char expected[kSha1DigestTextSize];
    ASSERT_TRUE(sha.GetDigestText(expected));
    EXPECT_EQ(RunCommand("node '" + folder_ + "/digest.js' '" + password + "'"), expected) << password;
  }
}

}  // namespace
