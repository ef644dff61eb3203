/*
 * Converts a panel size from points to device pixels, fits it to the page and adds the page count;
 * an empty target size in the plan means nothing can be printed.
 */
#include "vistell/core/print_layout.h"

#include <algorithm>

int32_t PrintMulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t product = static_cast<int64_t>(a) * b;
  // The sign is set aside so that adding half the divisor rounds away from zero: -3 * 1 / 2
  // becomes (3 + 1) / 2 = 2, then -2.
  const bool negative = (product < 0) != (c < 0);
  const int64_t num = product < 0 ? -product : product;
  // Widened before negating, since -INT32_MIN does not fit in 32 bits.
  const int64_t den = c < 0 ? -static_cast<int64_t>(c) : c;
  int64_t q = (num + den / 2) / den;
  if (negative) q = -q;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int32_t>(q);
}

PrintedSize FitPrintedPicture(int32_t widthPt, int32_t heightPt, int32_t dpiX, int32_t dpiY,
                              int32_t pageWidth, int32_t pageHeight) {
  PrintedSize s;
  s.width = PrintMulDiv(widthPt, dpiX, 72);
  s.height = PrintMulDiv(heightPt, dpiY, 72);
  // Also catches the -1 of a failed conversion and keeps the divisors below above zero.
  if (s.width <= 0 || s.height <= 0 || pageWidth <= 0 || pageHeight <= 0) return PrintedSize{};
  if (s.width > pageWidth) {
    // Height first, while s.width still holds the unshrunk width.
    s.height = static_cast<int32_t>(static_cast<double>(s.height) * pageWidth / s.width);
    s.width = pageWidth;
  }
  // Tests the height already shrunk: 8533 x 6400 on a 4800 x 2000 page becomes 4800 x 3600, then
  // 2666 x 2000.
  if (s.height > pageHeight) {
    s.width = static_cast<int32_t>(static_cast<double>(s.width) * pageHeight / s.height);
    s.height = pageHeight;
  }
  return s;
}

ScreenPrintPlan PlanScreenPrint(int32_t panelWidth, int32_t panelHeight, int32_t dpiX, int32_t dpiY,
                                int32_t pageWidth, int32_t pageHeight, int32_t copies,
                                bool printerMakesCopies) {
  ScreenPrintPlan plan;
  plan.sourceWidth = std::max<int32_t>(panelWidth, 0);
  plan.sourceHeight = std::max<int32_t>(panelHeight, 0);
  plan.target = FitPrintedPicture(plan.sourceWidth, plan.sourceHeight, dpiX, dpiY, pageWidth, pageHeight);
  // A count of zero or less still sends one page.
  plan.pageRepeats = printerMakesCopies ? 1 : std::max<int32_t>(copies, 1);
  return plan;
}
