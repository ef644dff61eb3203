// The updater's skinned dialog: no frame of its own, a white client area with
// a thin light-blue frame, a gradient caption strip with a title and a close
// glyph "X", dragged by its caption. CPasswordDlg is the dialog that wears it.
#pragma once

#include "widgets/dialog.h"
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <string>

class CHoverButton;
class CHexEdit;

class CSkinDialog : public widgets::Dialog {
  Q_OBJECT
 public:
  static constexpr int kStripId = 8200;
  static constexpr int kCloseId = 8201;
  static constexpr int kTitleId = 8202;

  explicit CSkinDialog(QWidget* parent = nullptr);
  void SetTitle(const QString& title) { title_ = title; }
  void SetCaptionColor(uint32_t colorRef) { captionColor_ = colorRef; }
  QRect CaptionRect() const { return captionRect_; }

 protected:
  // Builds the strip, the title and the glyph over the client area's width.
  void SkinnedStart();
  virtual void OnCloseButton() { reject(); }

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CHoverButton* strip_ = nullptr;
  CHoverButton* titleLabel_ = nullptr;
  CHoverButton* close_ = nullptr;
  QString title_;
  uint32_t captionColor_ = 0xBD8950;
  QRect captionRect_;
  uint32_t frameColor_ = 0xE5D3BD;
  int frameWidth_ = 1;
  bool dragging_ = false;
  QPoint dragOffset_;
};

class CPasswordDlg : public CSkinDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 130;
  explicit CPasswordDlg(QWidget* parent = nullptr);
  // The entered text, at most 8 hexadecimal digits; read after OK.
  const std::string& Password() const { return password_; }
  void accept() override;

 private:
  void OnTextChanged();

  CHexEdit* edit_ = nullptr;
  std::string password_;
};
