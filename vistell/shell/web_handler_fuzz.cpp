// Feeds outside request texts to the web handler as a browser's GET paths and
// POST bodies, each in a heap block of exactly its length, with a host whose
// password is known; checks that only requests of the right kind act.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "vistell/core/reply_buffer.h"
#include "vistell/link/http_server.h"
#include "vistell/shell/web_handler.h"

namespace {

class FuzzHost : public WebViewHost {
 public:
  std::string WebPassword() override { return "1234"; }
  bool GrabWebFrame(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height, WebFrameDate*) override {
    pixels->assign(8 * 4, 0xFF336699u);
    *width = 8;
    *height = 4;
    return true;
  }
  bool MarkDue(const WebFrameDate&) override { return false; }
  void PostWebClick(int32_t, int32_t) override { ++clicks; }
  int clicks = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t method = (data[0] & 1) ? kWebMethodPost : kWebMethodGet;
  const size_t n = size - 1;
  std::unique_ptr<char[]> text(new char[n ? n : 1]);
  if (n) std::memcpy(text.get(), data + 1, n);
  const std::string_view request(text.get(), n);

  FuzzHost host;
  WebRequestHandler handler(&host);
  ReplyBuffer owned;
  const int32_t result = handler.Handle(text.get(), static_cast<int32_t>(n), owned.Out(), method);
  const uint8_t* body = owned.get();
  if (result > 0) {
    if (!body) std::abort();  // an answer length without an answer
    volatile uint32_t sink = 0;
    for (int32_t i = 0; i < result; ++i) sink = sink + body[i];
    (void)sink;
  } else if (body) {
    std::abort();  // a body nobody would free
  }
  // Clicks come only from a POSTed click text; pictures only from a GET.
  if (host.clicks > 0 && (method != kWebMethodPost || !request.starts_with("x="))) std::abort();
  if (result > 0 && method == kWebMethodGet && !request.starts_with("Screen.jpg")) std::abort();
  return 0;
}
