// The project's screen saver: which screens it shows in turn, and how long each.
#pragma once

#include <cstdint>
#include <vector>

#include "vistell/core/project_cursor.h"

class CScreen;
struct GfxContext;

class CScreenSaver {
 public:
  CScreenSaver() = default;
  // One [SaveScreen] key; 1 when handled. "SaveScrCount" takes the screen
  // numbers that follow its line and moves the cursor past them and their CR LF.
  int ParseKey(ProjectCursor& cursor, const char* key, const char* value);
  void SetScreenList(const std::vector<CScreen*>* screens) { screens_ = screens; }
  // Shows the next listed screen once more than the delay has passed since
  // the last switch; between switches the painter keeps the last picture.
  void Draw(GfxContext* context);

  uint32_t GetDelay() const { return delay_; }
  const std::vector<uint16_t>& GetScreenNumbers() const { return numbers_; }

 private:
  const std::vector<CScreen*>* screens_ = nullptr;
  uint32_t delay_ = 0;
  std::vector<uint16_t> numbers_;
  size_t next_ = 0;
  uint32_t lastSwitch_ = 0;
};
