// The key face (rounded, raised or pressed) and the padlock icon: both are
// composed in a temporary context and copied with the transparent key. The
// geometry below fixes every edge and placement.
#pragma once

#include <vector>

#include "platform/win_types.h"
#include "vistell/gfx/frame_helpers.h"

inline constexpr int kGfxKeyPressed = 128;

// A quarter of the corner context (2r+1 square) copied into the face.
struct GfxKeyCorner {
  RECT source;      // in the corner context
  POINT target;     // top-left in the face
  GfxFrameColour colour;
  bool outer;       // outer ring (pen width 2) or inner ring (pen width 1)
};

struct GfxKeyFaceLayout {
  int width = 0, height = 0;        // of the face context
  std::vector<RECT> cornerSquares;  // filled with the key when the face has a fill
  std::vector<GfxFrameEdge> edges;  // straight edges in drawing order
  std::vector<GfxKeyCorner> corners;
};

// Layout of the face in box x1,y1..x2,y2 with corner radius r; style 128
// pressed, any other raised. Empty (width 0) for r = 0.
GfxKeyFaceLayout GfxKeyFaceGeometry(int x1, int y1, int x2, int y2, int r, int style);

// Where the padlock goes and its size: the panel-wide design fills the box; B
// and CE, a square of min(W, H) + 1 centred along the longer side.
struct GfxLockPlacement {
  POINT origin;
  int width, height;
};
GfxLockPlacement GfxLockIconPlacement(int x1, int y1, int x2, int y2, bool seriesBOrCE);

// The padlock as a list of drawing steps inside its picture (0,0 at the
// picture's top-left): ellipses (cx, cy, rx, ry), circles (cx, cy, r),
// rectangles (x, y, width, height) and lines (x1, y1, x2, y2), each with its
// pen and fill colour. The B and CE design is drawn in an L x L square.
enum class GfxLockShape { kEllipse, kCircle, kRect, kLine };
enum class GfxLockColour { kBlack, kWhite, kBrightRed, kKey };
struct GfxLockStep {
  GfxLockShape shape;
  GfxLockColour pen;
  GfxLockColour fill;
  int a, b, c, d;
};
std::vector<GfxLockStep> GfxLockIconSteps(int width, int height, bool seriesBOrCE);

// ---- drawing ----
struct GfxContext;
// The face in the box: the inside in the context's fill colour (transparent
// for -1), the rounded corners transparent. Nothing for a null context or
// r = 0; the context's state is left as it was.
void GfxDrawKeyFace(GfxContext* ctx, int x1, int y1, int x2, int y2, int r, int style);
// The padlock of the panel's series in the box.
void GfxDrawLockIcon(GfxContext* ctx, int x1, int y1, int x2, int y2);
// The same with the design chosen by the caller.
void GfxDrawLockIconDesign(GfxContext* ctx, int x1, int y1, int x2, int y2, bool seriesBOrCE);
