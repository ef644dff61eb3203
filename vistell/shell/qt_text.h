// Texts of the current language as Qt strings, and the look the dialogs share.
#pragma once
#include <QFont>
#include <QString>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "vistell/core/string_ids.h"

class QDialog;
class QTranslator;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

QString UiQText(char kind, const std::string& key);
// "D <dialog>.<control>" and "D <dialog>".
QString DialogText(int dialog, const std::string& control);
QString DialogTitle(int dialog);
// The dialog font of a template: its face (with CJK fallbacks) at its size.
QFont TemplateFont(const char* face, int pointSize);
// Panel texts (the thread's ANSI code page) to and from Qt.
QString AnsiToQString(const PanelText& text);
PanelText QStringToAnsi(const QString& text);
std::u16string ToU16(const QString& text);
QString FromU16(const std::u16string& text);
// Sets the widget's objectName to the control id.
void SetControlId(QWidget* widget, int id);

// The parts every dialog of a template shares: its id, title and font; the
// OK (1, default) and Cancel (2) buttons wired to accept and reject; labels
// without an id, named for the language files.
void SetUpDialog(QDialog* dialog, int templateId, const char* face, int pointSize);
struct OkCancel {
  QPushButton* ok;
  QPushButton* cancel;
};
OkCancel MakeOkCancel(QDialog* dialog, int templateId);
QLabel* MakeNamedLabel(QWidget* parent, int templateId, const char* name);
// A refused field: the warning box with string textId, then the field focused
// with its text selected for typing over.
void WarnAndFocus(StringId textId, QLineEdit* field);

// Loads Qt's own translation (the Yes, No, OK and Cancel of its dialogs) of
// the current language into the translator; false when Qt has none.
bool LoadQtTranslation(QTranslator& translator);

// A path (the system's bytes) as a field shows it, and the path a field's text
// names (none when the locale cannot write it): never via the code page.
QString PathToQString(const std::string& path);
std::optional<std::string> QStringToPath(const QString& text);
// The path a Qt file chooser gave: Qt names a file by its bytes read as
// UTF-8, whatever the locale, so these are the bytes it chose. A name that
// is not UTF-8 comes back damaged and names no file.
std::string ChosenPath(const QString& chosen);
