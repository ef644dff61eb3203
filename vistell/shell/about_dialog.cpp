/*
 * Paints one picture in code and shows it in two fixed-size windows, the splash and the About
 * dialog. The picture is painted on the first request and shared after that; painting its text
 * needs the Qt application object, so that must exist first. At most one splash window lives at a
 * time, held by a file-wide pointer that ShowSplash fills and HideSplash clears.
 */
#include "vistell/shell/about_dialog.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

#include "vistell/shell/file_version.h"
#include "vistell/shell/qt_text.h"

namespace {

constexpr int kBitmapWidth = 432;
constexpr int kBitmapHeight = 300;
constexpr int kFadeMs = 1000;

CSplashWnd* g_Splash = nullptr;

QImage DrawBitmap() {
  QImage image(kBitmapWidth, kBitmapHeight, QImage::Format_RGB888);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kBitmapHeight);
  sky.setColorAt(0, QColor(0x12, 0x2B, 0x4A));
  sky.setColorAt(1, QColor(0x06, 0x10, 0x1E));
  // A new QImage holds uninitialised pixels, so this fill has to cover all of it before anything
  // else is drawn.
  p.fillRect(image.rect(), sky);
  // An operator panel: a bezel, a screen with a curve, four keys.
  QRect bezel(40, 60, 150, 110);
  p.setPen(QPen(QColor(0x9A, 0xA8, 0xB8), 2));
  p.setBrush(QColor(0x2E, 0x38, 0x44));
  p.drawRoundedRect(bezel, 8, 8);
  QRect screen = bezel.adjusted(12, 10, -12, -26);
  p.setBrush(QColor(0x1C, 0x7C, 0x9C));
  p.setPen(Qt::NoPen);
  p.drawRect(screen);
  p.setPen(QPen(QColor(0xF0, 0xD0, 0x40), 2));
  QPolygon curve;
  // Offsets alternate between 8 below and 12 above the middle, while x / 10 lifts the zigzag to
  // the right: x = 0 gives +8, x = 6 gives -12, x = 126 gives -24.
  for (int x = 0; x <= screen.width(); x += 6)
    curve << QPoint(screen.left() + x, screen.center().y() + ((x / 6) % 2 ? -12 : 8) - x / 10);
  p.drawPolyline(curve);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 4; ++i) {
    p.setBrush(i == 0 ? QColor(0x40, 0xC0, 0x60) : QColor(0xC8, 0xC8, 0xC8));
    p.drawEllipse(QPoint(bezel.left() + 30 + i * 30, bezel.bottom() - 12), 5, 5);
  }
  QFont title("DejaVu Sans", 34, QFont::Bold);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(205, 70, 220, 60), Qt::AlignLeft | Qt::AlignVCenter, "Vistell");
  QFont sub("DejaVu Sans", 11);
  p.setFont(sub);
  p.setPen(QColor(0xB8, 0xC8, 0xDC));
  p.drawText(QRect(208, 128, 220, 24), Qt::AlignLeft | Qt::AlignVCenter, "HMI remote viewer");
  p.setPen(QPen(QColor(0x3A, 0x6E, 0xA5), 1));
  p.drawLine(20, 225, kBitmapWidth - 20, 225);
  return image;
}

void CenterOver(QWidget* window, QWidget* owner) {
  QRect area;
  // The owner's own window: a child widget's geometry is in its parent's
  // coordinates, not the screen's.
  if (owner != nullptr)
    area = owner->window()->frameGeometry();
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  // On a 1920 x 1080 area at the origin, (959, 539) less (215, 149) puts the window at (744, 390).
  // With neither owner nor screen the area stays invalid and the window is not moved.
  if (area.isValid()) window->move(area.center() - window->rect().center());
}

}  // namespace

const QImage& AboutBitmap() {
  static const QImage image = DrawBitmap();
  return image;
}

CAboutDialog::CAboutDialog(QWidget* parent) : widgets::Dialog(parent) {
  setObjectName("100");
  setWindowTitle(DialogTitle(100));
  setFont(TemplateFont("新細明體", 10));
  setFixedSize(AboutBitmap().size());
}

QString CAboutDialog::VersionLine() {
  // The two-argument arg() fills both places in one pass, so a percent sign in the first text is
  // not taken for a place marker.
  return QStringLiteral("Version : %1, build %2")
      .arg(QString::fromStdString(g_FileVersion.GetVersionText()),
           QString::fromStdString(g_FileVersion.GetFileVersionText()));
}

void CAboutDialog::showEvent(QShowEvent* event) {
  // QDialog may position the dialog itself here, so the centring has to follow.
  QDialog::showEvent(event);
  CenterOver(this, parentWidget());
}

void CAboutDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().button());
  p.drawImage(0, 0, AboutBitmap());
  // The version is drawn here, not into the shared picture, so the splash does not carry it.
  p.setPen(Qt::white);
  // The rectangle reaches past the bitmap's right edge; the window clips it.
  p.drawText(QRect(QPoint(200, 240), QPoint(500, 340)), Qt::AlignLeft | Qt::AlignTop, VersionLine());
}

CSplashWnd::CSplashWnd() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName("139");
  // HideSplash deletes the window; if closing did too, g_Splash would dangle.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFixedSize(AboutBitmap().size());
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().button());
  p.drawImage(0, 0, AboutBitmap());
}

void ShowSplash() {
  if (g_Splash != nullptr) return;
  g_Splash = new CSplashWnd;
  CenterOver(g_Splash, nullptr);
  // Transparent before show(), so the window doesn't flash up opaque ahead of the fade.
  g_Splash->setWindowOpacity(0.0);
  g_Splash->show();
  // As a child of the splash, the animation goes with it when HideSplash comes mid-fade.
  auto* fade = new QPropertyAnimation(g_Splash, "windowOpacity", g_Splash);
  fade->setDuration(kFadeMs);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void HideSplash() {
  delete g_Splash;
  g_Splash = nullptr;
}

CSplashWnd* CurrentSplash() { return g_Splash; }
