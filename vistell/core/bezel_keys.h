// The keys on the frame around the display of some panel models, and the
// bezel pictures the program draws the panel picture into.
//
// Key rectangles are in pixels of the unrotated, unzoomed bezel picture; a
// point is inside when left <= x < right and top <= y < bottom. Key numbers
// are 1-based positions in their set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

struct BezelKeyRect {
  int32_t left, top, right, bottom;
};

struct BezelKeySet {
  const char* name;
  std::span<const BezelKeyRect> keys;
};

// The four built-in sets.
extern const BezelKeySet kBezelKeysAE31;
extern const BezelKeySet kBezelKeysAE46;
extern const BezelKeySet kBezelKeysAE72;
extern const BezelKeySet kBezelKeysAE63;

// The active key set of the view. Selecting for a model that has none empties
// it (the B21E384 model keeps the set but takes no keys), so every click on
// such a panel is a touch.
class BezelKeys {
 public:
  void Select(uint32_t modelCode);
  // Key number (1-based) under the point, or 0. Keys are tried from 1
  // upward, so where two rectangles overlap the lower number wins.
  int KeyAt(int32_t x, int32_t y) const;
  // On a hit: traces "Press auxkey %d", calls press with the key number and
  // returns 1; else 0 and nothing is called.
  int PressAt(int32_t x, int32_t y, const std::function<void(int)>& press) const;

  const BezelKeySet* set() const { return set_; }
  int count() const { return count_; }

 private:
  const BezelKeySet* set_ = nullptr;
  uint8_t count_ = 0;
};

// A bezel picture the build generates beside the program: its file name (as
// Panel.dat's "Mylar" key gives it), its size, where the display sits in it
// (Panel.dat's "Left" and "Top"), and the keys drawn on it (null for none).
struct BezelPicture {
  const char* fileName;
  int32_t width, height;
  int32_t displayLeft, displayTop, displayWidth, displayHeight;
  const BezelKeySet* keys;
};

std::span<const BezelPicture> BezelPictures();
