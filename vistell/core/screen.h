// One page of the panel project: its background, its elements and its aux
// keys, with the [Screen] keys that size and title it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"
#include "vistell/core/hmi_object.h"
#include "vistell/core/project_cursor.h"

class CElement;
struct GfxContext;
class CHmiView;

class CScreen : public CHmiObject {
 public:
  explicit CScreen(const RECT& rect);
  ~CScreen() override;

  // One [Screen] key other than "ID"; 1 when it is the screen's.
  virtual int ParseProperty(ProjectCursor& cursor, const char* key, const char* value);
  // Every aux key's, then every element's refresh.
  virtual void RefreshAll();
  // The element under the point (or the captured one) takes the pen; the
  // taking element's non-zero result, else 0. Coordinates are the screen's.
  virtual int PenDown(int x, int y);
  // A pen up that no element takes goes to the panel as touch event 26.
  virtual void PenUp(int x, int y);
  virtual int PenMove(int x, int y);
  // Element i (from 0) takes hidden := flags[i]; returns how many were given one.
  virtual int SetHiddenFlags(const uint8_t* flags, size_t count);

  // Background, background picture and every shown element.
  void Draw(GfxContext* context);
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
  uint32_t GetTitleColour() const { return titleColour_; }
  uint32_t GetUseFrame() const { return useFrame_; }
  uint32_t GetPrintScreen() const { return printScreen_; }
  uint32_t GetRefreshRate() const { return refreshRate_; }
  uint32_t GetCycleMacroDelay() const { return cycleMacroDelay_; }
  const std::vector<CElement*>& GetElements() const { return elements_; }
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
  std::vector<CElement*> auxKeys_;
  uint32_t dirty_ = 1;
};
