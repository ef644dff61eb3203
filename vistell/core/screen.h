// One page of the panel project: its background, its elements and its aux
// keys, with the [Screen] keys that size and title it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/win_types.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/hmi_object.h"
#include "vistell/core/panel_read.h"
#include "vistell/core/project_cursor.h"

class CElement;
struct GfxContext;
class CHmiView;

// The pixels the screen context draws into: the panel frame at (x0, y0) of a
// buffer `stride` pixels a row, width x height of it.
struct ScreenPixels {
  uint32_t* pixels = nullptr;
  int stride = 0;
  int x0 = 0, y0 = 0;
  int width = 0, height = 0;
};

class CScreen : public CHmiObject {
 public:
  explicit CScreen(const RECT& rect);
  ~CScreen() override;

  // One [Screen] key other than "ID"; 1 when it is the screen's.
  virtual int ParseProperty(ProjectCursor& cursor, const char* key, const char* value);
  // Every aux key's, then every element's refresh. An element is marked
  // dirty where its refresh read the clock (unless it marks its own steps)
  // or changed what it shows with the panel's data: as its kind tells
  // (CElement::DataChanges), where `dataMoved` says the drivers may have
  // learnt something new since the last refresh.
  virtual void RefreshAll(bool dataMoved = true);
  // The element under the point (or the captured one) takes the pen; the
  // taking element's non-zero result, else 0. Coordinates are the screen's.
  virtual int PenDown(int x, int y);
  // A pen up that no element takes goes to the panel as touch event 26.
  virtual void PenUp(int x, int y);
  virtual int PenMove(int x, int y);
  // Element i (from 0) takes hidden := flags[i]; returns how many were given one.
  virtual int SetHiddenFlags(const uint8_t* flags, size_t count);

  // Background, background picture and every shown element. An element
  // whose drawing read the clock stays dirty: its picture moves on in time.
  void Draw(GfxContext* context);
  // Brings a frame this screen drew whole before up to date where dirty
  // elements were or are, in place: in each such rectangle the background and
  // every shown element meeting it, bottom first; the pixels outside stay as
  // they were. `drawn` gets the rectangles (right and bottom outside). False,
  // and nothing drawn, when the screen was never drawn whole.
  bool DrawDirty(GfxContext* context, const ScreenPixels& target, std::vector<RECT>* drawn);
  // Whether a shown element is dirty, or a hidden one still shows.
  bool HasDirtyElements() const;
  // Whether an element draws from the alarm tables.
  bool ShowsAlarms() const;
  // Marks dirty the elements that cannot tell their own data changes.
  void DirtyUnknownChanges();
  // The title picture of the current language in the box (sub-screen windows).
  void DrawTitle(GfxContext* context, int x1, int y1, int x2, int y2);

  // The screen owns what it is given; ids follow the list position.
  int AddElement(CElement* element);
  int AddAuxKey(CElement* auxKey);
  void SetAllDirty();

  uint16_t GetId() const { return id_; }
  void SetId(uint16_t id) { id_ = id; }
  CHmiView* GetOwner() const { return owner_; }
  void SetOwner(CHmiView* owner) { owner_ = owner; }
  const RECT& GetRect() const { return rect_; }
  uint32_t GetBackColour() const { return backColour_; }
  int32_t GetPictureOffset() const { return pictureOffset_; }
  bool IsSubScreen() const { return isSubScreen_ != 0; }
  uint32_t GetUseTitleBar() const { return useTitleBar_; }
  const std::vector<int32_t>& GetTitleOffsets() const { return titleOffsets_; }
  uint32_t GetUseFrame() const { return useFrame_; }
  const std::vector<CElement*>& GetElements() const { return elements_; }
  // The oldest date of what the reads of its shown elements show.
  PictureDate ShownReadsDate() const;

  const std::vector<CElement*>& GetAuxKeys() const { return auxKeys_; }
  bool IsDirty() const { return dirty_ != 0; }
  void ClearDirty() { dirty_ = 0; }

 private:
  CHmiView* owner_ = nullptr;
  RECT rect_;
  uint32_t backColour_ = 0;
  int32_t pictureOffset_ = -1;
  uint32_t isSubScreen_ = 0;
  uint32_t useTitleBar_ = 0;
  std::vector<int32_t> titleOffsets_;
  uint32_t titleColour_ = 0;
  uint32_t useFrame_ = 1;
  uint32_t printScreen_ = 0;
  uint32_t refreshRate_ = 0;
  uint32_t cycleMacroDelay_ = 0;
  uint16_t id_ = 0;
  std::vector<CElement*> elements_;
  // Its elements' reads, listed as the elements come.
  struct ElementRead {
    const CElement* element;
    DatedRead* read;
  };
  std::vector<ElementRead> elementReads_;
  std::vector<CElement*> auxKeys_;
  uint32_t dirty_ = 1;
  // Each element's extent when it was last drawn (empty while hidden):
  // where an element that moved or hid must be drawn over.
  std::vector<RECT> drawnExtents_;
  // Scratch of DrawDirty: the pixels around a rectangle, kept as they were,
  // and each element's extent.
  std::vector<uint32_t> kept_;
  std::vector<RECT> extents_;
  // Scratch of RefreshAll: what one element's refresh read.
  PanelReads reads_;
  // Of each element that tells its data changes by its reads: what its last
  // refresh read, while nothing else was asked. Whether this refresh's reads
  // differ (or are unknown) is what TakeReads answers.
  bool TakeReads(const CElement* element);
  std::unordered_map<const CElement*, std::vector<uint8_t>> lastReads_;
};
