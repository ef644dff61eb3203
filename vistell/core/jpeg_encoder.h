// Baseline JPEG of a screen frame, for the web picture and recordings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

enum class JpegPixels {
  kRgb888,  // 3 bytes a pixel: red, green, blue
  kXrgb32,  // 32-bit words 0xFFRRGGBB in host order, as the painter keeps them
};

struct JpegFrame {
  const void* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t stride = 0;  // bytes from one row to the next; rows top first
  JpegPixels format = JpegPixels::kXrgb32;
};

constexpr int kJpegQuality = 90;

// Keeps one compressor for many frames. Not for two threads at once.
class JpegEncoder {
 public:
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // Sequential baseline JPEG of the frame into out (replaced). False, with
  // out empty, for a frame without pixels, a size of 0 or beyond 65500, or a
  // stride shorter than a row.
  bool Encode(const JpegFrame& frame, std::vector<uint8_t>* out, int quality = kJpegQuality);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The web picture: a new JPEG at most every 500 ms; requests in between get a
// copy of the bytes last made. A request that finds nothing cached (the
// first, or one after a capture failed) has one made at once: a picture
// request never gets an empty answer while a picture can be had.
class ScreenPictureCache {
 public:
  static constexpr uint32_t kRenewMs = 500;

  // now: ms tick count. make fills the JPEG bytes of the current screen, false
  // when there is none. Returns the bytes to answer with (empty: none).
  std::vector<uint8_t> Get(uint32_t now, const std::function<bool(std::vector<uint8_t>*)>& make);
  // Forgets the bytes: the next Get makes new ones.
  void Drop() { bytes_.clear(); }

 private:
  uint32_t renewed_ = 0;
  std::vector<uint8_t> bytes_;
};
