// What the updater's dialogs share: placing controls in dialog units of the
// dialog's font, Windows colour values, the pictures the program carries,
// and message boxes (through the platform's services, so tests record them).
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <cstdint>
#include <string>

#include "platform/ui_services.h"

class QWidget;

// Dialog units to pixels for a font, the way a dialog template is laid out:
// a horizontal unit is a quarter of the average character width, a vertical
// unit an eighth of the character height.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  int X(int units) const { return (units * baseX_ + 2) / 4; }
  int Y(int units) const { return (units * baseY_ + 4) / 8; }
  QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }
  // Places widget at x,y with size w,h in dialog units.
  void Place(QWidget* widget, int x, int y, int w, int h) const;

 private:
  int baseX_;
  int baseY_;
};

// The templates' font: "Arial" 9 pt, or what the system gives for it.
QFont TemplateFont9();
// A colour written 0x00BBGGRR.
QColor FromColorRef(uint32_t colorRef);
// One of the carried pictures (133, 135, 152, 185, 190, 191); null when absent.
QPixmap CarriedPicture(int id);
// Sets the control id as the widget's object name.
void SetControlId(QWidget* widget, int id);
// A message box through the platform's services.
int ShowMessage(const std::string& text, const std::string& caption, unsigned type);

// The Qt form of the platform's message boxes. The updater shows them only
// on its user-interface thread.
class ReflasherUi : public platform::UiServices {
 public:
  int MessageBox(const std::u16string& text, const std::u16string& caption, unsigned type) override;
  void Beep(unsigned type) override;
};
