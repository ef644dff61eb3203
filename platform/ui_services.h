// What the program's core asks of the user interface: message boxes and
// beeps, from any thread. The Qt shell installs its own implementation; tests
// install a recorder; without either, boxes go to standard error.
#pragma once

#include <string>
#include <vector>

#include "platform/mutex.h"

namespace platform {

class UiServices {
 public:
  virtual ~UiServices() = default;
  // Shows a message box and returns the button pressed (IDOK, IDYES, ...).
  virtual int MessageBox(const std::u16string& text, const std::u16string& caption, unsigned type) = 0;
  virtual void Beep(unsigned type) = 0;
};

// The installed services (never null: a console fallback stands in).
UiServices& Ui();
// Installs services; null restores the console fallback. Not owned.
void SetUiServices(UiServices* services);

// Records every call. Answers with a fixed result; when held, MessageBox
// blocks until Release() so a test can keep a box "open".
class RecordingUiServices : public UiServices {
 public:
  struct Box {
    std::u16string text;
    std::u16string caption;
    unsigned type;
  };

  int MessageBox(const std::u16string& text, const std::u16string& caption, unsigned type) override;
  void Beep(unsigned type) override;

  void SetAnswer(int answer);
  void Hold();
  void Release();
  // Waits until at least n boxes have been shown (entered MessageBox).
  void WaitForBoxes(size_t n);
  std::vector<Box> Boxes() const;
  std::vector<unsigned> Beeps() const;

 private:
  mutable Mutex mutex_;
  CondVar cv_;
  std::vector<Box> boxes_ GUARDED_BY(mutex_);
  std::vector<unsigned> beeps_ GUARDED_BY(mutex_);
  int answer_ GUARDED_BY(mutex_) = 1;
  bool held_ GUARDED_BY(mutex_) = false;
};

}  // namespace platform
