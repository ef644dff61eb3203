/*
 * Looks up texts of the current language, converts strings between Qt, panel text and path bytes,
 * and builds the pieces that dialogs share. Panel text and shown paths both pass through UTF-16,
 * but only panel text goes through the ANSI code page. Widgets carry their control id or name as
 * objectName, and the same id or name forms the key of their text.
 */
#include "vistell/shell/qt_text.h"

#include <QFile>

#include <QLibraryInfo>
#include <QTranslator>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/ui_services.h"
#include "platform/win_types.h"
#include "vistell/core/message_box.h"
#include "vistell/shell/language.h"

QString UiQText(char kind, const std::string& key) { return QString::fromStdString(UiText(kind, key)); }

QString DialogText(int dialog, const std::string& control) {
  // Dialog 131 and control "1" give the key "131.1".
  return UiQText('D', std::to_string(dialog) + "." + control);
}

QString DialogTitle(int dialog) { return UiQText('D', std::to_string(dialog)); }

QFont TemplateFont(const char* face, int pointSize) {
  QFont font;
  // Qt tries the families in order, so the later ones serve characters that the template's face
  // lacks.
  font.setFamilies({QString::fromUtf8(face), QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("DejaVu Sans")});
  font.setPointSize(pointSize);
  return font;
}

std::u16string ToU16(const QString& text) {
  // QString holds UTF-16, so the units are copied as they are. The explicit length keeps embedded
  // nulls, and a character outside the basic plane counts as two units.
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

QString FromU16(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString AnsiToQString(const PanelText& text) { return FromU16(AnsiToWide(text)); }

PanelText QStringToAnsi(const QString& text) { return WideToAnsi(ToU16(text)); }

void SetControlId(QWidget* widget, int id) { widget->setObjectName(QString::number(id)); }

void SetUpDialog(QDialog* dialog, int templateId, const char* face, int pointSize) {
  SetControlId(dialog, templateId);
  dialog->setWindowTitle(DialogTitle(templateId));
  dialog->setFont(TemplateFont(face, pointSize));
}

OkCancel MakeOkCancel(QDialog* dialog, int templateId) {
  // The dialog is the parent of both buttons and deletes them; the returned pointers are for
  // layout and wiring, not for ownership.
  auto* ok = new QPushButton(DialogText(templateId, "1"), dialog);
  SetControlId(ok, 1);
  ok->setDefault(true);
  auto* cancel = new QPushButton(DialogText(templateId, "2"), dialog);
  SetControlId(cancel, 2);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return {ok, cancel};
}

QLabel* MakeNamedLabel(QWidget* parent, int templateId, const char* name) {
  auto* label = new QLabel(DialogText(templateId, name), parent);
  label->setObjectName(name);
  return label;
}

void WarnAndFocus(StringId textId, QLineEdit* field) {
  // The box comes first because it takes the focus while open; the field gets it back once the box
  // is answered.
  platform::Ui().MessageBox(LoadStringById(textId), LoadStringById(StringId::kWarningCaption), MB_OK | MB_ICONWARNING);
  field->setFocus();
  field->selectAll();
}

bool LoadQtTranslation(QTranslator& translator) {
  // Indexed by the current language's number, so the order here must follow that numbering: index
  // 0 loads qtbase_zh_TW. An index outside the table returns false before the table is read.
  static const char* const kQtLocales[kLanguageCount] = {"zh_TW", "en", "zh_CN", "tr"};
  const int index = g_LanguageResources.currentIndex;
  if (index < 0 || index >= kLanguageCount) return false;
  return translator.load(QStringLiteral("qtbase_") + kQtLocales[index],
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString PathToQString(const std::string& path) { return FromU16(platform::ShownPath(path)); }

std::optional<std::string> QStringToPath(const QString& text) { return platform::PathOfShown(ToU16(text)); }

std::string ChosenPath(const QString& chosen) { return QFile::encodeName(chosen).toStdString(); }
