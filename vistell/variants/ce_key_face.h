// The key face of the CE series, which the keys and lamps share: a glossy
// face that a press turns into a plain gradient over its upper part, or a
// round face; and the padlock and the blink that the keys, lamps and inputs
// draw over their faces.
#pragma once

#include "platform/win_types.h"
#include "vistell/gfx/gfx_types.h"

class BlinkClock;
class CElement;
struct ElementState;
struct GfxContext;

// The share of a glossy face's height that its light gradient covers.
inline constexpr double kCeGlossFraction = 0.5;

// The face colour under the whole box, then the glossy face while released;
// pressed, the colour lightened by 60 per cent at the top running down to the
// colour at the row `height` x 0.6 below the top (height being the element's,
// not the box's), the rest left in the colour.
void PaintCeGlossyFace(GfxContext* ctx, const RECT& box, GfxColour face, int height, bool pressed);

// The face of a key or lamp by its frame style: glossy (Style 5 with a bevel
// 4 pixels in, raised or, pressed, sunken; other styles with a sunken frame on
// the edge while pressed), round (Style 9, with the inner ring when asked) or
// none (Style 16), then the state's picture. Returns the box the state's text
// goes in.
RECT PaintCeKeyFace(GfxContext* ctx, const CElement& element, const ElementState& state, bool pressed,
                    bool innerRing);

// The padlock over the element's box while the operator's level is below the
// element's and the project asks for the prompt.
void PaintCeLevelPadlock(GfxContext* ctx, const RECT& box, const CElement& element);

// The whole element inverted in the blink's on phase, when the state blinks.
void PaintCeBlink(GfxContext* ctx, const CElement& element, const ElementState& state, BlinkClock& blink);
