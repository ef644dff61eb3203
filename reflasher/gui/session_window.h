// The window of one update session (template 157): a progress bar from 0% to
// 100% and a Stop button. It is the session's host: it shows the session's
// progress, messages and password dialog and keeps the program's windows
// drawn while the session works on the user-interface thread. An information
// session runs without showing it.
#pragma once

#include <QDialog>
#include <cstdint>

#include "reflasher/update_session.h"

class QProgressBar;
class QPushButton;

class CSessionWindow : public QDialog, public UpdateSessionHost {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 157;
  explicit CSessionWindow(QWidget* parent = nullptr);
  ~CSessionWindow() override;

  // Runs the session to its end; its result (IDOK or IDCANCEL).
  int Run(CUpdateSessionDlg& session);
  // The user pressed Stop (or closed the window) during the last Run.
  bool StopPressed() const { return stopPressed_; }

  void SetProgress(int percent) override;
  int ShowMessage(const std::string& text, const std::string& caption, unsigned type) override;
  bool AskPassword(std::string& text, const std::function<void()>& whileOpen) override;
  void SetWaitCursor(bool on) override;
  void HideWindow() override;
  void ProcessEvents() override;

 protected:
  // Rejecting the window (its window destroyed by another program) is its
  // Stop, as closing it is; Escape does nothing.
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Stop();

  QProgressBar* bar_ = nullptr;
  QPushButton* stop_ = nullptr;
  CUpdateSessionDlg* session_ = nullptr;
  bool waitCursor_ = false;
  bool stopPressed_ = false;
};
