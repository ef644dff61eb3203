// The program's own presentation: the splash window shown during start-up,
// the About box, and their picture (bitmap 138), which always comes from the
// program itself whatever the language.
#pragma once
#include "widgets/dialog.h"
#include <QImage>
#include <QWidget>

// The 432 x 300 picture of the splash window and the About box.
const QImage& AboutBitmap();

class CAboutDialog : public widgets::Dialog {
  Q_OBJECT
 public:
  explicit CAboutDialog(QWidget* parent = nullptr);
  // "Version : <version>, build <file version>".
  static QString VersionLine();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

class CSplashWnd : public QWidget {
  Q_OBJECT
 public:
  CSplashWnd();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Makes the splash window and fades it in over a second.
void ShowSplash();
// Destroys the splash window when there is one.
void HideSplash();
CSplashWnd* CurrentSplash();
