// What the elements an operator touches share: the touch events they send,
// the level lock, the blink clock, and the faces of buttons, keys and lamps.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "vistell/core/driver_facade.h"  // the touch events: kTouchPenDown, kTouchPenUp
#include "vistell/core/element.h"

struct GfxContext;

// The pen point converted through the window showing the element's screen, sent
// as that touch with the screen's number; nothing without a screen.
void SendElementTouch(const CElement& element, uint32_t event, int x, int y);

// With the level prompt on, an operator below the element's level sees a
// padlock, and the panel gets the press of a button but not its release.
bool LevelLocked(uint8_t level);

// Blinking of a state the panel's input focus switches on and off.
void SetStateTwinkle(ElementState* state, bool on);

// The state's picture placed in the box.
void DrawFacePicture(GfxContext* ctx, const RECT& box, const ElementState& state);

// Blinking: every other phase of a clock that flips once more than 1000 ms
// have passed since its last flip inverts the element. One clock serves all
// the elements of one class; it runs on the Drawing thread only.
class BlinkClock {
 public:
  // Inverts 0, 0 to w-1, h-1 in the on phase, then flips when it is time.
  void Apply(GfxContext* ctx, int w, int h);
  bool On() const { return on_; }

 private:
  bool started_ = false;
  bool on_ = false;
  uint32_t since_ = 0;
};

// Half of an even extent less one, half of an odd one: the radius of a
// round face that fits its box.
int RoundFaceRadius(int extent);

// The round face of buttons and lamps in the box: black outline on the
// state's colour, a white ring 4 pixels in, and a black inner ring when
// asked (a pressed button, a lamp that is on); then the state's picture.
void PaintRoundFace(GfxContext* ctx, const RECT& box, int w, int h, const ElementState& state, bool innerRing);

// The padlock over a face: the box shrunk by a quarter of w and h.
void DrawFacePadlock(GfxContext* ctx, RECT box, int w, int h);

// The state of an element without [State] sections: grey, with no text.
ElementState TouchState(const CElement& element);
