/*
 * Paints and drives the updater's own controls. CHoverButton's look and click reporting both
 * follow from its style: ApplySubclassRule decides whether the mouse reaches it, enterEvent starts
 * a short timer, OnHover lights it, and leaveEvent undoes the hover. The gradient and frame
 * setters only store values, so they belong before the control is shown, whereas text colour and
 * font act at once. The hex edit and the list get their input rules from settings made in their
 * constructors.
 */
#include "reflasher/gui/skin_controls.h"

#include <QEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

#include "reflasher/gui/dialog_look.h"
#include "widgets/whole_field.h"

namespace {
constexpr int kHoverMs = 10;
}

CHoverButton::CHoverButton(QWidget* parent) : QLabel(parent) {
  hoverTimer_.setSingleShot(true);
  hoverTimer_.setInterval(kHoverMs);
  connect(&hoverTimer_, &QTimer::timeout, this, &CHoverButton::OnHover);
  ApplySubclassRule();
}

void CHoverButton::SetGradientColors(uint32_t first, uint32_t second) {
  firstColor_ = first;
  secondColor_ = second;
}

void CHoverButton::SetFrame(uint32_t colorRef, bool framed) {
  frameColor_ = colorRef;
  framed_ = framed;
}

void CHoverButton::SetTextColor(uint32_t colorRef) {
  textColor_ = colorRef;
  QPalette look = palette();
  look.setColor(QPalette::WindowText, FromColorRef(colorRef));
  setPalette(look);
}

void CHoverButton::SetPointFont(int tenths, const char* face) {
  QFont font{QString::fromLatin1(face)};
  font.setPointSizeF(tenths / 10.0);
  setFont(font);
}

// setParent hides the widget and geometry is relative to the parent, so the parent comes first and
// show last.
void CHoverButton::Create(const QString& text, const QRect& rect, QWidget* parent, int id) {
  setParent(parent);
  setText(text);
  setGeometry(rect);
  SetControlId(this, id);
  ApplySubclassRule();
  show();
}

// A static control reports clicks only with the notify style; one without it
// lets the pointer through to the dialog below, as the caption drag needs.
void CHoverButton::ApplySubclassRule() {
  // Without keepStyle_ the style overrides any earlier SetNotify: a link gets true, plain and
  // gradient get false.
  if (!keepStyle_) notify_ = style_ == kLink;
  SetNotify(notify_);
  SetTextColor(textColor_);
}

void CHoverButton::SetNotify(bool notify) {
  notify_ = notify;
  setAttribute(Qt::WA_TransparentForMouseEvents, !notify);
  setMouseTracking(notify);
}

void CHoverButton::enterEvent(QEnterEvent* event) {
  if (!tracking_) {
    tracking_ = true;
    hoverTimer_.start();
  }
  QLabel::enterEvent(event);
}

void CHoverButton::OnHover() {
  if (hovered_) return;
  hovered_ = true;
  setCursor(Qt::PointingHandCursor);
  repaint();
}

void CHoverButton::leaveEvent(QEvent* event) {
  // Stopping the timer keeps a pointer that crosses in under 10 ms from lighting the control after
  // it has left.
  hoverTimer_.stop();
  tracking_ = false;
  hovered_ = false;
  unsetCursor();
  if (parentWidget() != nullptr) parentWidget()->update(geometry());
  update();
  QLabel::leaveEvent(event);
}

void CHoverButton::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Letting go outside the control abandons the click.
  if (notify_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void CHoverButton::paintEvent(QPaintEvent* event) {
  if (style_ == kGradient) {
    QPainter p(this);
    // The end point sets the direction: with vertical_ true and a height of 24 it is (0, 24), so
    // firstColor_ is at the top and secondColor_ at the bottom.
    QLinearGradient fill(0, 0, vertical_ ? 0 : width(), vertical_ ? height() : 0);
    fill.setColorAt(0, FromColorRef(firstColor_));
    fill.setColorAt(1, FromColorRef(secondColor_));
    p.fillRect(rect(), fill);
    if (framed_) {
      p.setPen(FromColorRef(frameColor_));
      p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    return;
  }
  if (style_ != kPlain && hovered_) {
    // This painter must be gone before QLabel::paintEvent opens its own on the same widget, which
    // is why it lives in the inner block.
    QPainter p(this);
    p.fillRect(rect(), FromColorRef(hoverColor_));
  }
  QLabel::paintEvent(event);
}

CHexEdit::CHexEdit(QWidget* parent) : QLineEdit(parent) {
  // Typed, pasted (the middle button, Ctrl+V, Shift+Insert) or dropped, the
  // text is taken whole or refused whole with the bell: a ninth digit cut
  // off unseen would send the panel another password.
  widgets::TakeWhole(this, kLimit, [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
  });
}

CFixedHeaderListCtrl::CFixedHeaderListCtrl(QWidget* parent) : QTableWidget(parent) {
  verticalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void CFixedHeaderListCtrl::InsertColumn(int index, const QString& title, int width) {
  insertColumn(index);
  setHorizontalHeaderItem(index, new QTableWidgetItem(title));
  setColumnWidth(index, width);
}

void CFixedHeaderListCtrl::AddRow(const QStringList& texts) {
  const int row = rowCount();
  insertRow(row);
  // Texts beyond the last column are dropped; when there are fewer, the remaining cells get no
  // item.
  for (int column = 0; column < texts.size() && column < columnCount(); ++column) {
    setItem(row, column, new QTableWidgetItem(texts[column]));
  }
}
