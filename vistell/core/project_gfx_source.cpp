/*
 * Answers gfx's lookups from the project globals at the time of each call, so a bank or language
 * changed later needs no new registration.
 */
#include "vistell/core/project_gfx_source.h"

#include "vistell/core/globals.h"
#include "vistell/core/picture_bank.h"
#include "vistell/core/series.h"
#include "vistell/gfx/project_source.h"

namespace {

class LoadedProjectSource : public GfxProjectSource {
 public:
  const uint8_t* BankRecord(int bank, int32_t key, size_t* length) const override {
    // Banks count from 1; 0 or kPictureBankCount + 1 gives null before the array is indexed.
    const CPrivateAVISBitmap* pictures = bank >= 1 && bank <= kPictureBankCount ? g_PictureBank[bank] : nullptr;
    const CAVISBitmap* record = pictures ? pictures->Find(key) : nullptr;
    if (!record || !record->GetData()) return nullptr;
    if (length) *length = record->GetLength();
    return record->GetData();
  }
  int LanguageCount() const override { return g_TotalLanguage; }
  size_t CurrentLanguage() const override { return g_CurrentLanguage; }
  bool LockIconOfSeriesB() const override { return IsSeriesB() || IsSeriesCE(); }
};

// Has static storage because gfx receives only its address.
const LoadedProjectSource g_loadedProject;

}  // namespace

void UseLoadedProjectForGfx() { GfxSetProjectSource(&g_loadedProject); }
