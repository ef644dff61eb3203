// The web handler behind the real server on loopback, driven by curl.
#include "vistell/shell/web_handler.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWidget>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "tests/headless_browser.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/http_server.h"
#include "vistell/link/testing/http_server_test_util.h"
#include "platform/folders.h"
#include "vistell/link/sha1.h"
#include "vistell/shell/testing/shell_test_util.h"

namespace {

using link_test::ReadFile;
using link_test::RunCommand;

class FakeHost : public WebViewHost {
 public:
  std::string WebPassword() override { return "1234"; }
  bool GrabWebFrame(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height, WebFrameDate* date) override {
    *width = 64;
    *height = 40;
    // A doubtful picture is grabbed with the mark: here a dark first row.
    const bool marked = doubtful.load();
    pixels->assign(64 * 40, 0xFF2080C0u);
    for (int x = 0; x < 64; ++x) (*pixels)[static_cast<size_t>(10 * 64 + x)] = 0xFFFFFFFFu;
    if (marked)
      for (int x = 0; x < 64; ++x) (*pixels)[static_cast<size_t>(x)] = 0xFF000000u;
    if (date != nullptr) *date = {marked, PictureDate{true, 1}, false};
    ++grabs;
    return true;
  }
  bool MarkDue(const WebFrameDate&) override { return doubtful.load(); }
  std::atomic<bool> doubtful{false};
  void PostWebClick(int32_t x, int32_t y) override {
    std::lock_guard<std::mutex> hold(lock);
    clicks.emplace_back(x, y);
  }
  std::vector<std::pair<int32_t, int32_t>> Clicks() {
    std::lock_guard<std::mutex> hold(lock);
    return clicks;
  }
  std::atomic<int> grabs{0};
  std::mutex lock;
  std::vector<std::pair<int32_t, int32_t>> clicks;
};

std::string Digest(const char* password) {
  SHA1 sha;
  sha.AddText(password);
  char text[kSha1DigestTextSize] = {};
  sha.GetDigestText(text);
  return text;
}

class WebHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetTickSource([this] { return tick_.load(); });
    ASSERT_EQ(server_.Start(0, "127.0.0.1", &WebRequestHandler::OnWebRequest, &handler_), 1);
    ASSERT_EQ(server_.GetLocalAddress(&port_, nullptr, 0), 1);
    base_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
  }
  void TearDown() override {
    server_.Stop();
    platform::SetTickSource(nullptr);
  }
  // Status code, body into the file.
  std::string Curl(const std::string& args, const std::string& out) {
    return RunCommand("curl -s -o '" + out + "' -w '%{http_code}' " + args);
  }
  std::string Post(const std::string& path, const std::string& body, const std::string& out) {
    return Curl("--data-binary '" + body + "' '" + base_ + path + "'", out);
  }

  std::atomic<uint32_t> tick_{100000};
  FakeHost host_;
  WebRequestHandler handler_{&host_};
  CHttpServer server_;
  uint16_t port_ = 0;
  std::string base_;
  ScopedTempFolder folder_;
};

TEST_F(WebHandlerTest, PictureNeedsTheTokenAndDecodes) {
  const std::string token = WebRequestHandler::TokenFor("1234");
  const std::string file = folder_.path + "/screen.jpg";
  const std::string url = "'" + base_ + "Screen.jpg?h=" + token + "&t=1'";
  // The very first request gets a picture, labelled as one.
  EXPECT_EQ(RunCommand("curl -s -o '" + file + "' -w '%{http_code} %{content_type}' " + url), "200 image/jpeg");
  const std::string jpeg = ReadFile(file);
  ASSERT_GT(jpeg.size(), 100u);
  EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
  int status = -1;
  const std::string size =
      RunCommand("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + file + "'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(size, "64,40\n");
  RunCommand("ffmpeg -v error -i '" + file + "' -f null - 2>&1", &status);
  EXPECT_EQ(status, 0);
  // Within 500 ms the cached bytes are answered without a new capture.
  const int grabs = host_.grabs.load();
  EXPECT_EQ(Curl(url, file), "200");
  EXPECT_EQ(ReadFile(file), jpeg);
  EXPECT_EQ(host_.grabs.load(), grabs);
  // Unless it became doubtful meanwhile: then never without the mark, and the
  // new one, marked, is cached in turn.
  host_.doubtful = true;
  EXPECT_EQ(Curl(url, file), "200");
  const std::string marked = ReadFile(file);
  EXPECT_NE(marked, jpeg);
  EXPECT_EQ(host_.grabs.load(), grabs + 1);
  EXPECT_EQ(Curl(url, file), "200");
  EXPECT_EQ(ReadFile(file), marked);
  EXPECT_EQ(host_.grabs.load(), grabs + 1);
  host_.doubtful = false;

  // Each refusal is judged after the wait a wrong token brings (see the throttle test).
  const std::string longer = RunCommand("printf '%s' " + Digest("1234") + "000 | base64 -w0");
  for (const std::string& bad : std::vector<std::string>{"Screen.jpg?h=" + WebRequestHandler::TokenFor("4321") + "&t=1",
                                "Screen.jpg?h=" + token,  // no '&' behind the token
                                "Screen.jpg?x=1&t=1", "Screen.jpg?h=&t=1",
                                "Screen.jpg?h=" + std::string(2000, 'Q') + "&t=1",
                                "Screen.jpg?h=" + longer + "&t=1"}) {
    tick_ += LoginThrottle::kLongestDelayMs;
    EXPECT_EQ(Curl("'" + base_ + bad + "'", file), "500") << bad;
  }
}

TEST_F(WebHandlerTest, LoginAnswersTheTokenOrZeros) {
  const std::string file = folder_.path + "/login.txt";
  const std::string digest = Digest("1234");
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  EXPECT_EQ(Post("login", "account=a&pwd=" + digest, file), "200");
  EXPECT_EQ(ReadFile(file), WebRequestHandler::TokenFor("1234"));
  EXPECT_EQ(Post("login", "account=&pwd=" + upper, file), "200");
  EXPECT_EQ(ReadFile(file), WebRequestHandler::TokenFor("1234"));
  const std::string zeroText = RunCommand("printf '%s' " + std::string(digest.size(), '0') + " | base64 -w0");
  for (const std::string& bad : {Digest("4321"), digest + "0", digest.substr(1), std::string()}) {
    tick_ += LoginThrottle::kLongestDelayMs;
    EXPECT_EQ(Post("login", "account=a&pwd=" + bad, file), "200");
    EXPECT_EQ(ReadFile(file), zeroText) << bad;
  }
}

// Tries in the wait are refused unlooked-at, even a right one; a right one
// after it clears the account.
TEST_F(WebHandlerTest, WrongPasswordsAreThrottled) {
  const std::string file = folder_.path + "/login.txt";
  const std::string good = "account=a&pwd=" + Digest("1234");
  const std::string wrong = "account=a&pwd=" + Digest("guess");
  const std::string token = WebRequestHandler::TokenFor("1234");
  uint32_t wait = LoginThrottle::kFirstDelayMs;
  for (int failure = 1; failure <= 9; ++failure) {
    EXPECT_EQ(Post("login", wrong, file), "200") << failure;
    EXPECT_EQ(Post("login", good, file), "429") << failure;
    EXPECT_EQ(Curl("'" + base_ + "Screen.jpg?h=" + token + "&t=1'", file), "429") << failure;
    tick_ += wait - 1;
    EXPECT_EQ(Post("login", wrong, file), "429") << failure;
    tick_ += 1;
    wait = wait * 2 < LoginThrottle::kLongestDelayMs ? wait * 2 : LoginThrottle::kLongestDelayMs;
  }
  // A wrong picture token counts as a wrong guess too.
  EXPECT_EQ(Curl("'" + base_ + "Screen.jpg?h=" + WebRequestHandler::TokenFor("x") + "&t=1'", file), "500");
  EXPECT_EQ(Post("login", good, file), "429");
  tick_ += LoginThrottle::kLongestDelayMs;
  EXPECT_EQ(Post("login", good, file), "200");
  EXPECT_EQ(ReadFile(file), token);
  // Cleared: the next wrong try is looked at, and the one after it waits only the first delay.
  EXPECT_EQ(Post("login", wrong, file), "200");
  tick_ += LoginThrottle::kFirstDelayMs;
  EXPECT_EQ(Post("login", good, file), "200");
}

TEST(LoginThrottleTable, ForgetsTheLongQuietWhenFull) {
  LoginThrottle throttle;
  for (size_t i = 0; i < LoginThrottle::kMaxAddresses; ++i) throttle.Failed("client" + std::to_string(i), 1000);
  // Long after, a newcomer pushes the quiet ones out; it waits itself.
  const uint32_t later = 1000 + 3 * LoginThrottle::kLongestDelayMs;
  throttle.Failed("newcomer", later);
  EXPECT_FALSE(throttle.MayTry("newcomer", later + 1));
  EXPECT_TRUE(throttle.MayTry("client0", 1001));
  // When none is long quiet, a newcomer takes the place of the one whose wait ends first.
  LoginThrottle busy;
  for (size_t i = 0; i < LoginThrottle::kMaxAddresses; ++i)
    busy.Failed(std::string("a").append(std::to_string(i)), static_cast<uint32_t>(i));
  busy.Failed("late", 5000);
  EXPECT_TRUE(busy.MayTry("a0", 0));
  EXPECT_FALSE(busy.MayTry("a1", 100));
  EXPECT_FALSE(busy.MayTry("late", 5001));
}

TEST_F(WebHandlerTest, ClickOnlyWithTheRightToken) {
  const std::string file = folder_.path + "/click.txt";
  const std::string token = WebRequestHandler::TokenFor("1234");
  EXPECT_EQ(Post("click", "x=12&y=34&h=" + token, file), "200");
  ASSERT_EQ(host_.Clicks().size(), 1u);
  EXPECT_EQ(host_.Clicks()[0], std::make_pair(12, 34));
  // Refused or malformed clicks still answer 200 but never click.
  for (const std::string& bad : {"x=1&y=2&h=" + WebRequestHandler::TokenFor("4321"), std::string("x=1&y=2&h="),
                                "x=a&y=2&h=" + token, "x=1&y=&h=" + token, "x=1&y=2" + std::string(),
                                "x=" + std::string(5000, '9') + "&y=2&h=" + token, std::string("x=1&"),
                                // Out of the 16 bits a coordinate travels in: never cut to another point.
                                "x=65636&y=2&h=" + token, "x=1&y=-32769&h=" + token, "x=32768&y=0&h=" + token,
                                // A token with more after the digest is not the token.
                                "x=1&y=2&h=" + RunCommand("printf '%s' " + Digest("1234") + "000 | base64 -w0")}) {
    const std::string code = Post("click", bad, file);
    EXPECT_TRUE(code == "200" || code == "404") << bad << " " << code;
  }
  EXPECT_EQ(host_.Clicks().size(), 1u);
  // The ends of the range still click.
  EXPECT_EQ(Post("click", "x=-32768&y=32767&h=" + token, file), "200");
  EXPECT_EQ(host_.Clicks().back(), std::make_pair(-32768, 32767));
}

TEST(WebClickPoster, QueuesPressAndReleaseToTheWidget) {
  struct Target : QWidget {
    void mousePressEvent(QMouseEvent* e) override { events.push_back({1, e->position().toPoint()}); }
    void mouseReleaseEvent(QMouseEvent* e) override { events.push_back({2, e->position().toPoint()}); }
    std::vector<std::pair<int, QPoint>> events;
  } target;
  std::thread poster([&] { PostWebClickTo(&target, 7, 9); });
  poster.join();
  EXPECT_TRUE(target.events.empty());  // queued, not sent from the server thread
  ASSERT_TRUE(WaitFor([&] { return target.events.size() == 2; }));
  EXPECT_EQ(target.events[0], std::make_pair(1, QPoint(7, 9)));
  EXPECT_EQ(target.events[1], std::make_pair(2, QPoint(7, 9)));
}

// Each in a buffer of exactly its length, so a read past the text shows under
// the address sanitizer.
TEST(WebRequestHandlerTexts, CutRequestsNeverReadPastTheirLengthOrAct) {
  FakeHost host;
  WebRequestHandler handler(&host);
  const std::string token = WebRequestHandler::TokenFor("1234");
  const std::string digest = Digest("1234");
  struct Case {
    std::string text;
    int32_t method;
  } cases[] = {
      {"Screen.jpg?h=" + token + "&t=1", kWebMethodGet},
      {"account=a&pwd=" + digest, kWebMethodPost},
      {"x=12&y=34&h=" + token, kWebMethodPost},
  };
  for (const Case& c : cases) {
    for (size_t n = 0; n <= c.text.size(); ++n) {
      std::unique_ptr<char[]> exact(new char[n ? n : 1]);
      std::memcpy(exact.get(), c.text.data(), n);
      ReplyBuffer body;
      const int32_t result = handler.Handle(exact.get(), static_cast<int32_t>(n), body.Out(), c.method);
      const std::string answer = result > 0 && body ? std::string(reinterpret_cast<char*>(body.get()), result) : "";
      if (n < c.text.size()) {
        EXPECT_NE(answer, token) << c.text.substr(0, n);
      }
    }
  }
  // Only the whole click clicked.
  EXPECT_EQ(host.Clicks(), (std::vector<std::pair<int32_t, int32_t>>{{12, 34}}));
}

// The shipped page in a browser, with a driver page beside it, served by a
// handler on loopback from the working folder's "public".
class WebPageInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_ = browser_test::ChromiumPath();
    if (browser_.empty()) GTEST_SKIP() << "chromium is not installed: the browser test is skipped";
    const std::string page = ReadFile(platform::JoinPath(platform::ProgramFolder(), "public/index.htm"));
    ASSERT_FALSE(page.empty());
    platform::MakeFolders(folder_.path + "/public");
    link_test::WriteFile(folder_.path + "/public/index.htm", page);
    ASSERT_TRUE(getcwd(oldFolder_, sizeof oldFolder_));
    ASSERT_EQ(chdir(folder_.path.c_str()), 0);  // the server's documents are "public" of the working folder
  }
  void TearDown() override {
    if (oldFolder_[0] != '\0') {
      EXPECT_EQ(chdir(oldFolder_), 0);
    }
  }

  // The browser on the driver page, served for `host` while `whileOpen` runs.
  void Drive(const std::string& driver, WebViewHost& host, const std::function<void()>& whileOpen) {
    link_test::WriteFile(folder_.path + "/public/drive.htm", driver);
    WebRequestHandler handler(&host);
    CHttpServer server;
    uint16_t port = 0;
    ASSERT_EQ(server.Start(0, "127.0.0.1", &WebRequestHandler::OnWebRequest, &handler), 1);
    ASSERT_EQ(server.GetLocalAddress(&port, nullptr, 0), 1);
    {
      browser_test::HeadlessBrowser chromium(browser_, "http://127.0.0.1:" + std::to_string(port) + "/drive.htm",
                                             folder_.path + "/profile");
      ASSERT_TRUE(chromium.Started());
      whileOpen();
    }
    server.Stop();
  }

  std::string browser_;
  ScopedTempFolder folder_;
  char oldFolder_[4096] = {};
};

TEST_F(WebPageInBrowser, LogsInShowsThePictureAndClicks) {
  FakeHost host;
  bool clicked = false;
  ASSERT_NO_FATAL_FAILURE(Drive(browser_test::DriverPage("1234", 10, 5), host,
                                [&] { clicked = WaitFor([&] { return !host.Clicks().empty(); }, 30000); }));
  ASSERT_TRUE(clicked) << "no click reached the view";
  EXPECT_EQ(host.Clicks()[0], std::make_pair(10, 5));
  EXPECT_GT(host.grabs.load(), 0);
}

// A viewer that stops giving pictures (its session closed, another begins):
// the page takes the last one away at once and says so. The driver page tells
// what it sees as clicks: (1, 1) once the picture shows, (2, 2) once it went.
TEST_F(WebPageInBrowser, TheLastPictureGoesTheMomentNoneComes) {
  const std::string driver = R"(<!DOCTYPE html>
<html><body>
<iframe id="f" src="index.htm" width="1200" height="900"></iframe>
<script>
var f = document.getElementById("f");
f.onload = function () {
  var d = f.contentDocument;
  d.getElementById("password").value = "1234";
  d.getElementById("login").requestSubmit();
  var told = 0;
  var tell = function (n) {
    told = n;
    fetch("click", { method: "POST", body: "x=" + n + "&y=" + n + "&h=" + f.contentWindow.token });
  };
  setInterval(function () {
    var s = d.getElementById("screen"), line = d.getElementById("status").textContent;
    if (told === 0 && s.style.display === "block" && s.naturalWidth > 0) tell(1);
    if (told === 1 && s.style.display === "none" && line !== "") tell(2);
  }, 50);
};
</script>
</body></html>
)";
  class Stopping : public FakeHost {
   public:
    bool GrabWebFrame(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height, WebFrameDate* date) override {
      return !stopped.load() && FakeHost::GrabWebFrame(pixels, width, height, date);
    }
    std::atomic<bool> stopped{false};
  } host;
  const auto told = [&](size_t n) { return WaitFor([&] { return host.Clicks().size() >= n; }, 60000); };
  bool shown = false, gone = false;
  ASSERT_NO_FATAL_FAILURE(Drive(driver, host, [&] {
    shown = told(1);
    host.stopped = true;
    gone = shown && told(2);
  }));
  ASSERT_TRUE(shown) << "the page never showed the picture";
  EXPECT_TRUE(gone) << "the page kept the last picture when none came";
}

}  // namespace
