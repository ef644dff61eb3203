// The number model of the spin edit: a range, a step and a number of
// decimals, and the up-down position that mirrors the value.
#pragma once
#include <string>
#include <string_view>

class SpinRange {
 public:
  static constexpr int kMaxPosition = 32767;

  // Stores the values; with a step other than 0 the up-down range becomes 0
  // to |maximum - minimum| / step (whole number, at most 32767).
  void SetRange(double minimum, double maximum, double step, int decimals);
  // The typed text as a number clamped to the range; moves the up-down position
  // to match. With maximum equal to minimum: the minimum, position kept.
  double ClampAndSync(std::string_view text);
  // What the field shows of a text: "%g" with decimals, else "%d".
  std::string DisplayText(std::string_view text);
  // The field's text after the up-down moved by delta steps.
  std::string StepText(std::string_view text, int delta);

  // The number at the start of the text; 0 when it does not start with one.
  // A whole-number range (no decimals) reads decimal digits only: a sign,
  // a fraction or an exponent is no part of the number shown ("2e3" is 2).
  // With decimals: blanks, sign, digits, fraction, exponent.
  double ParseNumber(std::string_view text) const;

  int Position() const { return position_; }
  int Span() const { return upper_; }

 private:
  int decimals_ = 0;
  double step_ = 1.0;
  double maximum_ = 100.0;
  double minimum_ = 0.0;
  int upper_ = 100;
  int position_ = 0;
};
