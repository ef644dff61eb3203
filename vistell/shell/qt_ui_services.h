// Message boxes and beeps of the core shown as Qt widgets. A call from a
// worker thread waits while the GUI thread shows the box; while the GUI
// thread joins a worker (JoinGuard), such a call gives up with IDCANCEL
// instead, so a worker asking for a box can never hold up its own join.
#pragma once
#include "platform/ui_services.h"

class QtUiServices : public platform::UiServices {
 public:
  int MessageBox(const std::u16string& text, const std::u16string& caption, unsigned type) override;
  void Beep(unsigned type) override;

  // With nobody to see the screen (an off-screen platform), a box writes its
  // caption and text to standard error and takes its default answer at once,
  // instead of waiting for a click that never comes.
  static void SetUnattended(bool unattended);
  // Off screen a box that still waits for its answer (a test control gives
  // it) writes its caption and text to standard error too, where whoever
  // started the program reads what the window says.
  static void SetEchoed(bool echoed);

  // Held by the GUI thread around joining a worker thread.
  class JoinGuard {
   public:
    JoinGuard();
    ~JoinGuard();
    JoinGuard(const JoinGuard&) = delete;
    JoinGuard& operator=(const JoinGuard&) = delete;
  };

 private:
  static int ShowOnGuiThread(const std::u16string& text, const std::u16string& caption, unsigned type);
};
