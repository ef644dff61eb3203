// mkreflasherart: draws the updater's pictures (the group pictures, the
// password picture and the program icons) as PNG files into a folder.
//
//   mkreflasherart FOLDER
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

#include "platform/tool_options.h"

namespace {

// A new QImage holds undefined pixels, so it is filled before painting; what a picture does not
// cover stays transparent.
QImage Canvas(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

// The trident of the USB logo on a light disc.
QImage UsbPicture() {
  QImage image = Canvas(32, 32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x3A, 0x6E, 0xA5), 1));
  p.setBrush(QColor(0xE8, 0xF0, 0xFA));
  // The half coordinates let the one-pixel pen, which is centred on the outline, cover whole
  // pixels at the disc's outermost points.
  p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
  QPen line(QColor(0x1F, 0x3F, 0x6A), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(line);
  p.drawLine(QPointF(16, 6), QPointF(16, 25));
  // Both side branches start on the stem at x 16, at different heights: 20 for the left one and 18
  // for the right.
  p.drawPolyline(QPolygonF({QPointF(16, 20), QPointF(9, 15), QPointF(9, 12)}));
  p.drawPolyline(QPolygonF({QPointF(16, 18), QPointF(23, 13), QPointF(23, 10)}));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1F, 0x3F, 0x6A));
  // The arrowhead, dot, square and foot come after the lines so that they cover the line ends; the
  // stem's top at y 6, for one, lies under the triangle that spans y 3 to 8.
  p.drawPolygon(QPolygonF({QPointF(16, 3), QPointF(12.5, 8), QPointF(19.5, 8)}));
  p.drawEllipse(QPointF(9, 11), 2.2, 2.2);
  p.drawRect(QRectF(21, 7.5, 4, 4));
  p.drawEllipse(QPointF(16, 26), 3, 3);
  return image;
}

// A padlock with a key in front of it.
QImage PasswordPicture() {
  QImage image = Canvas(40, 48);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x70, 0x78, 0x84), 4));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 180 * 16
  // draws the upper half. The ellipse's middle is at y 4 + 24 / 2 = 16, where the two straight
  // legs take over at x 9 and 29.
  p.drawArc(QRectF(9, 4, 20, 24), 0, 180 * 16);
  p.drawLine(QPointF(9, 16), QPointF(9, 22));
  p.drawLine(QPointF(29, 16), QPointF(29, 22));
  QLinearGradient body(0, 20, 0, 44);
  body.setColorAt(0, QColor(0xF6, 0xD3, 0x65));
  body.setColorAt(1, QColor(0xC8, 0x92, 0x1E));
  p.setPen(QPen(QColor(0x8A, 0x62, 0x10), 1));
  p.setBrush(body);
  // Drawn after the shackle, whose legs reach down to y 22, so the body's top edge at 20.5 hides
  // their ends.
  p.drawRoundedRect(QRectF(4.5, 20.5, 29, 23), 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x4A, 0x34, 0x08));
  // The circle and the bar below it make a keyhole, both centred on x 19, the middle of the body
  // (4.5 + 29 / 2).
  p.drawEllipse(QPointF(19, 29), 3, 3);
  p.drawRect(QRectF(17.8, 30, 2.4, 7));
  return image;
}

// A nine-pin serial connector seen from the front.
QImage ComPicture() {
  QImage image = Canvas(32, 24);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shell;
  shell.moveTo(2, 5);
  shell.lineTo(30, 5);
  shell.lineTo(26, 19);
  shell.lineTo(6, 19);
  // Closing the path also strokes the left side and joins its corner; the shell is 28 wide at the
  // top and 20 at the bottom.
  shell.closeSubpath();
  p.setPen(QPen(QColor(0x50, 0x58, 0x64), 1.5));
  p.setBrush(QColor(0xC4, 0xCA, 0xD2));
  p.drawPath(shell);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x30, 0x34, 0x3A));
  // Five pins at x 8 to 24 and four at 10 to 22: the lower row is shifted by half a step, so both
  // rows are centred on x 16.
  for (int i = 0; i < 5; ++i) p.drawEllipse(QPointF(8 + i * 4, 9.5), 1.3, 1.3);
  for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(10 + i * 4, 14.5), 1.3, 1.3);
  return image;
}

// A PC and an operator panel joined by a cable.
QImage ModePicture() {
  QImage image = Canvas(48, 40);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x40, 0x48, 0x54), 1));
  p.setBrush(QColor(0xDA, 0xDE, 0xE4));
  p.drawRoundedRect(QRectF(1.5, 4.5, 20, 15), 1.5, 1.5);
  p.setBrush(QColor(0x2E, 0x7C, 0xC4));
  p.drawRect(QRectF(4, 7, 15, 10));
  p.setBrush(QColor(0xDA, 0xDE, 0xE4));
  p.drawRect(QRectF(8.5, 19.5, 6, 3));
  p.drawRoundedRect(QRectF(4.5, 22.5, 14, 3), 1, 1);
  p.setBrush(QColor(0x38, 0x40, 0x4C));
  p.drawRoundedRect(QRectF(24.5, 14.5, 22, 18), 2, 2);
  p.setBrush(QColor(0x3C, 0xB0, 0x8C));
  p.drawRect(QRectF(27, 17, 13, 12));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xE0, 0xE0, 0xE0));
  // The dots at y 19, 23 and 27 sit in the strip between the screen's right edge at x 40 and the
  // case's edge at 46.5.
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(43, 19 + i * 4), 1.2, 1.2);
  p.setPen(QPen(QColor(0xE0, 0x8A, 0x1C), 1.6, Qt::SolidLine, Qt::RoundCap));
  // drawPath fills an open path as well, so without this the cable's curve would be filled with
  // the grey of the dots.
  p.setBrush(Qt::NoBrush);
  QPainterPath cable;
  cable.moveTo(12, 26);
  // The cable runs from just under the PC's foot to the lower edge of the panel; the control
  // points at y 37 make it sag between them.
  cable.cubicTo(12, 37, 30, 37, 32, 33);
  p.drawPath(cable);
  return image;
}

// The program icon: a chip with an arrow going into it.
QImage IconPicture(int size) {
  QImage image = Canvas(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The shapes below are given on a 32 by 32 grid; for size 16 the factor 0.5 halves coordinates
  // and pen widths alike.
  p.scale(size / 32.0, size / 32.0);
  p.setPen(QPen(QColor(0x9A, 0xA2, 0xAE), 1.5));
  for (int i = 0; i < 4; ++i) {
    // One offset serves all four sides: 9, 13.7, 18.4 and 23.1.
    const double at = 9 + i * 4.7;
    p.drawLine(QPointF(at, 3), QPointF(at, 7));
    p.drawLine(QPointF(at, 25), QPointF(at, 29));
    p.drawLine(QPointF(3, at), QPointF(7, at));
    p.drawLine(QPointF(25, at), QPointF(29, at));
  }
  QLinearGradient chip(0, 7, 0, 25);
  chip.setColorAt(0, QColor(0x3A, 0x44, 0x52));
  chip.setColorAt(1, QColor(0x1A, 0x20, 0x28));
  p.setPen(QPen(QColor(0x10, 0x14, 0x18), 1));
  p.setBrush(chip);
  // The chip spans 6.5 to 25.5 and is painted over the inner ends of the leads, which reach to 7
  // and start at 25.
  p.drawRoundedRect(QRectF(6.5, 6.5, 19, 19), 2, 2);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x4C, 0xC2, 0x5A));
  p.drawPolygon(QPolygonF({QPointF(16, 24), QPointF(9.5, 16.5), QPointF(13.5, 16.5), QPointF(13.5, 9),
                           QPointF(18.5, 9), QPointF(18.5, 16.5), QPointF(22.5, 16.5)}));
  return image;
}

}  // namespace

namespace {
constexpr char kUsage[] = "usage: mkreflasherart FOLDER\n";
}  // namespace

int main(int argc, char** argv) {
  // A negative status means that the arguments asked for nothing special and the program goes on.
  if (const int status = platform::AnswerHelpOrUnknownOption("mkreflasherart", kUsage, argc, argv); status >= 0)
    return status;
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Qt chooses its platform plugin while the application object is built, so this has to be set
  // before; it lets the tool run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // The id ends up in the file name: 133 is saved as art_133.png in the folder.
  const struct {
    int id;
    QImage image;
  } pictures[] = {{133, UsbPicture()},  {135, PasswordPicture()}, {152, ComPicture()},
                  {185, ModePicture()}, {190, IconPicture(32)},   {191, IconPicture(16)}};
  for (const auto& picture : pictures) {
    const QString path = QStringLiteral("%1/art_%2.png").arg(folder).arg(picture.id);
    // The first picture that cannot be saved ends the run with status 1, distinct from 2 for wrong
    // usage; those already written stay.
    if (!picture.image.save(path, "PNG")) {
      fprintf(stderr, "mkreflasherart: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
