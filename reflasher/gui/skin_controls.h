// The updater's own controls: CHoverButton, a static text that paints itself
// plain, as a link that lights up under the pointer, or as a framed gradient;
// CHexEdit, an edit that takes up to eight hexadecimal digits; and
// CFixedHeaderListCtrl, a report list whose columns cannot be resized.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <cstdint>

class CHoverButton : public QLabel {
  Q_OBJECT
 public:
  enum Style { kPlain = 1, kLink = 2, kGradient = 4 };

  explicit CHoverButton(QWidget* parent = nullptr);

  // Set before Create or Subclass.
  void SetStyle(int style) { style_ = style; }
  void SetHoverColor(uint32_t colorRef) { hoverColor_ = colorRef; }
  void SetGradientColors(uint32_t first, uint32_t second);
  void SetFrame(uint32_t colorRef, bool framed);
  void SetKeepStyle(bool keep) { keepStyle_ = keep; }
  void SetTextColor(uint32_t colorRef);
  // Size in tenths of a point; applied at once.
  void SetPointFont(int tenths, const char* face);

  // Makes the control a child of parent at rect (pixels) with text; the
  // subclassing rule then decides whether it reports clicks.
  void Create(const QString& text, const QRect& rect, QWidget* parent, int id);
  // Takes over a control the dialog already made: the settings made since
  // take effect, as the subclassing rule says.
  void Subclass() { ApplySubclassRule(); }
  // Adds the notify style: clicks are reported.
  void SetNotify(bool notify);
  bool Notifies() const { return notify_; }
  bool Hovered() const { return hovered_; }

 signals:
  void clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ApplySubclassRule();
  void OnHover();

  bool keepStyle_ = false;
  int style_ = kPlain;
  uint32_t textColor_ = 0x000000;
  bool tracking_ = false;
  bool hovered_ = false;
  bool notify_ = false;
  uint32_t hoverColor_ = 0xEDE1C5;
  uint32_t firstColor_ = 0xD6D6D6;
  uint32_t secondColor_ = 0xFFFFFF;
  bool vertical_ = true;
  bool framed_ = true;
  uint32_t frameColor_ = 0xF5EADD;
  QTimer hoverTimer_;
};

class CHexEdit : public QLineEdit {
  Q_OBJECT
 public:
  static constexpr int kLimit = 8;
  explicit CHexEdit(QWidget* parent = nullptr);
};

class CFixedHeaderListCtrl : public QTableWidget {
  Q_OBJECT
 public:
  explicit CFixedHeaderListCtrl(QWidget* parent = nullptr);
  // Adds a left-aligned column of the width (pixels).
  void InsertColumn(int index, const QString& title, int width);
  // Appends a row of texts.
  void AddRow(const QStringList& texts);
};
