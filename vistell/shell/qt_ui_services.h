// Message boxes and beeps of the core shown as Qt widgets. A call from a
// worker thread waits while the GUI thread shows the box, so a worker must
// not ask for a box while the GUI thread may be joining it.
#pragma once
#include "platform/ui_services.h"

class QtUiServices : public platform::UiServices {
 public:
  int MessageBox(const std::u16string& text, const std::u16string& caption, unsigned type) override;
  void Beep(unsigned type) override;

 private:
  static int ShowOnGuiThread(const std::u16string& text, const std::u16string& caption, unsigned type);
};
