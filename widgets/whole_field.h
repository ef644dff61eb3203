// The one rule of every field that filters or bounds its text, in Vistell's
// dialogs and Reflasher's alike: a change is taken whole or refused whole
// with the bell, however it comes. A cut password logs in to another panel,
// and a number cut to its first digits is another number.
#pragma once

#include <functional>

class QLineEdit;

namespace widgets {

// Whether a field holds a character.
using HeldCharacter = std::function<bool(char16_t)>;

// Every text the field takes has at most maxChars characters (no bound when
// negative), each one `holds` takes (every one when it is empty). The
// bound is the rule's, never the field's own length limit, which would cut
// a paste before the rule sees it.
void TakeWhole(QLineEdit* field, int maxChars, HeldCharacter holds = {});

// A field of at most `digits` decimal digits: "-1" refused, never read as 1.
void TakeDigitsWhole(QLineEdit* field, int digits);

// A field of a decimal number up to `largest`: one above is refused as a wrong
// character is, never shown or sent as the largest or cut.
void TakeNumberWhole(QLineEdit* field, unsigned largest);

}  // namespace widgets
