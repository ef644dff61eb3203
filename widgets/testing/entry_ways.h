// The ways a text reaches a field, as the toolkit delivers them to the
// running program: typed key by key, pasted with Ctrl+V or Shift+Insert
// from the clipboard, dropped, or pasted from the X selection with the
// middle button. Tests of every field that filters or bounds its text run
// their cases through each of them.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QString>
#include <QValidator>
#include <algorithm>
#include <functional>
#include <typeinfo>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace widgets::testing {

enum class EntryWay { kKeys, kCtrlV, kShiftInsert, kDrop, kMiddleButton };

inline const char* Name(EntryWay way) {
  switch (way) {
    case EntryWay::kKeys: return "typed";
    case EntryWay::kCtrlV: return "Ctrl+V";
    case EntryWay::kShiftInsert: return "Shift+Insert";
    case EntryWay::kDrop: return "dropped";
    case EntryWay::kMiddleButton: return "middle button";
  }
  return "?";
}

// Every way this platform can deliver: the X selection only where the
// platform has one (not off screen).
inline std::vector<EntryWay> EntryWays() {
  std::vector<EntryWay> ways = {EntryWay::kKeys, EntryWay::kCtrlV, EntryWay::kShiftInsert, EntryWay::kDrop};
  if (QApplication::clipboard()->supportsSelection()) ways.push_back(EntryWay::kMiddleButton);
  return ways;
}

inline void Key(QWidget* field, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(field, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(field, &release);
}

// Delivers text to the field at its caret, the way given. A drop needs a
// field that takes drops, as a real drag does.
inline void Enter(QLineEdit* field, const QString& text, EntryWay way) {
  switch (way) {
    case EntryWay::kKeys:
      for (QChar c : text) Key(field, Qt::Key_unknown, Qt::NoModifier, QString(c));
      return;
    case EntryWay::kCtrlV:
      QApplication::clipboard()->setText(text);
      Key(field, Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
      return;
    case EntryWay::kShiftInsert:
      QApplication::clipboard()->setText(text);
      Key(field, Qt::Key_Insert, Qt::ShiftModifier);
      return;
    case EntryWay::kDrop: {
      if (!field->acceptDrops()) return;
      QMimeData data;
      data.setText(text);
      const QPointF at(field->width() - 1, field->height() / 2);
      QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(field, &enter);
      if (!enter.isAccepted()) return;
      QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(field, &drop);
      return;
    }
    case EntryWay::kMiddleButton: {
      QApplication::clipboard()->setText(text, QClipboard::Selection);
      const QPointF at(field->width() - 1, field->height() / 2);
      QMouseEvent press(QEvent::MouseButtonPress, at, field->mapToGlobal(at), Qt::MiddleButton, Qt::MiddleButton,
                        Qt::NoModifier);
      QApplication::sendEvent(field, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, at, field->mapToGlobal(at), Qt::MiddleButton, Qt::NoButton,
                          Qt::NoModifier);
      QApplication::sendEvent(field, &release);
      return;
    }
  }
}

// What a field is tried with.
struct FieldTexts {
  QString refused;     // pasted or dropped into the empty field: refused whole
  QString keysFirst;   // typed into the empty field, then
  QString refusedKey;  // this key, refused (empty: no key types what it refuses)
  QString taken;       // taken whole by every way
};

// The field's rule by one way of entry: a refused text (or key) leaves the
// field as it was and rings the bell once; a text it takes is taken whole
// without it. `bells` counts the bells so far.
inline void ExpectTakenWholeOrRefused(QLineEdit* field, const FieldTexts& texts, EntryWay way,
                                      const std::function<size_t()>& bells) {
  field->setFocus();
  field->clear();
  size_t heard = bells();
  if (way != EntryWay::kKeys) {
    Enter(field, texts.refused, way);
    EXPECT_EQ(QString(), field->text()) << "a part of the refused text was kept";
    EXPECT_EQ(heard + 1, bells()) << "the refusal was not heard";
  } else if (!texts.refusedKey.isEmpty()) {
    Enter(field, texts.keysFirst, way);
    EXPECT_EQ(texts.keysFirst, field->text());
    Enter(field, texts.refusedKey, way);
    EXPECT_EQ(texts.keysFirst, field->text()) << "the refused key was kept";
    EXPECT_EQ(heard + 1, bells()) << "the refused key was not heard";
  }
  heard = bells();
  field->clear();
  Enter(field, texts.taken, way);
  EXPECT_EQ(texts.taken, field->text());
  EXPECT_EQ(heard, bells()) << "a text taken rang the bell";
}

// A field of a dialog and what it is tried with.
struct FieldCase {
  const char* what;
  std::function<QDialog*()> open;
  const char* name;  // the field's object name
  FieldTexts texts;
};

// Each case by every way of entry, in a dialog opened afresh for each; then
// `after` looks at the dialog, its field holding the text taken.
inline void ExpectEveryFieldTakesWholeOrRefuses(const std::vector<FieldCase>& cases,
                                                const std::function<size_t()>& bells,
                                                const std::function<void(QDialog*, const FieldCase&)>& after = {}) {
  for (const FieldCase& c : cases) {
    for (const EntryWay way : EntryWays()) {
      SCOPED_TRACE(std::string(c.what) + ", " + Name(way));
      std::unique_ptr<QDialog> dialog(c.open());
      dialog->show();
      auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(c.name));
      ASSERT_NE(nullptr, field);
      ExpectTakenWholeOrRefused(field, c.texts, way, bells);
      if (after) after(dialog.get(), c);
      dialog->reject();
    }
  }
}

// A dialog of a program and its fields by object name: those the table of
// cases tries, numbers and texts, and those free of the rule, whose text is
// read whole when the dialog is answered (an address read as the connection
// reads it, a path refused when too long, a hidden editable list).
struct DialogFields {
  const char* what;
  std::function<QDialog*()> open;
  std::vector<QString> numbers;
  std::vector<QString> texts;
  std::vector<QString> free;
};

// What a number field refuses whole: a number is its decimal digits alone.
inline const std::vector<QString>& NoNumbers() {
  static const std::vector<QString> texts = {
      QStringLiteral("2e3"), QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92"), QStringLiteral("-5"),
      QStringLiteral("+9"),  QStringLiteral("6553/"), QStringLiteral("1/"), QStringLiteral("1:"), QStringLiteral(" 1"),
      QStringLiteral("1 "),  QString::fromUtf8("\xD9\xA3"), QStringLiteral("0x1"), QStringLiteral("1.5")};
  return texts;
}

// Every line edit of each dialog is a ruled field, which the cases must try
// and which carries the rule, or is named free: a new field outside the
// rule, or a field the table forgot, fails here. A number field's rule must
// be a number's: one that takes a sign, an exponent, a full-width or
// another script's digit, or a character just below '0', fails here too.
inline void ExpectEveryFieldAccountedFor(const std::vector<DialogFields>& dialogs,
                                         const std::vector<FieldCase>& cases) {
  std::vector<std::pair<std::string, QString>> tried;  // the dialog's class, the field
  for (const FieldCase& c : cases) {
    const std::unique_ptr<QDialog> dialog(c.open());
    const QDialog& opened = *dialog;
    tried.emplace_back(typeid(opened).name(), QString::fromLatin1(c.name));
  }
  for (const DialogFields& d : dialogs) {
    SCOPED_TRACE(d.what);
    std::unique_ptr<QDialog> dialog(d.open());
    dialog->show();
    const QDialog& opened = *dialog;
    std::vector<QString> found;
    const auto named = [](const std::vector<QString>& names, const QString& name) {
      return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
      const QString name = field->objectName();
      found.push_back(name);
      const bool number = named(d.numbers, name);
      const bool ruled = number || named(d.texts, name);
      EXPECT_TRUE(ruled || named(d.free, name))
          << "the field \"" << name.toStdString() << "\" is neither under the rule nor named free";
      if (!ruled) continue;
      const QValidator* rule = field->validator();
      EXPECT_NE(nullptr, rule) << "the field \"" << name.toStdString() << "\" keeps no rule";
      const std::pair<std::string, QString> tries(typeid(opened).name(), name);
      EXPECT_NE(tried.end(), std::find(tried.begin(), tried.end(), tries))
          << "no case tries the field \"" << name.toStdString() << "\"";
      if (!number || rule == nullptr) continue;
      for (QString text : NoNumbers()) {
        int at = static_cast<int>(text.size());
        EXPECT_EQ(QValidator::Invalid, rule->validate(text, at))
            << "the number field \"" << name.toStdString() << "\" takes \"" << text.toStdString() << "\"";
      }
      QString digit = QStringLiteral("1");
      int at = 1;
      EXPECT_NE(QValidator::Invalid, rule->validate(digit, at))
          << "the number field \"" << name.toStdString() << "\" refuses a digit";
    }
    for (const auto* names : {&d.numbers, &d.texts})
      for (const QString& name : *names)
        EXPECT_NE(found.end(), std::find(found.begin(), found.end(), name))
            << "no field \"" << name.toStdString() << "\"";
    dialog->reject();
  }
}

}  // namespace widgets::testing
