// The range-value model that bars, tanks, level pipes and pies share: one
// panel value shown against a minimum and a maximum, with limits, a target
// and the colours of the regions below and above the limits.
//
// Values, limits and the target are kept in offset form: as distances from
// the minimum, capped at the range, so painting compares and scales only
// unsigned numbers. Limits and target written in the project are kept raw
// as well and brought into offset form again whenever the maximum or the
// minimum change, so painting always sees them against the bounds in force.
//
// Data kind 6 (32-bit float): the fields hold float bit patterns. Offsets
// are the float differences, never negative, whose bit patterns order like
// the numbers they stand for, so the unsigned comparisons hold; the share of
// the range is worked out on the floats (a range of 0, negative or not a
// number fills nothing).
#pragma once

#include <cstdint>

#include "vistell/core/element.h"
#include "vistell/gfx/gfx_types.h"

class CRangeValueBox : public CElement {
 public:
  DataChanges DataChangeKind() const override { return DataChanges::kItemsRead; }
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;

  // Offset form of a raw register value against the bounds in force: 0 at or
  // below the minimum, the range at or above the maximum.
  uint32_t OffsetForm(uint32_t raw) const;
  // The share of the range an offset-form quantity is, 0 to 1.
  double Share(uint32_t quantity) const;
  // trunc(extent x share): pixels or degrees of a quantity.
  int Proportion(uint32_t quantity, int extent) const;
  // True when the quantity reaches the whole range.
  bool AtFullRange(uint32_t quantity) const;

  uint32_t GetMaximum() const { return maximum_; }
  uint32_t GetMinimum() const { return minimum_; }
  int32_t GetRange() const { return range_; }
  uint32_t GetValue() const { return value_; }
  uint32_t GetLowLimit() const { return lowLimit_; }
  uint32_t GetHighLimit() const { return highLimit_; }
  uint32_t GetTarget() const { return target_; }
  bool ShowsRange() const { return showRange_ != 0; }
  bool ShowsTarget() const { return showTarget_ != 0; }
  bool HasMinMaxVariation() const { return minMaxVariation_ != 0; }
  uint8_t GetBarStyle() const { return barStyle_; }
  GfxColour HighRegionColour() const { return static_cast<GfxColour>(highRegionColour_); }
  GfxColour LowRegionColour() const { return static_cast<GfxColour>(lowRegionColour_); }
  GfxColour TargetColour() const { return static_cast<GfxColour>(targetColour_); }

 protected:
  // The deviation bar reads no bounds from the panel and takes its limits
  // from the project even when the panel supplies them.
  virtual bool IsDeviationBar() const { return false; }
  // Tanks and level pipes keep "Style" as written; the others map it.
  virtual bool KeepsRawStyle() const { return false; }
  // The colour of the value by the region rules of bars, tanks and pies.
  GfxColour TankValueColour(const ElementState& state) const;

  uint32_t maximum_ = 0;
  uint32_t minimum_ = 0;
  uint8_t showRange_ = 0;
  uint8_t minMaxVariation_ = 0;
  uint32_t highLimit_ = 0;
  uint32_t highRegionColour_ = 0;
  uint32_t lowLimit_ = 0;
  uint32_t lowRegionColour_ = 0;
  uint8_t showTarget_ = 0;
  uint32_t target_ = 0;
  uint32_t targetColour_ = 0;
  int32_t range_ = 1;
  uint32_t value_ = 0;
  uint8_t barStyle_ = 0;

 private:
  // Raw project constants, converted against the bounds whenever they move.
  struct Constant {
    bool given = false;
    uint32_t raw = 0;
  };
  void SetBounds(uint32_t maximum, uint32_t minimum);
  void ConvertConstants();
  Constant lowRaw_, highRaw_, targetRaw_;
};
