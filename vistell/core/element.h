// The base of every screen element: its number and rectangle, the panel items
// it reads and writes, its frame, its states and its flags. It takes the
// [Element] and [State] keys every element shares and leaves the others to
// the derived class.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"
#include "vistell/core/hmi_object.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/core/panel_read.h"
#include "vistell/core/project_cursor.h"

struct GfxContext;
class CScreen;

// One look of an element, from one [State] section.
struct ElementState {
  uint32_t foreColour = 0;
  uint32_t backColour = 0;
  uint32_t twinkle = 0;
  int32_t pictureOffset = -1;
  uint32_t pictureAlign = 0;
  uint32_t transColour = 0;
  int32_t pictureX = 0;
  int32_t pictureY = 0;
  uint32_t transEffect = 0;
  // One text-picture key per language; empty when the project has none.
  std::vector<int32_t> textOffsets;
  // The single-language text key, or the font size of the display elements.
  int32_t textOffset = -1;
  uint32_t fontColour = 0;
  uint8_t fontAlign = 0;
};

// Frame styles of the "Style" key.
constexpr uint16_t kFrameStyleOf1 = 5;
constexpr uint16_t kFrameStyleOf2 = 10;
constexpr uint16_t kFrameStyleOf3 = 16;
constexpr size_t kLimitTextCapacity = 20;

// Registers an element's read item for polling. Set by whoever owns the panel
// driver (the driver facade); while none is set, items are only filled in.
// The setting holds for the projects read on the calling thread.
using ElementItemRegistrar = void (*)(uint16_t screen, uint32_t element, const ItemDescriptor& item);
void SetElementItemRegistrar(ElementItemRegistrar registrar);
ElementItemRegistrar GetElementItemRegistrar();

class CElement : public CHmiObject {
 public:
  CElement() = default;
  ~CElement() override;

  virtual void Init();
  virtual int AddState(int32_t value);
  virtual void Draw(GfxContext* context);
  virtual int ParseProperty(ProjectCursor& cursor, const char* key, const char* value);
  virtual int ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value);
  virtual int ParseListColumnProperty(ProjectCursor& cursor, const char* key, const char* value);
  virtual void Refresh();
  // Beeps when the point is on the element; never takes the pen.
  virtual int PenDown(int x, int y);
  virtual int PenUp(int x, int y);
  virtual int PenMove(int x, int y);
  virtual void Paint(GfxContext* context);
  // The part of the screen its drawing can touch, right and bottom outside.
  // Redrawing a changed rectangle redraws every element whose extent meets
  // it, so an extent may be too large but never too small.
  virtual RECT DrawnExtent() const;
  // True for an element that marks itself dirty when a refresh moves its
  // picture on in time; one that reads the clock in its refresh without
  // saying so is drawn again after every such refresh.
  virtual bool MarksTimeChanges() const { return false; }

  // How a refresh shows that the picture changed with the panel's data.
  enum class DataChanges : uint8_t {
    // Unknown: it is drawn again after every refresh that followed new data.
    kAnyData,
    // Its picture follows from the items its refresh reads and nothing else
    // it learns from the panel: it is drawn again when those reads differ
    // from the last refresh's, or when the refresh asked anything else.
    kItemsRead,
    // It marks itself dirty when what it took from the panel changed.
    kMarksItself,
  };
  virtual DataChanges DataChangeKind() const { return DataChanges::kAnyData; }
  // Whether it draws from the alarm tables, which change outside the
  // refresh: a frame is drawn whole after they changed while it shows.
  virtual bool ShowsAlarms() const { return false; }

  // The 3D frame lines of styles 1, 5, 6, 10 and 12 in the system colours;
  // pen colour and width come back as they were.
  static void DrawBorder(GfxContext* context, int x1, int y1, int x2, int y2, int style);

  // The reads of the panel whose answers it shows; its screen lists them
  // when it takes the element.
  ReadList& Reads() { return reads_; }
  const ReadList& Reads() const { return reads_; }
  // The oldest date of what its reads show.
  PictureDate ContentDate() const { return reads_.Date(); }

  void SelectState(int32_t index);
  void RemoveState(int32_t index);
  int32_t GetStateTextOffset() const;

  uint32_t GetId() const { return id_; }
  void SetId(uint32_t id) { id_ = id; }
  uint32_t GetTypeCode() const { return typeCode_; }
  void SetTypeCode(uint32_t code) { typeCode_ = code; }
  CScreen* GetScreen() const { return screen_; }
  void SetScreen(CScreen* screen) { screen_ = screen; }
  const RECT& GetRect() const { return rect_; }
  const RECT& GetDesignRect() const { return designRect_; }
  int32_t GetDrawingWidth() const { return drawingWidth_; }
  int32_t GetDrawingHeight() const { return drawingHeight_; }
  uint16_t GetFrameStyle() const { return frameStyle_; }
  uint32_t GetBorderColour() const { return borderColour_; }
  const ItemDescriptor& GetReadItem() const { return readItem_; }
  const ItemDescriptor& GetWriteItem() const { return writeItem_; }
  uint8_t GetLevel() const { return level_; }
  uint16_t GetAngle() const { return angle_; }
  uint8_t GetReadFormat() const { return readFormat_; }
  uint8_t GetWriteFormat() const { return writeFormat_; }
  bool IsFastRefresh() const { return fastRefresh_ != 0; }
  bool IsVariation() const { return variation_ != 0; }
  uint32_t IsHidden() const { return hidden_; }
  void SetHidden(uint32_t hidden) { hidden_ = hidden; }
  bool IsDirty() const { return dirty_ != 0; }
  void SetDirty() { dirty_ = 1; }
  void ClearDirty() { dirty_ = 0; }
  uint16_t GetStateCount() const { return stateCount_; }
  int32_t GetStateIndex() const { return stateIndex_; }
  const ElementState* GetState() const { return state_; }
  const std::vector<ElementState*>& GetStates() const { return states_; }

 private:
  ReadList reads_;

 protected:
  uint16_t ScreenNumber() const;

  uint32_t id_ = 0;
  int32_t stateIndex_ = 0;
  RECT rect_{};
  RECT designRect_{};
  uint32_t typeCode_ = 0;
  uint16_t stateCount_ = 0;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  int32_t drawingWidth_ = 0;
  int32_t drawingHeight_ = 0;
  uint16_t frameStyle_ = 0;
  uint32_t borderColour_ = 0;
  ItemDescriptor readItem_{};
  ItemDescriptor writeItem_{};
  char minimumText_[kLimitTextCapacity] = "0";
  char maximumText_[kLimitTextCapacity] = "100";
  uint8_t level_ = 0;
  uint16_t angle_ = 0;
  ElementState* state_ = nullptr;
  uint8_t readFormat_ = 0;
  uint8_t writeFormat_ = 0;
  uint8_t fastRefresh_ = 0;
  uint8_t variation_ = 0;
  uint32_t hidden_ = 0;
  std::vector<ElementState*> states_;
  CScreen* screen_ = nullptr;
  uint32_t dirty_ = 1;
};
