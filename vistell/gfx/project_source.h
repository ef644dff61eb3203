// What gfx reads of the open project: records of its picture banks, its
// languages and the series of its panel. The project lives above gfx, so the
// project loader sets the source when a project opens; without one there
// are no bank records, no languages and the lock icon of series A.
#pragma once

#include <cstddef>
#include <cstdint>

class GfxProjectSource {
 public:
  virtual ~GfxProjectSource() = default;
  // The record stored under the key in bank 1 to 5, with its length in
  // bytes; null when the bank or the key is missing.
  virtual const std::uint8_t* BankRecord(int bank, std::int32_t key, std::size_t* length) const = 0;
  virtual int LanguageCount() const = 0;
  virtual std::size_t CurrentLanguage() const = 0;
  // Series B and CE panels draw another lock icon.
  virtual bool LockIconOfSeriesB() const = 0;
};

// In use until another is set (null: none); it must live while it is set.
void GfxSetProjectSource(const GfxProjectSource* source);
const GfxProjectSource* GfxGetProjectSource();
