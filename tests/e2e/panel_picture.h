// Reading a picture of the window as an operator reads it: where the panel
// lies in it, the count a bar shows and a region's pixels summed up, so that
// two pictures showing the same text compare equal.
#pragma once

#include <QImage>
#include <string>
#include <cstdint>

namespace e2e {

inline uint32_t PixelRgb(QRgb pixel) { return pixel & 0xFFFFFFu; }

// The panel's top-left pixel in a picture: the first of its screen's colour
// with two more beside and below it.
inline bool FindPanelOf(const QImage& view, uint32_t colour, QPoint* at) {
  for (int y = 0; y + 1 < view.height(); ++y)
    for (int x = 0; x + 1 < view.width(); ++x)
      if (PixelRgb(view.pixel(x, y)) == colour && PixelRgb(view.pixel(x + 1, y)) == colour &&
          PixelRgb(view.pixel(x, y + 1)) == colour) {
        *at = QPoint(x, y);
        return true;
      }
  return false;
}

// A count of 0 to 127 as a colour of the 65536-colour mode that the tests'
// projects wear nowhere else: green 42 marks it, red carries the count's low
// five bits and blue (20 to 23) its two high ones. The screen widens each
// field by shifting, so the count comes back whole from a picture.
inline constexpr int kTagColours = 128;
inline uint16_t TagColour(int k) { return static_cast<uint16_t>((k & 31) << 11 | 42 << 5 | (20 + (k >> 5 & 3))); }
// The count a pixel's colour carries; -1 when it carries none.
inline int TagOfColour(uint32_t rgb) {
  const int green = static_cast<int>((rgb >> 8) & 0xFF) >> 2, blue = static_cast<int>(rgb & 0xFF) >> 3;
  if (green != 42 || blue < 20 || blue > 23) return -1;
  return (static_cast<int>((rgb >> 16) & 0xFF) >> 3) | (blue - 20) << 5;
}

// A bar filled red from the left on white, at (x, y) on the panel.
struct BarPlace {
  int x, y, width, height;
};

// The project's lines of a bar of the counter 0300A0 (0 to 1000) at
// (10, 10), 404 x 30, filled red from the left on white, and its place.
inline constexpr char kCounterBarElement[] =
    "[Element]\nType=3\nSubType=1\nX=10\nY=10\nWidth=404\nHeight=30\nStyle="
    "0\nBorderColor=0\n"
    "ReadMemLen=2\nReadMemFmt=3\nReadVar=0300A0\nMinValue=0\nMaxValue="
    "1000\nBarStyle=1\n"
    "[State]\nValue=0\nFgColor=63488\nBgColor=65535\n";
inline constexpr BarPlace kCounterBar{10, 10, 404, 30};
inline constexpr int kCounterBarTop = 1000;

// An 800 x 480 panel, blue, with the counter's bar, and the date, the time
// and the weekday at (10, 100), (10, 150) and (10, 200), each 200 x 40.
inline const std::string kClockScreenProject =
    std::string("@model AE801001\n[Application]\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=31\n") +
    kCounterBarElement +
    "[Element]\nType=5\nSubType=3\nX=10\nY=100\nWidth=200\nHeight=40\nStyle=0\nBorderColor=0\nDataFmt=0\n"
    "[State]\nValue=0\nBgColor=65535\nFontColor=0\nFontSize=6\n"
    "[Element]\nType=5\nSubType=4\nX=10\nY=150\nWidth=200\nHeight=40\nStyle=0\nBorderColor=0\nDataFmt=0\n"
    "[State]\nValue=0\nBgColor=65535\nFontColor=0\nFontSize=6\n"
    "[Element]\nType=5\nSubType=5\nX=10\nY=200\nWidth=200\nHeight=40\nStyle=0\nBorderColor=0\nDataFmt=0\n"
    "[State]\nValue=0\nBgColor=65535\n";

// The count the bar shows, its red part of its inside in `top`ths (read
// along its middle row); -1 when that row shows no bar.
inline int BarCountShown(const QImage& view, QPoint panel, const BarPlace& bar, int top) {
  int red = 0, white = 0;
  const int y = panel.y() + bar.y + bar.height / 2;
  for (int x = panel.x() + bar.x; x < panel.x() + bar.x + bar.width; ++x) {
    const QRgb p = view.pixel(x, y);
    if (qRed(p) > 200 && qGreen(p) < 64 && qBlue(p) < 64) ++red;
    if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200) ++white;
  }
  if (red + white < bar.width / 2) return -1;
  return (red * top + (red + white) / 2) / (red + white);
}

// A region of the panel's pixels summed up: the same text, the same sum.
inline uint64_t RegionSum(const QImage& view, QPoint panel, int x0, int y0, int width, int height) {
  uint64_t sum = 1469598103934665603ull;
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x)
      sum = (sum ^ PixelRgb(view.pixel(panel.x() + x, panel.y() + y))) * 1099511628211ull;
  return sum;
}

}  // namespace e2e
