/*
 * Turns a click on the bezel picture into a key number, and lists the pictures with the place of
 * the display in each. Select maps a model code to one of four fixed rectangle tables and a key
 * count; KeyAt searches that table, and PressAt passes a hit on to its caller. Both depend on the
 * last Select, and before the first one no key is found.
 */
#include "vistell/core/bezel_keys.h"

#include "vistell/core/debug.h"

namespace {

// Seven keys in one column, 65 rows from one top to the next and 40 rows high: key 3 starts at 67
// + 2 * 65 = 197. The order in a table is the key number, so reordering renumbers the keys.
constexpr BezelKeyRect kAE31[] = {
    {749, 67, 801, 107},  {749, 132, 801, 172}, {749, 197, 801, 237}, {749, 262, 801, 302},
    {749, 327, 801, 367}, {749, 392, 801, 432}, {749, 457, 801, 497},
};
constexpr BezelKeyRect kAE46[] = {
    {390, 64, 432, 101}, {390, 112, 432, 153}, {390, 165, 432, 203}, {390, 215, 432, 251},
};
// Keys 4 and 5 share row 369, where KeyAt answers 4; key 5 begins in effect at row 370.
constexpr BezelKeyRect kAE72[] = {
    {790, 96, 851, 157},  {790, 166, 851, 225}, {790, 234, 851, 302},
    {790, 303, 851, 370}, {790, 369, 851, 438}, {790, 438, 851, 496},
};
// Keys 1-5 right of the display, 6-10 left of it.
constexpr BezelKeyRect kAE63[] = {
    {821, 105, 873, 153}, {821, 191, 873, 242}, {821, 275, 873, 328}, {821, 359, 873, 412},
    {821, 445, 873, 498}, {96, 105, 150, 153},  {96, 191, 150, 242},  {96, 275, 150, 328},
    {96, 359, 150, 412},  {96, 445, 150, 498},
};

}  // namespace

const BezelKeySet kBezelKeysAE31{"AE31", kAE31};
const BezelKeySet kBezelKeysAE46{"AE46", kAE46};
const BezelKeySet kBezelKeysAE72{"AE72", kAE72};
const BezelKeySet kBezelKeysAE63{"AE63", kAE63};

// Codes are matched whole, so a new variant of a model needs its own case, or it ends in the
// default with no keys.
void BezelKeys::Select(uint32_t modelCode) {
  switch (modelCode) {
    case 0xAE31C100u:
    case 0xAE31C160u:
    case 0xAE31C200u:
      set_ = &kBezelKeysAE31;
      count_ = 7;
      break;
    case 0xAE460000u:
    case 0xAE46C000u:
      set_ = &kBezelKeysAE46;
      count_ = 4;
      break;
    case 0xAE72C160u:
      set_ = &kBezelKeysAE72;
      count_ = 6;
      break;
    case 0xAE630000u:
      set_ = &kBezelKeysAE63;
      count_ = 10;
      break;
    case 0xBE213840u:
      // Leaves set_ as the model before had it; the count of 0 alone keeps KeyAt from finding a
      // key.
      count_ = 0;
      break;
    default:
      set_ = nullptr;
      count_ = 0;
      break;
  }
}

int BezelKeys::KeyAt(int32_t x, int32_t y) const {
  if (set_ == nullptr) return 0;
  // The smaller of the two numbers bounds the search, so a count larger than the table can't read
  // past its end.
  const size_t n = count_ < set_->keys.size() ? count_ : set_->keys.size();
  for (size_t i = 0; i < n; ++i) {
    const BezelKeyRect& r = set_->keys[i];
    if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) return static_cast<int>(i + 1);
  }
  return 0;
}

// A hit returns 1 even when press is empty; the result tells that a key was there, not that
// something handled it.
int BezelKeys::PressAt(int32_t x, int32_t y, const std::function<void(int)>& press) const {
  const int key = KeyAt(x, y);
  if (key == 0) return 0;
  DebugPrint("Press auxkey %d\n", key);
  if (press) press(key);
  return 1;
}

// A plain picture is the display plus its frame on both sides: 480 x 272 gives 480 + 2 * 48 = 576
// by 272 + 2 * 40 = 352. The table is static, so the returned span stays valid.
std::span<const BezelPicture> BezelPictures() {
  // The keyed models' pictures carry the display between or beside their
  // key columns; the plain pictures give every display size a 48 x 40 frame.
  static constexpr BezelPicture kPictures[] = {
      {"QMX-AE31.BMP", 840, 564, 88, 42, 640, 480, &kBezelKeysAE31},
      {"QMX-AE46.BMP", 472, 316, 48, 38, 320, 240, &kBezelKeysAE46},
      {"QMX-AE72.BMP", 900, 592, 120, 56, 640, 480, &kBezelKeysAE72},
      {"QMX-AE63.BMP", 969, 602, 166, 61, 640, 480, &kBezelKeysAE63},
      {"QMX-B21E384.bmp", 416, 320, 48, 40, 320, 240, nullptr},
      {"Bezel_320x240.bmp", 416, 320, 48, 40, 320, 240, nullptr},
      {"Bezel_480x272.bmp", 576, 352, 48, 40, 480, 272, nullptr},
      {"Bezel_640x480.bmp", 736, 560, 48, 40, 640, 480, nullptr},
      {"Bezel_800x480.bmp", 896, 560, 48, 40, 800, 480, nullptr},
      {"Bezel_800x600.bmp", 896, 680, 48, 40, 800, 600, nullptr},
      {"Bezel_1024x768.bmp", 1120, 848, 48, 40, 1024, 768, nullptr},
  };
  return kPictures;
}
