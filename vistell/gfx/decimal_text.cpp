/*
 * Edits number texts in place: fits digit counts, moves or removes the decimal point, changes the
 * sign. Most operations split off a leading '-', work on the rest and join the two again, so that
 * padding and cutting happen behind the sign. Results that can grow go through StoreText with the
 * caller's capacity; those that can only shrink are written straight back. GfxRoundDecimals stands
 * apart and works on a double.
 */
#include "vistell/gfx/decimal_text.h"

#include <cmath>
#include <cstring>
#include <string>

#include "vistell/gfx/number_format.h"

using gfx_number::StoreText;

namespace {

// The text's sign and the rest behind it.
struct SignedText {
  bool negative;
  std::string body;
};

// Takes one '-' at most; a '+' or a second '-' stays in the body. The text must not be null.
SignedText SplitSign(const char* text) {
  if (text[0] == '-') return {true, std::string(text + 1)};
  return {false, std::string(text)};
}

std::string Join(const SignedText& t) { return (t.negative ? "-" : "") + t.body; }

// The panel's rule for dropping leading digits: the count is measured
// against the whole text, sign included.
void DropLeading(std::string& body, bool negative, size_t count) {
  // Counting the sign lets "-12" lose two characters and become "-" (2 is below 3), while "12"
  // stays whole because 2 is not below 2.
  size_t whole = body.size() + (negative ? 1 : 0);
  if (count == 0 || count >= whole) return;
  body.erase(0, count < body.size() ? count : body.size());
}

}  // namespace

void GfxDropLeadingDigits(char* text, uint8_t count) {
  if (text == nullptr) return;
  SignedText t = SplitSign(text);
  DropLeading(t.body, t.negative, count);
  // Never longer than before, so the text's own room holds it.
  std::string out = Join(t);
  std::memcpy(text, out.c_str(), out.size() + 1);
}

void GfxInsertLeadingZeros(char* text, size_t capacity, uint8_t count) {
  if (text == nullptr || count == 0) return;
  SignedText t = SplitSign(text);
  t.body.insert(0, count, '0');
  StoreText(text, capacity, Join(t));
}

void GfxFormatDecimalText(char* text, size_t capacity, uint8_t intDigits, uint8_t fracDigits,
                          uint8_t pad) {
  if (text == nullptr) return;
  SignedText t = SplitSign(text);
  size_t point = t.body.find('.');
  if (point == std::string::npos) {
    size_t d = t.body.size();
    if (d >= intDigits) {
      // A body of exactly intDigits gives a count of 0, which changes nothing.
      DropLeading(t.body, t.negative, d - intDigits);
    } else if (pad) {
      t.body.insert(0, intDigits - d, '0');
    }
    StoreText(text, capacity, Join(t));
    return;
  }
  std::string whole = t.body.substr(0, point);
  std::string fraction = t.body.substr(point + 1);
  if (whole.size() > intDigits) {
    // The sign is not counted here, so dropping all integer digits is refused for negative texts
    // too: with intDigits 0, "-12.5" keeps its 12, whereas "-12" without a point becomes "-".
    DropLeading(whole, false, whole.size() - intDigits);
  } else if (pad) {
    whole.insert(0, intDigits - whole.size(), '0');
  }
  if (fraction.size() > fracDigits) {
    // Surplus digits are cut without rounding. The point is put back even when no fraction digit
    // remains, so "12.5" with 0 gives "12.".
    fraction.resize(fracDigits);
  } else if (pad) {
    fraction.append(fracDigits - fraction.size(), '0');
  }
  t.body = whole + "." + fraction;
  StoreText(text, capacity, Join(t));
}

void GfxInsertDecimalPoint(char* text, size_t capacity, uint8_t fracDigits) {
  if (text == nullptr) return;
  SignedText t = SplitSign(text);
  size_t l = t.body.size();
  if (fracDigits < l) {
    t.body.insert(l - fracDigits, 1, '.');
  } else {
    // Also taken when the counts are equal: "12" with 2 gives "0.12". For "5" with 2, one zero
    // fills the gap.
    t.body = std::string("0.") + std::string(fracDigits - l, '0') + t.body;
  }
  StoreText(text, capacity, Join(t));
}

int GfxScaleDecimalText(char* text, size_t capacity, uint8_t decimals) {
  if (text == nullptr) return 0;
  std::string s(text);
  char largest = '0';
  size_t point = s.find('.');
  if (point == std::string::npos) {
    s.append(decimals, '0');
  } else {
    std::string fraction = s.substr(point + 1);
    if (fraction.size() > decimals) {
      for (size_t i = decimals; i < fraction.size(); ++i) {
        // Digits compare correctly as characters, and the low four bits of the largest give its
        // value on return.
        if (fraction[i] > largest) largest = fraction[i];
      }
      fraction.resize(decimals);
    } else {
      fraction.append(decimals - fraction.size(), '0');
    }
    s = s.substr(0, point) + fraction;
  }
  SignedText t = SplitSign(s.c_str());
  // Leading zeros go only if another character follows them: "0.0719" with 2 becomes "007" and
  // then "7", while "0.00" stays "000".
  size_t firstNonZero = t.body.find_first_not_of('0');
  if (firstNonZero != std::string::npos) t.body.erase(0, firstNonZero);
  StoreText(text, capacity, Join(t));
  return largest & 0x0F;
}

// Works on the absolute value, so both signs round alike. For 1.25 with 1 decimal, p is 100, t is
// 25 and its last digit d is 5; t rises to 30 and the result is 1.3.
double GfxRoundDecimals(double value, uint8_t decimals) {
  bool negative = value < 0;
  double a = std::fabs(value);
  double whole = std::floor(a);
  double fraction = a - whole;
  double p = std::pow(10.0, decimals + 1);
  // The product is taken in extended precision so that the digits are those
  // of the stored double (0.015 is 0.01499999..., whose third decimal is 4);
  // a double product would round it up to 15. Kept in floating point: a
  // 32-bit integer would overflow for more than eight decimals.
  double t = static_cast<double>(
      std::trunc(static_cast<long double>(fraction) * static_cast<long double>(p)));
  double q = t / 10.0;
  double d = (q - std::floor(q)) * 10.0;
  t = d >= 5.0 ? t + (10.0 - d) : t - d;
  // Adding to whole carries by itself: 0.96 with 1 decimal gives t = 100, thus 0 + 1.
  double result = whole + t / p;
  return negative ? -result : result;
}

int GfxIsNegativeText(const char* text) { return text != nullptr && text[0] == '-' ? 1 : 0; }

void GfxRemoveDecimalPoint(char* text) {
  if (text == nullptr) return;
  char* p = std::strchr(text, '.');
  // The ranges overlap, hence memmove; the extra byte moves the terminator along. Later points
  // stay.
  if (p != nullptr) std::memmove(p, p + 1, std::strlen(p + 1) + 1);
}

// A text that begins with a point gives 0 as well.
int GfxFindDecimalPoint(const char* text) {
  if (text == nullptr) return 0;
  const char* p = std::strchr(text, '.');
  return p == nullptr ? 0 : static_cast<int>(p - text);
}

void GfxToggleSign(char* text, size_t capacity) {
  if (text == nullptr) return;
  if (text[0] == '-') {
    std::memmove(text, text + 1, std::strlen(text + 1) + 1);
    return;
  }
  // A full buffer loses its last character to the new sign.
  StoreText(text, capacity, std::string("-") + text);
}

void GfxAppendChar(char* text, size_t capacity, char c) {
  if (text == nullptr) return;
  StoreText(text, capacity, std::string(text) + c);
}
