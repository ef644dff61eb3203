/*
 * Reads the saver's list of screen numbers and its delay, then steps through that list whenever a
 * Draw call comes late enough, with next_ as the position that a newly read list sets back to 0.
 */
#include "vistell/core/screen_saver.h"

#include <cstring>

#include "platform/byte_io.h"
#include "vistell/core/screen.h"
#include "vistell/gfx/gfx_port.h"

int CScreenSaver::ParseKey(ProjectCursor& cursor, const char* key, const char* value) {
  if (!std::strcmp(key, "SaveScrCount")) {
    const int32_t count = ProjectNumber(value);
    numbers_.clear();
    next_ = 0;
    // The numbers and the CR LF behind them must be there; a count that
    // claims more ends the read at the end of the data.
    if (count < 0 || !cursor.Has(2 * static_cast<size_t>(count) + 2)) {
      cursor.SkipBlock(-1);
      return 1;
    }
    platform::ByteReader in(cursor.Current(), 2 * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) numbers_.push_back(in.U16LE());
    cursor.Skip(2 * static_cast<size_t>(count) + 2);
    return 1;
  }
  if (!std::strcmp(key, "SaveScrDelayTime")) {
    // Kept a thousandfold, 5 as 5000, to compare with differences of GfxGetTickCount.
    delay_ = static_cast<uint32_t>(ProjectNumber(value)) * 1000u;
    return 1;
  }
  return 0;
}

void CScreenSaver::Draw(GfxContext* context) {
  const uint32_t now = GfxGetTickCount();
  // Unsigned subtraction survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives 0x20.
  if (now - lastSwitch_ <= delay_ || numbers_.empty()) return;
  if (next_ >= numbers_.size()) next_ = 0;
  if (screens_) {
    for (CScreen* screen : *screens_) {
      if (screen->GetId() != numbers_[next_]) continue;
      screen->RefreshAll();
      screen->Draw(context);
      break;
    }
  }
  // The turn passes even when no screen has that number; the picture then stays for another delay.
  next_ = (next_ + 1) % numbers_.size();
  lastSwitch_ = now;
}
