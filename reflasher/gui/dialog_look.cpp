/*
 * Supplies what the dialogs need to look and speak alike: layout units turned into pixels from a
 * font's measurements, a font, colours, pictures linked into the program, and message boxes.
 * ShowMessage converts its text and passes it to whatever platform::Ui() returns. ReflasherUi is
 * an implementation of that interface: it shows a real box on a screen, and without one prints the
 * text and returns the default answer, so a caller is not left waiting.
 */
#include "reflasher/gui/dialog_look.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStringList>
#include <QFontMetrics>
#include <QWidget>
#include <cstdio>

#include "widgets/qt_message_box.h"

extern "C" {
// Each picture is a pair of symbols, its first byte and the place just past its last. The arrays
// have no declared size, so the length comes from subtracting the two.
extern const uint8_t reflasher_art_133[], reflasher_art_133_end[];
extern const uint8_t reflasher_art_135[], reflasher_art_135_end[];
extern const uint8_t reflasher_art_152[], reflasher_art_152_end[];
extern const uint8_t reflasher_art_185[], reflasher_art_185_end[];
extern const uint8_t reflasher_art_190[], reflasher_art_190_end[];
extern const uint8_t reflasher_art_191[], reflasher_art_191_end[];
}

// The horizontal base is the average width of the 52 letters, rounded to the nearest pixel: an
// advance of 338 gives 338 / 26 = 13, then (13 + 1) / 2 = 7 for an average of 6.5.
DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  baseX_ = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
  baseY_ = metrics.height();
}

void DialogUnits::Place(QWidget* widget, int x, int y, int w, int h) const { widget->setGeometry(Rect(x, y, w, h)); }

QFont TemplateFont9() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(9);
  return font;
}

// Red is the lowest byte: 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF. The top byte is
// ignored.
QColor FromColorRef(uint32_t colorRef) {
  return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

// An id without a picture gives a null pixmap. The PNG is decoded anew on each call.
QPixmap CarriedPicture(int id) {
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  switch (id) {
    case 133: begin = reflasher_art_133, end = reflasher_art_133_end; break;
    case 135: begin = reflasher_art_135, end = reflasher_art_135_end; break;
    case 152: begin = reflasher_art_152, end = reflasher_art_152_end; break;
    case 185: begin = reflasher_art_185, end = reflasher_art_185_end; break;
    case 190: begin = reflasher_art_190, end = reflasher_art_190_end; break;
    case 191: begin = reflasher_art_191, end = reflasher_art_191_end; break;
    default: return {};
  }
  QPixmap picture;
  picture.loadFromData(begin, static_cast<uint>(end - begin), "PNG");
  return picture;
}

// The id becomes the object name in decimal, so a widget given an id cannot carry another name as
// well.
void SetControlId(QWidget* widget, int id) { widget->setObjectName(QString::number(id)); }

// Both strings are read as UTF-8.
int ShowMessage(const std::string& text, const std::string& caption, unsigned type) {
  return platform::Ui().MessageBox(QString::fromStdString(text).toStdU16String(),
                                   QString::fromStdString(caption).toStdU16String(), type);
}

int ReflasherUi::MessageBox(const std::u16string& text, const std::u16string& caption, unsigned type) {
  // Off screen nobody sees a box nor answers it: as Vistell's, its text goes
  // to standard error, here in one line, and it takes its default answer.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
    // Empty lines are dropped and the rest joined by spaces: "A\n\nB" prints as "A B".
    const QString line = QString::fromStdU16String(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(' ');
    std::fprintf(stderr, "%s: %s\n", qPrintable(QString::fromStdU16String(caption)), qPrintable(line));
    return widgets::DefaultAnswer(type);
  }
  return widgets::ShowMessageBox(QString::fromStdU16String(text), QString::fromStdU16String(caption), type);
}

// The kind of beep asked for is ignored; there is one sound.
void ReflasherUi::Beep(unsigned) { QApplication::beep(); }
