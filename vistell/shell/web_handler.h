// The dynamic part of the embedded web service: the screen picture, the log-in
// that hands a browser its access token, and the remote click.
//
// Every request is guarded by a token derived from the connection password:
// the token is the Base64 text of the password's SHA-1 digest text.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/mutex.h"
#include "vistell/core/jpeg_encoder.h"
#include "vistell/core/link_state.h"

// What a picture of the panel showed when it was grabbed.
struct WebFrameDate {
  bool marked = false;
  PictureDate shows;
  bool box = false;
};

// What the handler needs of the main view. Called on web-server threads.
class WebViewHost {
 public:
  virtual ~WebViewHost() = default;
  // The connection password of the session (ConnPass when it opened) as
  // UTF-8 text: the browser hashes the UTF-8 of what was typed, never the
  // code-page bytes the panel is sent.
  virtual std::string WebPassword() = 0;
  // Copies the panel frame last shown (unrotated, unzoomed, with the mark
  // when the mirror is not live) as 0xFFRRGGBB words, rows top first,
  // without waiting on the panel. False when there is none. With date,
  // what the picture showed.
  virtual bool GrabWebFrame(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height,
                            WebFrameDate* date = nullptr) = 0;
  // Whether a picture grabbed with `date` would carry the mark if it were
  // grabbed now: what it shows is no longer live.
  virtual bool MarkDue(const WebFrameDate& date) = 0;
  // Queues a left-button press and release at a point of the picture (the
  // panel frame) to the view on the user-interface thread, at the window
  // point that shows it; the view's normal input path (zoom, rotation,
  // bezel, locks) applies there.
  virtual void PostWebClick(int32_t x, int32_t y) = 0;
};

// Failed log-ins and refused picture tokens per client address: each failure
// makes the address wait longer before its next try is looked at, so
// passwords cannot be guessed at the server's full speed.
class LoginThrottle {
 public:
  static constexpr uint32_t kFirstDelayMs = 250;
  static constexpr uint32_t kLongestDelayMs = 30000;
  // Addresses remembered at most; the oldest quiet ones go first.
  static constexpr size_t kMaxAddresses = 4096;

  // True when a try from the address may be checked at `now` (ms ticks).
  bool MayTry(const std::string& address, uint32_t now);
  void Failed(const std::string& address, uint32_t now);
  void Succeeded(const std::string& address);

 private:
  struct Record {
    uint32_t failures = 0;
    uint32_t until = 0;  // no try is checked before this tick
  };
  void Forget(uint32_t now) REQUIRES(lock_);

  platform::Mutex lock_;
  std::map<std::string, Record> records_ GUARDED_BY(lock_);
};

class WebRequestHandler {
 public:
  explicit WebRequestHandler(WebViewHost* host) : host_(host) {}

  // The server's callback; context is the WebRequestHandler.
  static int32_t OnWebRequest(void* context, const char* text, int32_t length, uint8_t** body, int32_t method);
  int32_t Handle(const char* text, int32_t length, uint8_t** body, int32_t method);

  // The token the log-in hands out for a password.
  static std::string TokenFor(const std::string& password);

  // Forgets the picture made last: the next request has a new one made.
  void ForgetPicture();

 private:
  int32_t Picture(std::string_view text, uint8_t** body);
  int32_t Login(std::string_view text, uint8_t** body);
  int32_t Click(std::string_view text);
  // The picture bytes of now (possibly the cached ones); empty for none.
  std::vector<uint8_t> MakeScreenPicture();

  // The token check of the picture and the log-in, with the throttle.
  enum class Check { kGood, kWrong, kThrottled };
  Check CheckDigest(std::string_view given, const std::string& expected, bool fromToken);

  WebViewHost* host_;
  LoginThrottle throttle_;
  // The cache and the encoder have their own lock, so the view lock is held
  // only while a frame is copied, never while a JPEG is made.
  platform::Mutex pictureLock_;
  ScreenPictureCache cache_ GUARDED_BY(pictureLock_);
  // What the cached picture showed.
  WebFrameDate cachedDate_ GUARDED_BY(pictureLock_);
  JpegEncoder encoder_ GUARDED_BY(pictureLock_);
};

class QWidget;
class QPoint;
// Takes a web click's point to the widget point to press, on the
// user-interface thread; nullopt drops the click.
using WebClickMapper = std::function<std::optional<QPoint>(int32_t x, int32_t y)>;
// Queues the press and release of a web click to a widget; safe from any
// thread while the widget lives (the web server is stopped before the view
// goes), and events still queued when it goes are dropped with it. Without a
// mapper the point is the widget's own.
void PostWebClickTo(QWidget* view, int32_t x, int32_t y, WebClickMapper toWidget = {});
