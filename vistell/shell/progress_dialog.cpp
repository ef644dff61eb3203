/*
 * Shows the progress of a long operation and passes on the user's wish to cancel. Figures come
 * either from direct SetProgress calls or from a watched ProgressState that a timer reads on the
 * GUI thread. CreateModeless must run first, as without a bar the figures are dropped.
 */
#include "vistell/shell/progress_dialog.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "vistell/shell/qt_text.h"

namespace {
constexpr int kPollMs = 50;
// QProgressBar keeps int figures; larger totals are scaled down together.
void ToBarRange(uint32_t total, uint32_t done, int& max, int& pos) {
  // Done is capped at the total. A total of 4,000,000,000 with 1,000,000,000 done is halved once,
  // to 2,000,000,000 and 500,000,000, which keeps the ratio.
  uint64_t t = total, d = done > total ? total : done;
  while (t > 0x7FFFFFFF) t >>= 1, d >>= 1;
  // A range of 0..0 would show Qt's busy animation; the bar stays empty instead.
  max = t == 0 ? 1 : static_cast<int>(t);
  pos = static_cast<int>(d);
}
}  // namespace

CProgressDialog::CProgressDialog(QWidget* parent) : widgets::Dialog(parent) {
  connect(&pollTimer_, &QTimer::timeout, this, &CProgressDialog::Poll);
}

int CProgressDialog::CreateModeless(int templateId, QWidget* parent) {
  // A second call keeps the controls already built and ignores its arguments.
  if (bar_ != nullptr) return 1;
  // setParent without flags would reset them and embed the dialog in its parent.
  if (parent != nullptr && parent != parentWidget()) setParent(parent, windowFlags() | Qt::Dialog);
  SetControlId(this, templateId);
  setModal(false);
  setWindowTitle(DialogTitle(templateId));
  setFont(TemplateFont("新細明體", 10));
  bar_ = new QProgressBar(this);
  SetControlId(bar_, 1003);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  cancelButton_ = new QPushButton(DialogText(templateId, "2"), this);
  SetControlId(cancelButton_, 2);
  connect(cancelButton_, &QPushButton::clicked, this, &CProgressDialog::OnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bar_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancelButton_);
  buttons->addStretch();
  layout->addLayout(buttons);
  resize(280, 90);
  return 1;
}

void CProgressDialog::SetProgress(uint32_t total, uint32_t done) {
  if (bar_ == nullptr) return;
  int max, pos;
  ToBarRange(total, done, max, pos);
  bar_->setRange(0, max);
  bar_->setValue(pos);
  // Paints now, so the bar moves even while the caller keeps the event loop waiting.
  bar_->repaint();
}

// The state must outlive the watching, since the timer reads it until Watch(nullptr).
void CProgressDialog::Watch(ProgressState* state) {
  watched_ = state;
  if (state == nullptr) {
    pollTimer_.stop();
    return;
  }
  // A cancel made before the watching began still reaches the state.
  if (cancel_.load()) state->Cancel();
  Poll();
  pollTimer_.start(kPollMs);
}

void CProgressDialog::Poll() {
  if (watched_ != nullptr) SetProgress(watched_->Total(), watched_->Done());
}

void CProgressDialog::OnCancel() {
  cancel_.store(1);
  if (watched_ != nullptr) watched_->Cancel();
}

