// The modeless progress window (template 131): a bar and a Cancel button that
// the operation polls. Cancel and the close box only raise the cancel flag;
// the caller ends its work and closes the window.
#pragma once
#include "widgets/dialog.h"
#include <QTimer>
#include <atomic>
#include <cstdint>

#include "vistell/shell/progress.h"

class QProgressBar;
class QPushButton;

class CProgressDialog : public widgets::Dialog {
  Q_OBJECT
 public:
  explicit CProgressDialog(QWidget* parent = nullptr);
  // Builds the window's controls; 1 on success.
  int CreateModeless(int templateId, QWidget* parent);
  // Range 0..total, position done, drawn at once.
  void SetProgress(uint32_t total, uint32_t done);
  // Follows a state driven elsewhere: its figures reach the bar and Cancel
  // reaches its flag. Not owned; null stops watching.
  void Watch(ProgressState* state);
  int CancelFlag() const { return cancel_.load(); }

 protected:
  // Cancel, the close box, Escape and the window destroyed raise the flag.
  void Cancel() override { OnCancel(); }

 private:
  void OnCancel();
  void Poll();

  std::atomic<int> cancel_{0};
  QProgressBar* bar_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  ProgressState* watched_ = nullptr;
  QTimer pollTimer_;
};
