#include "widgets/whole_field.h"

#include <QLineEdit>
#include <QValidator>

#include "platform/ui_services.h"

namespace widgets {

namespace {

// The field checks every change against the whole text it would make.
class WholeText : public QValidator {
 public:
  WholeText(int maxChars, HeldCharacter holds, QObject* parent)
      : QValidator(parent), maxChars_(maxChars), holds_(std::move(holds)) {}

  State validate(QString& text, int&) const override {
    if (maxChars_ >= 0 && text.size() > maxChars_) return Invalid;
    if (holds_)
      for (QChar c : text)
        if (!holds_(c.unicode())) return Invalid;
    return Acceptable;
  }

 private:
  int maxChars_;
  HeldCharacter holds_;
};

// Digits of a number no larger than the largest: the number is read whole,
// so a text of more digits than it has is refused before it could wrap.
class WholeNumber : public QValidator {
 public:
  WholeNumber(unsigned largest, QObject* parent)
      : QValidator(parent), largest_(largest), digits_(QString::number(largest).size()) {}

  State validate(QString& text, int&) const override {
    if (text.size() > digits_) return Invalid;
    unsigned long long value = 0;
    for (QChar c : text) {
      if (c < u'0' || c > u'9') return Invalid;
      value = value * 10 + (c.unicode() - u'0');
      if (value > largest_) return Invalid;
    }
    return Acceptable;
  }

 private:
  unsigned largest_;
  qsizetype digits_;
};

// A line edit's largest length: the field's limit stays out of the rule's way.
constexpr int kNoLimit = 32767;

// The line edit puts a refused change back as a whole and says so with
// inputRejected, which rings the bell.
void Guard(QLineEdit* field, QValidator* rule) {
  field->setMaxLength(kNoLimit);
  field->setValidator(rule);
  QObject::connect(field, &QLineEdit::inputRejected, field, [] { platform::Ui().Beep(0xFFFFFFFFu); });
}

}  // namespace

void TakeWhole(QLineEdit* field, int maxChars, HeldCharacter holds) {
  Guard(field, new WholeText(maxChars, std::move(holds), field));
}

void TakeDigitsWhole(QLineEdit* field, int digits) {
  TakeWhole(field, digits, [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

void TakeNumberWhole(QLineEdit* field, unsigned largest) { Guard(field, new WholeNumber(largest, field)); }

}  // namespace widgets
