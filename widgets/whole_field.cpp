#include "widgets/whole_field.h"

#include <QLineEdit>
#include <QValidator>

#include "platform/ui_services.h"

namespace widgets {

namespace {

// The field checks every change against the whole text it would make: the
// line edit puts a refused change back as a whole and says so with
// inputRejected, which rings the bell.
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

// The largest length a line edit has: the field's own limit stays out of
// the way of the rule.
constexpr int kNoLimit = 32767;

}  // namespace

void TakeWhole(QLineEdit* field, int maxChars, HeldCharacter holds) {
  field->setMaxLength(kNoLimit);
  field->setValidator(new WholeText(maxChars, std::move(holds), field));
  QObject::connect(field, &QLineEdit::inputRejected, field, [] { platform::Ui().Beep(0xFFFFFFFFu); });
}

void TakeDigitsWhole(QLineEdit* field, int digits) {
  TakeWhole(field, digits, [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace widgets
