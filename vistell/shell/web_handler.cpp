#include "vistell/shell/web_handler.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <cstring>

#include "platform/clock.h"
#include "platform/mutex.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/base64.h"
#include "vistell/link/http_server.h"
#include "vistell/link/sha1.h"

namespace {

constexpr int32_t kNotHandled = -1;
constexpr int32_t kRefused = -500;
// Too many wrong tries from this address: wait and try again.
constexpr int32_t kThrottled = -429;
// A request text longer than this is no request of ours.
constexpr size_t kMaxTokenText = 256;
constexpr size_t kMaxNumberText = 11;

std::string DigestText(const std::string& password) {
  SHA1 sha;  // a fresh object per request: no state shared between threads
  sha.Reset();
  sha.AddText(password.c_str());
  char text[kSha1DigestTextSize] = {};
  if (!sha.GetDigestText(text)) return {};
  return text;
}

// Compares without an early exit, so the time taken does not tell how many
// leading characters of a guess were right.
bool SameBytes(const char* a, const char* b, size_t n, bool ignoreCase) {
  unsigned diff = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned x = static_cast<unsigned char>(a[i]);
    unsigned y = static_cast<unsigned char>(b[i]);
    if (ignoreCase) {
      x |= (x - 'A' < 26u) ? 0x20u : 0u;
      y |= (y - 'A' < 26u) ? 0x20u : 0u;
    }
    diff |= x ^ y;
  }
  return diff == 0;
}

// The decoded token must be the expected digest text, all of it and nothing
// more: text after it would let a token carry anything.
bool TokenMatches(std::string_view token, const std::string& expected) {
  if (expected.empty() || token.empty() || token.size() > kMaxTokenText) return false;
  char decoded[kMaxTokenText + 1] = {};
  const int32_t n = Base64Decode(decoded, sizeof decoded, token.data(), static_cast<int32_t>(token.size()));
  if (n < 0 || static_cast<size_t>(n) != expected.size()) return false;
  return SameBytes(decoded, expected.data(), expected.size(), false);
}

// A decimal number of the whole text (an optional '-' and 1 to 10 digits)
// that fits the 16 bits a click's coordinate travels in: a larger one would
// be cut to another point of the panel.
bool ParseCoordinate(std::string_view text, int32_t* value) {
  if (text.empty() || text.size() > kMaxNumberText) return false;
  bool negative = false;
  if (text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
    if (text.empty()) return false;
  }
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  if (v < INT16_MIN || v > INT16_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

// A NUL-terminated copy in the buffer the server frees (null when short of memory).
uint8_t* NewBody(const void* bytes, size_t n) {
  ReplyBuffer body(AllocRpcBuffer(n + 1));
  if (!body) return nullptr;
  std::memcpy(body.get(), bytes, n);
  body.get()[n] = 0;
  return body.Release();
}

}  // namespace

bool LoginThrottle::MayTry(const std::string& address, uint32_t now) {
  platform::MutexLock hold(lock_);
  auto it = records_.find(address);
  return it == records_.end() || static_cast<int32_t>(now - it->second.until) >= 0;
}

void LoginThrottle::Failed(const std::string& address, uint32_t now) {
  platform::MutexLock hold(lock_);
  if (records_.size() >= kMaxAddresses && records_.count(address) == 0) Forget(now);
  Record& record = records_[address];
  if (record.failures < 31) ++record.failures;
  const uint32_t shift = record.failures - 1 < 7 ? record.failures - 1 : 7;
  const uint32_t delay = kFirstDelayMs << shift;
  record.until = now + (delay < kLongestDelayMs ? delay : kLongestDelayMs);
}

void LoginThrottle::Succeeded(const std::string& address) {
  platform::MutexLock hold(lock_);
  records_.erase(address);
}

void LoginThrottle::Forget(uint32_t now) {
  // Addresses whose wait is long over first; when every one still waits,
  // the one whose wait ends soonest.
  for (auto it = records_.begin(); it != records_.end();) {
    if (static_cast<int32_t>(now - it->second.until) > static_cast<int32_t>(kLongestDelayMs)) it = records_.erase(it);
    else ++it;
  }
  if (records_.size() < kMaxAddresses) return;
  auto soonest = records_.begin();
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if (static_cast<int32_t>(it->second.until - soonest->second.until) < 0) soonest = it;
  }
  records_.erase(soonest);
}

WebRequestHandler::Check WebRequestHandler::CheckDigest(std::string_view given, const std::string& expected,
                                                        bool fromToken) {
  const std::string address = CHttpServer::RequestPeerAddress();
  const uint32_t now = platform::TickCount();
  if (!throttle_.MayTry(address, now)) return Check::kThrottled;
  const bool good = fromToken ? TokenMatches(given, expected)
                              : !expected.empty() && given.size() == expected.size() &&
                                    SameBytes(given.data(), expected.data(), expected.size(), true);
  if (good) {
    throttle_.Succeeded(address);
    return Check::kGood;
  }
  throttle_.Failed(address, now);
  return Check::kWrong;
}

std::string WebRequestHandler::TokenFor(const std::string& password) {
  const std::string expected = DigestText(password);
  char out[2 * kSha1DigestTextSize + 8] = {};
  int32_t length = 0;
  if (!Base64Encode(expected.data(), static_cast<int32_t>(expected.size()), out, sizeof out, &length, false))
    return {};
  return std::string(out, static_cast<size_t>(length));
}

int32_t WebRequestHandler::OnWebRequest(void* context, const char* text, int32_t length, uint8_t** body,
                                        int32_t method) {
  return static_cast<WebRequestHandler*>(context)->Handle(text, length, body, method);
}

int32_t WebRequestHandler::Handle(const char* text, int32_t length, uint8_t** body, int32_t method) {
  if (!text || length < 0 || !body) return kNotHandled;
  const std::string_view request(text, static_cast<size_t>(length));
  if (method == kWebMethodGet && request.starts_with("Screen.jpg")) return Picture(request, body);
  if (method == kWebMethodPost && request.starts_with("account=")) return Login(request, body);
  if (method == kWebMethodPost && request.starts_with("x=")) return Click(request);
  return kNotHandled;
}

int32_t WebRequestHandler::Picture(std::string_view text, uint8_t** body) {
  const size_t mark = text.find("?h=");
  if (mark == std::string_view::npos) return kRefused;
  const size_t begin = mark + 3;
  const size_t end = text.find('&', begin);
  if (end == std::string_view::npos) return kRefused;
  switch (CheckDigest(text.substr(begin, end - begin), DigestText(host_->WebPassword()), true)) {
    case Check::kThrottled: return kThrottled;
    case Check::kWrong: return kRefused;
    case Check::kGood: break;
  }
  const std::vector<uint8_t> jpeg = MakeScreenPicture();
  if (jpeg.empty()) return 0;
  *body = NewBody(jpeg.data(), jpeg.size());
  return *body ? static_cast<int32_t>(jpeg.size()) : 0;
}

void WebRequestHandler::ForgetPicture() {
  platform::MutexLock hold(pictureLock_);
  cache_.Drop();
  cachedDate_ = {};
}

std::vector<uint8_t> WebRequestHandler::MakeScreenPicture() {
  platform::MutexLock hold(pictureLock_);
  // A cached picture without the mark is never handed out once what it
  // shows became doubtful: a new one, with the mark, is made at once.
  if (!cachedDate_.marked && host_->MarkDue(cachedDate_)) cache_.Drop();
  return cache_.Get(platform::TickCount(), [this](std::vector<uint8_t>* out) REQUIRES(pictureLock_) {
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    cachedDate_ = {};
    if (!host_->GrabWebFrame(&pixels, &width, &height, &cachedDate_)) return false;
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
      return false;
    JpegFrame frame;
    frame.pixels = pixels.data();
    frame.width = width;
    frame.height = height;
    frame.stride = static_cast<size_t>(width) * 4;
    frame.format = JpegPixels::kXrgb32;
    return encoder_.Encode(frame, out);
  });
}

int32_t WebRequestHandler::Login(std::string_view text, uint8_t** body) {
  const size_t mark = text.find("&pwd=");
  if (mark == std::string_view::npos) return kNotHandled;
  const std::string_view given = text.substr(mark + 5);
  const std::string expected = DigestText(host_->WebPassword());
  if (expected.empty()) return kRefused;
  const Check check = CheckDigest(given, expected, false);
  if (check == Check::kThrottled) return kThrottled;
  // A wrong password gets zeros of the same length: the length tells nothing.
  const bool good = check == Check::kGood;
  const std::string plain = good ? expected : std::string(expected.size(), '0');
  const int32_t capacity = Base64EncodedLength(static_cast<int32_t>(plain.size()), false) + 1;
  ReplyBuffer out(AllocRpcBuffer(static_cast<size_t>(capacity)));
  int32_t length = 0;
  if (!out || !Base64Encode(plain.data(), static_cast<int32_t>(plain.size()), reinterpret_cast<char*>(out.get()),
                            capacity, &length, false))
    return kRefused;
  *body = out.Release();
  return length;
}

int32_t WebRequestHandler::Click(std::string_view text) {
  // "x=<x>&y=<y>&h=<token>": always an empty 200, as the page expects, but only
  // a proper request with the right token clicks.
  const size_t xEnd = text.find('&', 2);
  if (xEnd == std::string_view::npos) return kNotHandled;
  const size_t yBegin = xEnd + 3;
  if (yBegin > text.size()) return kNotHandled;
  const size_t yEnd = text.find("&h=", yBegin);
  if (yEnd == std::string_view::npos) return kNotHandled;
  int32_t x = 0;
  int32_t y = 0;
  if (!ParseCoordinate(text.substr(2, xEnd - 2), &x) ||
      !ParseCoordinate(text.substr(yBegin, yEnd - yBegin), &y))
    return 0;
  if (!TokenMatches(text.substr(yEnd + 3), DigestText(host_->WebPassword()))) return 0;
  // The window message carried 16 bits of each, read back as signed.
  host_->PostWebClick(static_cast<int16_t>(x & 0xFFFF), static_cast<int16_t>(y & 0xFFFF));
  return 0;
}

void PostWebClickTo(QWidget* view, int32_t x, int32_t y, WebClickMapper toWidget) {
  if (!view) return;
  // The events are made on the user-interface thread: Qt's input devices
  // belong there. A call still queued when the view goes is dropped with it.
  QMetaObject::invokeMethod(
      view,
      [view, x, y, toWidget = std::move(toWidget)] {
        QPoint at(x, y);
        if (toWidget) {
          const std::optional<QPoint> mapped = toWidget(x, y);
          if (!mapped) return;
          at = *mapped;
        }
        const QPointF point(at);
        const QPointF global = view->mapToGlobal(point);
        QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(view, &release);
      },
      Qt::QueuedConnection);
}
