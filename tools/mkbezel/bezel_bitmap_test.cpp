/*
 * Checks the generated bezel pictures from two sides. One test builds each BMP in memory and
 * compares header fields and corner pixels with the geometry in BezelPictures(); the other runs
 * ffprobe on the files themselves, so ffprobe must be installed and the pictures must already lie
 * in the programs' folder.
 */
#include "tools/mkbezel/bezel_bitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/byte_io.h"
#include "platform/folders.h"

namespace {

// ffprobe's "width,height" of a picture file, as a player sees it.
std::string ProbeSize(const std::string& path) {
  // Error output is merged in, so when ffprobe fails its message is returned and shows up in the
  // failed comparison.
  const std::string cmd = "ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + path + "' 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return {};
  char line[128] = {};
  std::string out = fgets(line, sizeof line, pipe) ? line : "";
  pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Finds a pixel as a BMP reader would: the start of the pixel data from offset 10, then the row,
// counted from the bottom and padded to a multiple of 4 bytes. A width of 5 gives a stride of 8,
// and y = 0 is the last row stored.
uint8_t PixelAt(const std::vector<uint8_t>& bmp, int32_t x, int32_t y) {
  platform::ByteReader r(bmp);
  r.Seek(10);
  const uint32_t offset = r.U32LE();
  r.Seek(18);
  const int32_t w = r.I32LE(), h = r.I32LE();
  const uint32_t stride = (static_cast<uint32_t>(w) + 3) & ~3u;
  r.Seek(offset + stride * static_cast<uint32_t>(h - 1 - y) + static_cast<uint32_t>(x));
  const uint8_t v = r.U8();
  EXPECT_TRUE(r.ok());
  return v;
}

TEST(BezelBitmap, HeadersDisplayWindowAndKeys) {
  for (const BezelPicture& p : BezelPictures()) {
    SCOPED_TRACE(p.fileName);
    const std::vector<uint8_t> bmp = BezelBmpFile(p);
    platform::ByteReader r(bmp);
    EXPECT_EQ(r.U8(), 'B');
    EXPECT_EQ(r.U8(), 'M');
    EXPECT_EQ(r.U32LE(), bmp.size());
    r.Seek(18);
    EXPECT_EQ(r.I32LE(), p.width);
    EXPECT_EQ(r.I32LE(), p.height);
    r.Seek(28);
    EXPECT_EQ(r.U16LE(), 8);
    // The display window is black to its last pixel, the frame is not.
    EXPECT_EQ(PixelAt(bmp, p.displayLeft, p.displayTop), kInkDisplay);
    EXPECT_EQ(PixelAt(bmp, p.displayLeft + p.displayWidth - 1, p.displayTop + p.displayHeight - 1), kInkDisplay);
    EXPECT_NE(PixelAt(bmp, p.displayLeft - 1, p.displayTop), kInkDisplay);
    EXPECT_NE(PixelAt(bmp, p.displayLeft + p.displayWidth, p.displayTop + p.displayHeight), kInkDisplay);
    if (p.keys == nullptr) continue;
    for (const BezelKeyRect& k : p.keys->keys) {
      EXPECT_EQ(PixelAt(bmp, k.left, k.top), kInkKeyLight);
      // right and bottom lie one past the key, so the pixel at (right, bottom) must already be
      // body again.
      EXPECT_EQ(PixelAt(bmp, k.right - 1, k.bottom - 1), kInkKeyShade);
      EXPECT_EQ(PixelAt(bmp, k.right, k.bottom), kInkBody);
    }
  }
}

TEST(BezelBitmap, TheBuildPlacesEveryPictureBesideThePrograms) {
  // The test program lives in the programs' folder.
  for (const BezelPicture& p : BezelPictures()) {
    EXPECT_EQ(ProbeSize(platform::JoinPath(platform::ProgramFolder(), p.fileName)), std::to_string(p.width) + "," + std::to_string(p.height)) << p.fileName;
  }
}

}  // namespace
