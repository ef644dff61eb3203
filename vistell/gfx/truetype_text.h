// Grey rendering of a text line in a TrueType bold sans-serif face, the
// stand-in for the Windows "Arial" bold font of kind-1 text images.
#pragma once

#include <vector>

struct GfxTrueTypeText {
  int width = 0;
  int height = 0;
  std::vector<float> coverage;  // width x height, rows from the top, 0..255 ink
};

// Renders the text in a cell `cellHeight` pixels high; the width is the sum
// of the characters' advances. False when the face or the text gives nothing.
bool GfxRenderTrueTypeText(const char* text, int cellHeight, GfxTrueTypeText* out);
