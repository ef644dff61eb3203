// The displays of the CE series: the data handling of the base displays, in
// a vertical gradient box with a one-pixel outline and a bevel frame.
#pragma once

#include "platform/win_types.h"
#include "vistell/elements/display_date.h"
#include "vistell/elements/display_norm_msg.h"
#include "vistell/elements/display_number_box.h"
#include "vistell/elements/display_slogan.h"
#include "vistell/elements/display_string_box.h"

// How far the content lies inside the CE box, by display kind.
enum class CeContentInset {
  kClock,  // 1 on each side without a frame, none with one
  kText,   // 1 without a frame, 2 with one
  kValue,  // none without a frame, 2 left and right with one (and with style 16)
};

// Draws the CE background and frame of the element and returns its content box.
RECT PaintCeDisplayBackground(GfxContext* ctx, const CElement& element, const ElementState& state,
                              CeContentInset inset);

class CDisplayNumberBoxCE : public CDisplayNumberBox {
 public:
  void Paint(GfxContext* context) override;
};

class CDisplayStringBoxCE : public CDisplayStringBox {
 public:
  void Paint(GfxContext* context) override;
};

class CDisplayDateCE : public CDisplayDate {
 public:
  void Paint(GfxContext* context) override;
};

class CDisplayTimeCE : public CDisplayTime {
 public:
  void Paint(GfxContext* context) override;
};

class CDisplayWeekCE : public CDisplayWeek {
 public:
  void Paint(GfxContext* context) override;
};

class CDisplayNormMsgCE : public CDisplayNormMsg {
 public:
  void Paint(GfxContext* context) override;
};

class CDisplaySloganCE : public CDisplaySlogan {
 public:
  void Paint(GfxContext* context) override;
  void PaintInvalidState(GfxContext* context, int x, int y, int w, int h);
};
