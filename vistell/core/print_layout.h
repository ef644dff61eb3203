// Where and how large the screen picture lands on a printed page.
//
// The picture is given in points (1/72 inch), one point per panel pixel, and
// shrunk to the printable area with its proportions kept; it is never
// enlarged. The printing code of the shell only follows this plan.
#pragma once

#include <cstdint>

struct PrintedSize {
  int32_t width = 0;   // device pixels
  int32_t height = 0;  // device pixels
};

// Windows-style MulDiv: a * b / c with the product in 64 bits, rounded half
// away from zero; -1 when c is 0.
int32_t PrintMulDiv(int32_t a, int32_t b, int32_t c);

// Size in device pixels of a picture of width x height points on a printer of
// dpiX x dpiY pixels per inch whose printable area is pageWidth x pageHeight
// pixels: converted at one point per point, then shrunk to the page width and
// after that to the page height (fractions dropped).
PrintedSize FitPrintedPicture(int32_t widthPt, int32_t heightPt, int32_t dpiX, int32_t dpiY,
                              int32_t pageWidth, int32_t pageHeight);

// The whole plan of one screen print.
struct ScreenPrintPlan {
  // Source rectangle in panel pixels: the whole frame, last row and column included.
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  // Target rectangle on the page, at its top left corner.
  int32_t targetX = 0;
  int32_t targetY = 0;
  PrintedSize target;
  // How many times the page must be sent: the printer makes the copies itself
  // when it can, otherwise the page is repeated.
  int32_t pageRepeats = 1;
};

ScreenPrintPlan PlanScreenPrint(int32_t panelWidth, int32_t panelHeight, int32_t dpiX, int32_t dpiY,
                                int32_t pageWidth, int32_t pageHeight, int32_t copies,
                                bool printerMakesCopies);
