#include "vistell/link/http_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/folders.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/testing/http_server_test_util.h"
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

// A crowd of clients in a process of its own, so their descriptors are not
// ours: `idle` connections that never send a byte, then "get" (one request
// for /dyn: its status line and ms) and "drop" (the idle ones) on stdin.
class ClientCrowd {
 public:
  ClientCrowd(uint16_t port, int idle) {
    static const char kScript[] = R"(
import socket, sys, time
port, idle = int(sys.argv[1]), int(sys.argv[2])
held = []
# In small batches with a pause for the server to take them: beyond its
# listen backlog the kernel would complete handshakes the server never sees.
for i in range(idle):
    s = socket.socket()
    s.settimeout(10)
    s.connect(('127.0.0.1', port))
    held.append(s)
    if i % 8 == 7:
        time.sleep(0.03)
print('ready', flush=True)
for line in sys.stdin:
    if line.strip() == 'drop':
        for s in held: s.close()
        held = []
        print('dropped', flush=True)
    elif line.strip() == 'get':
        start = time.monotonic()
        status = 'none'
        try:
            s = socket.create_connection(('127.0.0.1', port), timeout=5)
            s.sendall(b'GET /dyn HTTP/1.0\r\n\r\n')
            data = b''
            while True:
                piece = s.recv(4096)
                if not piece: break
                data += piece
            status = data.split(b'\r\n', 1)[0].decode()
            s.close()
        except Exception as e:
            status = 'error ' + str(e)
        print('%s|%d' % (status, int((time.monotonic() - start) * 1000)), flush=True)
)";
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string portText = std::to_string(port), idleText = std::to_string(idle);
    const char* argv[] = {"python3", "-c", kScript, portText.c_str(), idleText.c_str(), nullptr};
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = ::fdopen(out[0], "r");
  }
  ~ClientCrowd() {
    if (toChild_ >= 0) ::close(toChild_);
    if (fromChild_) std::fclose(fromChild_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string Line() {
    char line[512];
    if (!fromChild_ || !std::fgets(line, sizeof line, fromChild_)) return "";
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  void Say(const std::string& command) {
    const std::string line = command + "\n";
    ASSERT_EQ(::write(toChild_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  // Makes one ordinary request: its status line and the milliseconds it took.
  std::pair<std::string, int> Get() {
    Say("get");
    const std::string reply = Line();
    const size_t bar = reply.rfind('|');
    if (bar == std::string::npos) return {reply, -1};
    return {reply.substr(0, bar), std::atoi(reply.c_str() + bar + 1)};
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  FILE* fromChild_ = nullptr;
};

// Processor time (ms) this process uses while the caller sleeps a second.
[[maybe_unused]] long CpuMsInOneSecond() {
  auto used = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
  };
  const long before = used();
  platform::SleepMs(1000);
  return used() - before;
}

// Lowers this process's descriptor limit for the test's span.
class ScopedDescriptorLimit {
 public:
  explicit ScopedDescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

// Takes every descriptor still free, until released.
class DescriptorHog {
 public:
  ~DescriptorHog() { Release(); }
  void TakeAll() {
    for (int fd; (fd = ::dup(0)) >= 0;) taken_.push_back(fd);
  }
  void Release() {
    for (int fd : taken_) ::close(fd);
    taken_.clear();
  }

 private:
  std::vector<int> taken_;
};

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldFolder_ = cwd;
    // Not every build copies the real pages; a compiler cache may have made
    // this file's path relative, and then the copies beside the tests count.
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
      ReplyBuffer answer(AllocRpcBuffer(bytes.size()));
      std::memcpy(answer.get(), bytes.data(), bytes.size());
      *body = answer.Release();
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

  // The not-found page as sent, read in text mode (CR LF becomes LF).
  std::string NotFoundText() const {
    std::string text;
    for (size_t i = 0; i < notFoundPage_.size(); ++i) {
      if (!(notFoundPage_[i] == '\r' && i + 1 < notFoundPage_.size() && notFoundPage_[i + 1] == '\n')) text += notFoundPage_[i];
    }
    return text;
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
  EXPECT_TRUE(a.HasLine("Connection: close"));
  const std::string expected = NotFoundText();
  EXPECT_EQ(a.body, expected);
  EXPECT_TRUE(a.HasLine("Content-Length: " + std::to_string(expected.size())));
}

// A file past what the server holds in memory to send (64 MiB) is refused
// as a missing one is, without being read, and the server answers on.
TEST_F(HttpServerTest, AFileTooLargeToServeIsAnsweredAsNotFound) {
  WriteFile(folder_ + "/public/huge.bin", "");
  ASSERT_EQ(truncate((folder_ + "/public/huge.bin").c_str(), (64 << 20) + 1), 0);
  Answer a = Raw("GET /huge.bin HTTP/1.1\r\n\r\n");
  EXPECT_EQ(a.Status(), "HTTP/1.1 404 Resource not found");
  EXPECT_TRUE(a.body == NotFoundText()) << "a body of " << a.body.size() << " bytes";
  EXPECT_EQ(Curl("/").Status(), "HTTP/1.1 200 OK");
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

// What an answer's head promises about its connection, by HTTP's rules: an
// HTTP/1.1 answer keeps it unless a Connection line names "close"; an
// HTTP/1.0 one closes it unless the line names "keep-alive".
bool HeadPromisesClose(const std::string& head) {
  std::string lower;
  for (char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t at = lower.find("\r\nconnection:");
  const std::string value = at == std::string::npos ? "" : lower.substr(at + 13, lower.find("\r\n", at + 2) - at - 13);
  if (lower.rfind("http/1.0 ", 0) == 0) return value.find("keep-alive") == std::string::npos;
  return value.find("close") != std::string::npos;
}

// The server closes every connection after its answer, so a head that
// promised more would make a trusting client lose its next request.
TEST_F(HttpServerTest, EveryAnswerSaysTheConnectionCloses) {
  SetResult("dyn.jpg", 8, "JPEGDATA");
  SetResult("zero", 0);
  SetResult("r500", -500);
  const char* requests[] = {
      "GET /a.xyz HTTP/1.1\r\nHost: x\r\nConnection: Keep-ALIVE\r\n\r\n",
      "GET /a.xyz HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
      "GET /a.xyz HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET /missing.htm HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n",
      "GET /dyn.jpg HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n",
      "GET /zero HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n",
      "GET /r500 HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n",
      "PUT /a.xyz HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n",
      "POST /x HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nab",
      "GET / HTTP/1.1\r\nHost:x\r\nConnection: keep-alive\r\n\r\n",  // refused
  };
  for (const char* request : requests) {
    const std::string shown = std::string(request).substr(0, std::string(request).find('\r'));
    int fd = link_test::ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, request, std::strlen(request), MSG_NOSIGNAL), static_cast<ssize_t>(std::strlen(request)));
    bool closed = false;
    const std::string raw = link_test::ReadUntilClosed(fd, 3000, &closed);
    ::close(fd);
    Answer a = Split(raw);
    ASSERT_NE(raw.find("\r\n\r\n"), std::string::npos) << shown;
    EXPECT_TRUE(closed) << shown;
    EXPECT_TRUE(HeadPromisesClose(a.head)) << shown << "\n" << a.head;
    EXPECT_EQ(a.head.find("Keep-Alive"), std::string::npos) << shown;
    const size_t length = a.head.find("Content-Length: ");
    if (length != std::string::npos) {
      EXPECT_EQ(a.body.size(), std::stoul(a.head.substr(length + 16))) << shown;
    }
  }

  // A client that keeps connections when told it may (Python's own) makes
  // two requests in a row on one connection object: each gets its answer.
  const std::string script = R"(
import http.client, sys
c = http.client.HTTPConnection('127.0.0.1', int(sys.argv[1]), timeout=5)
for path in ['/a.xyz', '/a.xyz', '/missing.htm', '/missing.htm', '/dyn.jpg', '/zero', '/zero', '/a.xyz']:
    try:
        c.request('GET', path, headers={'Connection': 'keep-alive'})
        r = c.getresponse()
        print(r.status, len(r.read()))
    except Exception as e:
        print('failed', type(e).__name__)
        c.close()
)";
  WriteFile(folder_ + "/client.py", script);
  const std::string notFound = std::to_string(NotFoundText().size());
  EXPECT_EQ(RunCommand("python3 '" + folder_ + "/client.py' " + std::to_string(port_)),
            "200 3\n200 3\n404 " + notFound + "\n404 " + notFound + "\n200 8\n200 0\n200 0\n200 3\n");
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

  // The query is part of the callback's text but not of the extension.
  Answer screen = Curl("/Screen.jpg?h=abc&t=1");
  EXPECT_EQ(screen.body, "pic");
  EXPECT_TRUE(screen.HasLine("Content-Type: image/jpeg")) << screen.head;
  SetResult("page?v=a.b", 2, "ok");
  EXPECT_TRUE(Curl("/page?v=a.b").HasLine("Content-Type: text/html"));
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

// A name turned into a link out of the root must not serve the kept copy.
TEST_F(HttpServerTest, ServedFilesFollowChangesOnDisk) {
  const std::string name = folder_ + "/public/page.htm";
  auto body = [&] { return Raw("GET /page.htm HTTP/1.1\r\n\r\n"); };
  WriteFile(name, "first");
  EXPECT_EQ(body().body, "first");
  EXPECT_EQ(body().body, "first");
  // Same length, written again: only the file's times tell it changed.
  WriteFile(name, "secnd");
  EXPECT_EQ(body().body, "secnd");
  WriteFile(name, "longer text");
  Answer grown = body();
  EXPECT_EQ(grown.body, "longer text");
  EXPECT_TRUE(grown.HasLine("Content-Length: 11")) << grown.head;
  ASSERT_EQ(unlink(name.c_str()), 0);
  EXPECT_EQ(body().Status(), "HTTP/1.1 404 Resource not found");
  // Cached again, then replaced by a link to the file outside the root.
  WriteFile(name, "inside");
  EXPECT_EQ(body().body, "inside");
  ASSERT_EQ(unlink(name.c_str()), 0);
  ASSERT_EQ(symlink("../secret.txt", name.c_str()), 0);
  Answer outside = body();
  EXPECT_EQ(outside.Status(), "HTTP/1.1 404 Resource not found");
  EXPECT_EQ(outside.body.find("secret"), std::string::npos);
  // A folder on the way moved out of the root and linked back: what is
  // written to its files afterwards is never served.
  EXPECT_EQ(Raw("GET /sub/page.html HTTP/1.1\r\n\r\n").body, "<p>sub</p>");
  ASSERT_EQ(rename((folder_ + "/public/sub").c_str(), (folder_ + "/sub").c_str()), 0);
  ASSERT_EQ(symlink("../sub", (folder_ + "/public/sub").c_str()), 0);
  WriteFile(folder_ + "/sub/page.html", "private now");
  Answer moved = Raw("GET /sub/page.html HTTP/1.1\r\n\r\n");
  EXPECT_EQ(moved.Status(), "HTTP/1.1 404 Resource not found");
  EXPECT_EQ(moved.body.find("private"), std::string::npos);
}

// Bytes sent after the request, received or still in the socket, must not
// turn the close into a reset that destroys the answer on its way.
TEST_F(HttpServerTest, AnswerArrivesWholeWhateverFollowsTheRequest) {
  for (size_t extra : {size_t{0}, size_t{100}, size_t{20000}}) {
    Answer a = Raw("GET / HTTP/1.1\r\n\r\n" + std::string(extra, 'z'));
    EXPECT_EQ(a.Status(), "HTTP/1.1 200 OK") << extra;
    EXPECT_EQ(a.body, indexPage_) << extra;
  }
}

// What the parser refuses is told so and closed at once, not left waiting.
TEST_F(HttpServerTest, RefusedRequestsAreAnsweredAndClosed) {
  const std::string tooLong = "GET / HTTP/1.1\r\nX-Fill: " + std::string(70 * 1024, 'a') + "\r\n\r\n";
  const std::string cases[] = {
      tooLong,
      "POST /login HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
      "POST /login HTTP/1.1\r\nContent-Length: 70000\r\n\r\n",
      "GET / HTTP/1.1\r\nHost:x\r\n\r\n",
      "GET\r\n\r\n",
      // What follows the head is no part of it, though it comes in the same
      // segment: its spaces do not complete the request line.
      "GET\r\n\r\nX Y Z",
  };
  for (const std::string& request : cases) {
    int fd = link_test::ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    bool closed = false;
    Answer a = Split(link_test::ReadUntilClosed(fd, 3000, &closed));
    ::close(fd);
    const std::string shown = request.substr(0, 40);
    EXPECT_TRUE(closed) << shown;
    EXPECT_EQ(a.Status(), "HTTP/1.1 400 Bad Request") << shown;
    EXPECT_TRUE(a.HasLine("Connection: close")) << shown;
    EXPECT_TRUE(a.HasLine("Content-Length: 0")) << shown;
    EXPECT_EQ(a.body, "") << shown;
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(HttpServerTest, SilentAndUnfinishedRequestsTimeOut) {
  link_test::SkewedTicks ticks;
  int silent = link_test::ConnectLoopback(port_);
  int unfinished = link_test::ConnectLoopback(port_);
  ASSERT_GE(silent, 0);
  ASSERT_GE(unfinished, 0);
  const std::string partHead = "GET / HTTP/1.1\r\nHost: x\r\n";
  ::send(unfinished, partHead.data(), partHead.size(), 0);
  bool closed = true;
  EXPECT_EQ(link_test::ReadUntilClosed(silent, 300, &closed), "");
  EXPECT_FALSE(closed);
  EXPECT_EQ(link_test::ReadUntilClosed(unfinished, 100, &closed), "");
  EXPECT_FALSE(closed);
  // Past the time limit both are closed without an answer, though no other
  // client comes by and the silent one never sent a byte.
  ticks.Advance(CHttpServer::kRequestTimeLimitMs + 1000);
  EXPECT_EQ(link_test::ReadUntilClosed(silent, 3000, &closed), "");
  EXPECT_TRUE(closed);
  EXPECT_EQ(link_test::ReadUntilClosed(unfinished, 3000, &closed), "");
  EXPECT_TRUE(closed);
  ::close(silent);
  ::close(unfinished);
}

// More idle connections than the server keeps: the oldest give way, an
// ordinary client is served at once, and the server does not busy itself.
TEST_F(HttpServerTest, CrowdOfIdleConnectionsAboveTheCap) {
  server_.Stop();
  {
    // The cap follows the descriptor limit in force when the server starts.
    ScopedDescriptorLimit limit(400);
    ASSERT_EQ(server_.Start(0, "127.0.0.1", &HttpServerTest::Callback, this), 1);
  }
  ASSERT_EQ(server_.GetLocalAddress(&port_, nullptr, 0), 1);
  const int cap = server_.ConnectionCap();
  EXPECT_LT(cap, 400);
  EXPECT_GT(cap, 100);
  SetResult("dyn", 2, "ok");
  ClientCrowd crowd(port_, cap + 60);
  ASSERT_EQ(crowd.Line(), "ready");
  for (int i = 0; i < 500 && server_.ConnectionCount() < cap; ++i) platform::SleepMs(10);
  EXPECT_EQ(server_.ConnectionCount(), cap);

#ifndef __SANITIZE_THREAD__
  EXPECT_LT(CpuMsInOneSecond(), 250) << "ms of processor time in one second with only idle connections";
#endif
  for (int i = 0; i < 3; ++i) {
    auto [status, ms] = crowd.Get();
    EXPECT_EQ(status, "HTTP/1.1 200 OK");
    EXPECT_LT(ms, 1000);
  }
  EXPECT_LE(server_.ConnectionCount(), cap);
}

// With no descriptor left the server neither spins on the listening socket
// nor refuses for good: it sheds an idle connection, or rests and tries again.
TEST_F(HttpServerTest, NoDescriptorLeftNeitherSpinsNorStops) {
  // Answered by the callback: with no descriptor left no file could be read.
  SetResult("dyn", 2, "ok");
  // The sanitizers check a type the first time they meet it through a pipe
  // of their own, which they could not open with no descriptor left: the
  // answering and the shedding are met once here, while there are some.
  link_test::SkewedTicks ticks;
  int silent = link_test::ConnectLoopback(port_);
  for (int i = 0; i < 300 && server_.ConnectionCount() < 1; ++i) platform::SleepMs(10);
  EXPECT_EQ(Curl("/dyn").body, "ok");
  ticks.Advance(CHttpServer::kRequestTimeLimitMs + 1000);
  bool closed = false;
  link_test::ReadUntilClosed(silent, 3000, &closed);
  ::close(silent);
  ASSERT_TRUE(closed);

  ClientCrowd crowd(port_, 5);
  ASSERT_EQ(crowd.Line(), "ready");
  for (int i = 0; i < 300 && server_.ConnectionCount() < 5; ++i) platform::SleepMs(10);
  ASSERT_EQ(server_.ConnectionCount(), 5);
  const int probe = ::dup(0);
  ::close(probe);
  ScopedDescriptorLimit limit(static_cast<rlim_t>(probe) + 64);
  DescriptorHog hog;
  hog.TakeAll();
  // An idle connection makes room for the new one.
  auto [status, ms] = crowd.Get();
  EXPECT_EQ(status, "HTTP/1.1 200 OK");
  EXPECT_LT(ms, 1000);
  crowd.Say("drop");
  ASSERT_EQ(crowd.Line(), "dropped");
  for (int i = 0; i < 300 && server_.ConnectionCount() > 0; ++i) platform::SleepMs(10);
  ASSERT_EQ(server_.ConnectionCount(), 0);
  hog.TakeAll();
  // Nothing to shed: the client waits, and the server rests meanwhile.
  crowd.Say("get");
  platform::SleepMs(200);
#ifndef __SANITIZE_THREAD__
  EXPECT_LT(CpuMsInOneSecond(), 250) << "ms of processor time in one second waiting for a descriptor";
#endif
  hog.Release();
  const std::string reply = crowd.Line();
  EXPECT_EQ(reply.substr(0, reply.find('|')), "HTTP/1.1 200 OK");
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

// The tick clock stands still, so no writer gives a stuck answer up: another
// client's answer and the end of Stop cannot come from that give-up. The
// long waits only keep a broken server from hanging the test.
TEST_F(HttpServerTest, SlowReaderHoldsUpNeitherOthersNorStop) {
  WriteFile(folder_ + "/public/big.bin", std::string(16 << 20, 'b'));
  struct HeldClock {
    HeldClock() { platform::SetTickSource([now = platform::TickCount()] { return now; }); }
    ~HeldClock() { platform::SetTickSource(nullptr); }
  };
  auto held = std::make_unique<HeldClock>();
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
  // The big answer has begun; the slow reader takes no more of it.
  pollfd answer{slow, POLLIN, 0};
  ASSERT_EQ(::poll(&answer, 1, 30000), 1) << "the big answer never began";

  EXPECT_EQ(Curl("/a.xyz", "--max-time 30").body, "xyz");

  std::promise<void> stopped;
  std::future<void> done = stopped.get_future();
  std::thread stopper([&] {
    server_.Stop();
    stopped.set_value();
  });
  const bool stoppedInTime = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  held.reset();  // a Stop that waits for the give-up ends now too
  stopper.join();
  EXPECT_TRUE(stoppedInTime) << "Stop waited for the stuck answer";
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
  ASSERT_EQ(status, 0) << "node is not installed: scripts/install-deps brings it";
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
