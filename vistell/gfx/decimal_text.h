// Fitting a number text to an element's integer and fraction digit counts.
// The texts are changed in place. Every operation that can make a text longer
// takes the byte capacity of the caller's buffer and cuts its result to fit:
// the digit counts come from the project (up to 255 each), so the result can
// be longer than a buffer sized for the value alone.
#pragma once

#include <cstddef>
#include <cstdint>

// Cuts or pads the integer digits to intDigits and, for a text with a point,
// the fraction digits to fracDigits; pad nonzero pads with zeros.
void GfxFormatDecimalText(char* text, size_t capacity, uint8_t intDigits, uint8_t fracDigits,
                          uint8_t pad);
// Removes count characters after an optional '-'; nothing when count is 0 or
// not below the text's length.
void GfxDropLeadingDigits(char* text, uint8_t count);
// Inserts count zeros after an optional '-'.
void GfxInsertLeadingZeros(char* text, size_t capacity, uint8_t count);
// Puts a '.' before the last fracDigits digits ("5" with 2 gives "0.05").
void GfxInsertDecimalPoint(char* text, size_t capacity, uint8_t fracDigits);
// Decimal text to an integer text with the given implied decimals; returns
// the largest digit cut off (0 to 9).
int GfxScaleDecimalText(char* text, size_t capacity, uint8_t decimals);
// Rounds half away from zero, decided by the digit at place decimals + 1.
double GfxRoundDecimals(double value, uint8_t decimals);
int GfxIsNegativeText(const char* text);
void GfxRemoveDecimalPoint(char* text);
// Index of the first '.', 0 when there is none.
int GfxFindDecimalPoint(const char* text);
void GfxToggleSign(char* text, size_t capacity);
void GfxAppendChar(char* text, size_t capacity, char c);
