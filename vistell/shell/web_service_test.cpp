// The web service's start, stop and settings change on loopback, and its picture across sessions.
#include "vistell/shell/web_service.h"

#include <gtest/gtest.h>

#include <QImage>
#include <atomic>

#include "platform/clock.h"
#include "vistell/link/testing/http_server_test_util.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/testing/shell_test_util.h"

namespace {

class NoScreen : public WebViewHost {
 public:
  std::string WebPassword() override { return "pw"; }
  bool GrabWebFrame(std::vector<uint32_t>*, int32_t*, int32_t*, WebFrameDate*) override { return false; }
  bool MarkDue(const WebFrameDate&) override { return false; }
  void PostWebClick(int32_t, int32_t) override {}
};

std::string LoginStatus(uint16_t port) {
  const std::string answer = link_test::RawExchange(
      port, "POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 14\r\n\r\naccount=&pwd=x");
  return answer.substr(0, answer.find("\r\n"));
}

TEST(WebService, SettingsChangeRestartsOrKeepsTheOldValues) {
  ResetSettings();
  ScopedUiRecorder ui;
  NoScreen host;
  WebService service(&host, "127.0.0.1");
  const uint16_t first = FreeLoopbackPort();
  ASSERT_NE(first, 0);

  // Off: the session starts without it.
  EnvironmentSettings::HttpPort = first;
  service.StartForSession();
  EXPECT_FALSE(service.running());

  service.ApplyWebSettings(1, first);
  ASSERT_TRUE(service.running());
  EXPECT_EQ(EnvironmentSettings::WebService.load(), 1);
  EXPECT_EQ(LoginStatus(first), "HTTP/1.1 200 OK");

  // A port in use: refused, the server stopped, the old values kept.
  CHttpServer other;
  ASSERT_EQ(other.Start(0, "127.0.0.1", nullptr, nullptr), 1);
  uint16_t busy = 0;
  ASSERT_EQ(other.GetLocalAddress(&busy, nullptr, 0), 1);
  service.ApplyWebSettings(1, busy);
  EXPECT_FALSE(service.running());
  ASSERT_EQ(ui.recorder.Boxes().size(), 1u);
  EXPECT_EQ(ui.recorder.Boxes()[0].text, u"無法啟動網頁服務功能，請檢查網路通訊埠是否衝突!!");
  EXPECT_EQ(EnvironmentSettings::HttpPort.load(), first);
  EXPECT_EQ(EnvironmentSettings::WebService.load(), 1);

  // Asking again for the stored values starts the stopped server.
  service.ApplyWebSettings(1, first);
  EXPECT_TRUE(service.running());
  service.ApplyWebSettings(1, first);  // unchanged and running: nothing happens
  EXPECT_TRUE(service.running());
  // Switched off: stopped and stored.
  service.ApplyWebSettings(0, first);
  EXPECT_FALSE(service.running());
  EXPECT_EQ(EnvironmentSettings::WebService.load(), 0);
  ResetSettings();
}

// A picture of one colour, which a test changes.
class OneColour : public WebViewHost {
 public:
  std::string WebPassword() override { return "pw"; }
  bool GrabWebFrame(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height, WebFrameDate*) override {
    *width = 16;
    *height = 16;
    pixels->assign(16 * 16, colour.load());
    return true;
  }
  bool MarkDue(const WebFrameDate&) override { return false; }
  void PostWebClick(int32_t, int32_t) override {}
  std::atomic<uint32_t> colour{0xFF0000F8u};
};

// The blue of the picture at `port` (0 without one).
int BlueOfPicture(uint16_t port) {
  const std::string answer = link_test::RawExchange(
      port, "GET /Screen.jpg?h=" + WebRequestHandler::TokenFor("pw") + "&t=1 HTTP/1.1\r\nHost: x\r\n\r\n");
  const size_t body = answer.find("\r\n\r\n");
  if (body == std::string::npos) return 0;
  QImage picture;
  picture.loadFromData(reinterpret_cast<const uchar*>(answer.data() + body + 4),
                       static_cast<int>(answer.size() - body - 4), "JPG");
  return picture.isNull() ? 0 : qBlue(picture.pixel(8, 8));
}

TEST(WebService, ASessionsPictureIsNeverServedInTheNext) {
  ResetSettings();
  // The clock stands still: within its 500 ms the picture made last would be served again.
  platform::SetTickSource([] { return 100000u; });
  OneColour host;
  WebService service(&host, "127.0.0.1");
  const uint16_t port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  EnvironmentSettings::WebService = 1;
  EnvironmentSettings::HttpPort = port;
  service.StartForSession();
  ASSERT_TRUE(service.running());
  EXPECT_GT(BlueOfPicture(port), 200);
  service.Stop();
  host.colour = 0xFF000000u;
  service.StartForSession();
  EXPECT_LT(BlueOfPicture(port), 40) << "the closed session's picture came again";
  service.Stop();
  platform::SetTickSource(nullptr);
  ResetSettings();
}

}  // namespace
