/*
 * Keeps a typed number and an up-down position in step. Text is parsed, clamped to the range and
 * mapped to a position between 0 and upper_, then formatted for the field. StepText formats its
 * result and sends it through DisplayText, so stepping and typing move the position the same way.
 */
#include "vistell/shell/spin_range.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

void SpinRange::SetRange(double minimum, double maximum, double step, int decimals) {
  minimum_ = minimum;
  maximum_ = maximum;
  step_ = step;
  decimals_ = decimals;
  if (step != 0) {
    double span = std::fabs(maximum - minimum) / std::fabs(step);
    // Compared as a double first, because casting a value too large for an int is undefined. 0 to
    // 10 by 3 gives 3; 0 to 100 by 0.001 would give 100000 and becomes 32767.
    upper_ = span >= kMaxPosition ? kMaxPosition : static_cast<int>(span);
  }
  if (position_ > upper_) position_ = upper_;
}

double SpinRange::ParseNumber(std::string_view text) const {
  if (decimals_ == 0) {
    double whole = 0;
    // Summed in a double, so a long row of digits cannot overflow an integer; if it reaches
    // infinity the result is 0.
    for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) whole = whole * 10 + (text[i] - '0');
    return std::isfinite(whole) ? whole : 0;
  }
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    size_t expDigits = e;
    while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
    // The exponent counts if a digit follows it: "2e" and "2e+" both read as 2.
    if (e > expDigits) i = e;
  }
  double value = std::strtod(std::string(text.substr(start, i - start)).c_str(), nullptr);
  return std::isfinite(value) ? value : 0;
}

double SpinRange::ClampAndSync(std::string_view text) {
  // Also keeps the division below from dividing by zero.
  if (maximum_ == minimum_) return minimum_;
  double value = ParseNumber(text);
  if (value > maximum_)
    value = maximum_;
  else if (value < minimum_)
    value = minimum_;
  // Adding 0.5 before the cast rounds to the nearest position: with 0 to 100 and upper_ 20, the
  // value 52 gives 10.9 and so position 10.
  double pos = upper_ * std::fabs(value - minimum_) / std::fabs(maximum_ - minimum_) + 0.5;
  position_ = static_cast<int>(pos);
  return value;
}

std::string SpinRange::DisplayText(std::string_view text) {
  double value = ClampAndSync(text);
  char buffer[64];
  if (decimals_ != 0)
    std::snprintf(buffer, sizeof buffer, "%g", value);
  else
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
  return buffer;
}

std::string SpinRange::StepText(std::string_view text, int delta) {
  double value = ParseNumber(text) + delta * step_;
  if (value > maximum_) value = maximum_;
  if (value < minimum_) value = minimum_;
  char buffer[64];
  if (decimals_ == 0)
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
  else
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals_ > 15 ? 15 : decimals_, value);
  // Parsed and formatted again to move the position: with two decimals, 1.5 stepped by 0.5 is
  // "2.00" here and "2" in the field.
  return DisplayText(buffer);
}
