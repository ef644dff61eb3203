// Bringing a drawn screen up to date where its dirty elements changed: the
// frame must come out exactly as a whole redraw of the same state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element.h"
#include "vistell/core/globals.h"
#include "vistell/core/screen.h"
#include "vistell/core/testing/panel_driver_double.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_device.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/gfx/globals.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

// A filled box with a see-through hole, so what lies under it shows.
class BoxElement : public CElement {
 public:
  BoxElement(int x, int y, int w, int h, GfxColour colour) : colour_(colour) {
    SetTypeCode(1);
    Place(x, y, w, h);
  }
  void Place(int x, int y, int w, int h) {
    ProjectCursor cursor;
    const std::string values[] = {std::to_string(x), std::to_string(y), std::to_string(w), std::to_string(h)};
    const char* keys[] = {"X", "Y", "Width", "Height"};
    for (int i = 0; i < 4; ++i) ParseProperty(cursor, keys[i], values[i].c_str());
  }
  void Paint(GfxContext* context) override {
    if (readsClock_) (void)GfxGetTickCount();
    if (pastClip_ || spill_ > 0) {
      // Straight onto the screen, past any clip: all it covers changes.
      const RECT at = DrawnExtent();
      GfxScreenFillRect(at.left - spill_, at.top - spill_, at.right - 1 + spill_, at.bottom - 1 + spill_,
                        colour_ ^ 0x0F0F);
    }
    GfxFillRect(context, 0, 0, drawingWidth_ - 1, drawingHeight_ - 1, colour_);
    GfxFillRect(context, drawingWidth_ / 3, drawingHeight_ / 3, 2 * drawingWidth_ / 3, 2 * drawingHeight_ / 3,
                g_GfxTransparentKey);
  }
  void Refresh() override {
    if (refreshReadsClock_) (void)GfxGetTickCount();
    if (asksOther_) DeferPanelRequest([] {});
    if (item_ == 0) return;
    // Its colour is the word the panel holds in its item.
    uint8_t word[2] = {};
    ItemDescriptor read{};
    read.memLen = 2;
    read.count = 1;
    read.value = word;
    read.valueCapacity = sizeof word;
    if (ReadPanelItem(kItemScreen, item_, &read)) colour_ = static_cast<GfxColour>(word[0] | word[1] << 8);
  }
  bool MarksTimeChanges() const override { return marksTimeChanges_; }
  DataChanges DataChangeKind() const override { return kind_; }

  static constexpr uint16_t kItemScreen = 1;
  GfxColour colour_;
  bool readsClock_ = false;
  bool refreshReadsClock_ = false;
  bool marksTimeChanges_ = false;
  // The item its colour comes from (0: none), and how it tells changes.
  uint16_t item_ = 0;
  DataChanges kind_ = DataChanges::kItemsRead;
  bool asksOther_ = false;
  // Paints its whole box whatever the clip, as a careless drawing would.
  bool pastClip_ = false;
  // Paints this many pixels past its box on every side, as the frame lines
  // of some styles and the rounding of turned pictures do.
  int spill_ = 0;
};

class ScreenDirtyTest : public ::testing::Test {
 public:
  void SetUp() override {
    ResetGfxGlobals();
    CEmuPainter* painter = GfxCreatePainter();
    painter->Create(kWidth, kHeight);
    painter->SetColourMode(65536);
    ASSERT_EQ(GfxInit(65536), 1);
    handle_.reset(GfxCreateScreenContext(kWidth, kHeight, &owner_));
    ASSERT_NE(handle_.get(), nullptr);
    GfxDeviceContext* back = painter->GetBackBufferDC();
    target_.pixels = back->Pixels();
    target_.stride = back->Width();
    target_.x0 = std::max(0, static_cast<int>(back->Origin().x));
    target_.y0 = std::max(0, static_cast<int>(back->Origin().y));
    target_.width = kWidth;
    target_.height = kHeight;
    // Bottom first: a wide box, a box over its right half, a small one on top.
    screen_.ParseProperty(cursor_, "BgColor", "1234");
    for (BoxElement* e : {bottom_, middle_, top_}) screen_.AddElement(e);
  }
  void TearDown() override {
    handle_.reset();
    ResetGfxGlobals();
    platform::SetTickSource(nullptr);
    ResetProjectGlobals();
  }
  std::vector<uint32_t> Frame() const {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y) {
      const uint32_t* row = target_.pixels + static_cast<size_t>(target_.y0 + y) * target_.stride + target_.x0;
      pixels.insert(pixels.end(), row, row + kWidth);
    }
    return pixels;
  }
  GfxContext* ctx() { return handle_.get(); }

  ProjectCursor cursor_;
  int owner_ = 0;
  GfxContextHandle handle_;
  ScreenPixels target_;
  CScreen screen_{RECT{0, 0, kWidth - 1, kHeight - 1}};
  BoxElement* bottom_ = new BoxElement(4, 4, 40, 24, 0xF800);
  BoxElement* middle_ = new BoxElement(24, 12, 30, 24, 0x001F);
  BoxElement* top_ = new BoxElement(30, 20, 12, 10, 0x07E0);
};

TEST_F(ScreenDirtyTest, RedrawingTheDirtyElementsEqualsAWholeRedraw) {
  struct Case {
    const char* what;
    std::function<void(ScreenDirtyTest&)> change;
  };
  const Case cases[] = {
      {"the bottom box changes colour under the still ones",
       [](ScreenDirtyTest& t) {
         t.bottom_->colour_ = 0xFFE0;
         t.bottom_->SetDirty();
       }},
      {"the middle box changes between the bottom and the top one",
       [](ScreenDirtyTest& t) {
         t.middle_->colour_ = 0x8410;
         t.middle_->SetDirty();
       }},
      {"the bottom box moves out from under the others",
       [](ScreenDirtyTest& t) {
         t.bottom_->Place(2, 30, 20, 14);
         t.bottom_->SetDirty();
       }},
      {"the middle box hides",
       [](ScreenDirtyTest& t) {
         const uint8_t flags[] = {0, 1, 0};
         t.screen_.SetHiddenFlags(flags, 3);
       }},
      {"the small top box changes over boxes that paint past the clip: all around it comes back",
       [](ScreenDirtyTest& t) {
         t.top_->colour_ = 0x8888;
         t.top_->SetDirty();
       }},
      {"the top box, whose pixels lie 2 past its box, moves away: what it left there goes",
       [](ScreenDirtyTest& t) {
         t.top_->Place(8, 30, 12, 10);
         t.top_->SetDirty();
       }},
      {"the top box hides and the bottom one changes",
       [](ScreenDirtyTest& t) {
         const uint8_t flags[] = {0, 0, 1};
         t.screen_.SetHiddenFlags(flags, 3);
         t.bottom_->colour_ = 0x0000;
         t.bottom_->SetDirty();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (BoxElement* e : {bottom_, middle_, top_}) e->SetHidden(0);
    for (BoxElement* e : {bottom_, middle_}) e->pastClip_ = std::string(c.what).find("past the clip") != std::string::npos;
    top_->spill_ = std::string(c.what).find("past its box") != std::string::npos ? 2 : 0;
    bottom_->Place(4, 4, 40, 24);
    top_->Place(30, 20, 12, 10);
    screen_.Draw(ctx());
    const std::vector<uint32_t> before = Frame();
    c.change(*this);
    ASSERT_TRUE(screen_.HasDirtyElements());
    std::vector<RECT> drawn;
    ASSERT_TRUE(screen_.DrawDirty(ctx(), target_, &drawn));
    EXPECT_FALSE(screen_.HasDirtyElements());
    const std::vector<uint32_t> partly = Frame();
    EXPECT_NE(partly, before);
    // Every changed pixel lies in a rectangle said to be drawn.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const size_t at = static_cast<size_t>(y) * kWidth + x;
        if (partly[at] == before[at]) continue;
        bool inside = false;
        for (const RECT& r : drawn) inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
        ASSERT_TRUE(inside) << x << "," << y;
      }
    screen_.Draw(ctx());
    EXPECT_EQ(partly, Frame());
  }
}

// 2 x 2 boxes on an 8-pixel grid over the three big ones: a few changing, a
// row growing into its neighbours, and all changing (more areas than a whole
// frame costs) each come out as a whole redraw.
TEST_F(ScreenDirtyTest, ManyChangedBoxesEqualAWholeRedrawWhateverTheAreas) {
  std::vector<BoxElement*> grid;
  for (int y = 1; y < kHeight; y += 8)
    for (int x = 1; x < kWidth; x += 8) {
      grid.push_back(new BoxElement(x, y, 2, 2, 0x1111));
      screen_.AddElement(grid.back());
    }
  const struct {
    const char* what;
    std::function<bool(size_t)> changes;
    int width;
  } cases[] = {
      {"every seventh changes colour", [](size_t i) { return i % 7 == 3; }, 2},
      {"the first row grows into its neighbours", [](size_t i) { return i < 8; }, 7},
      {"all change colour", [](size_t) { return true; }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < grid.size(); ++i) {
      grid[i]->Place(1 + 8 * static_cast<int>(i % 8), 1 + 8 * static_cast<int>(i / 8), 2, 2);
      grid[i]->colour_ = 0x1111;
    }
    screen_.Draw(ctx());
    const std::vector<uint32_t> before = Frame();
    for (size_t i = 0; i < grid.size(); ++i) {
      if (!c.changes(i)) continue;
      grid[i]->colour_ = static_cast<GfxColour>(0x2000 + i);
      grid[i]->Place(1 + 8 * static_cast<int>(i % 8), 1 + 8 * static_cast<int>(i / 8), c.width, 2);
      grid[i]->SetDirty();
    }
    std::vector<RECT> drawn;
    ASSERT_TRUE(screen_.DrawDirty(ctx(), target_, &drawn));
    EXPECT_FALSE(screen_.HasDirtyElements());
    const std::vector<uint32_t> partly = Frame();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const size_t at = static_cast<size_t>(y) * kWidth + x;
        if (partly[at] == before[at]) continue;
        bool inside = false;
        for (const RECT& r : drawn) inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
        ASSERT_TRUE(inside) << x << "," << y;
      }
    // The areas drawn meet no other.
    for (size_t a = 0; a < drawn.size(); ++a)
      for (size_t b = a + 1; b < drawn.size(); ++b)
        EXPECT_FALSE(drawn[a].left < drawn[b].right && drawn[b].left < drawn[a].right &&
                     drawn[a].top < drawn[b].bottom && drawn[b].top < drawn[a].bottom);
    screen_.Draw(ctx());
    EXPECT_EQ(partly, Frame());
  }
}

// Areas are joined until none meets another, also where one grows by a join
// into an area kept before it: B and A apart, R meeting only A, and A and R
// together reaching B (each with the 2 pixels every area gets around an
// element).
TEST_F(ScreenDirtyTest, AnAreaGrownByAJoinTakesInTheAreasItNowMeets) {
  BoxElement* b = new BoxElement(2, 2, 6, 6, 0x1111);     // area 0,0 - 10,10
  BoxElement* a = new BoxElement(7, 14, 11, 4, 0x2222);   // area 5,12 - 20,20
  BoxElement* r = new BoxElement(17, 2, 6, 10, 0x3333);   // area 15,0 - 25,14
  for (BoxElement* e : {b, a, r}) screen_.AddElement(e);
  screen_.Draw(ctx());
  for (BoxElement* e : {b, a, r}) {
    e->colour_ ^= 0x0F0F;
    e->SetDirty();
  }
  std::vector<RECT> drawn;
  ASSERT_TRUE(screen_.DrawDirty(ctx(), target_, &drawn));
  EXPECT_EQ(std::vector<RECT>({RECT{0, 0, 25, 20}}), drawn);
  const std::vector<uint32_t> partly = Frame();
  screen_.Draw(ctx());
  EXPECT_EQ(partly, Frame());
}

TEST_F(ScreenDirtyTest, NothingDirtyDrawsNothingAndANeverDrawnScreenCannotBeBroughtUpToDate) {
  std::vector<RECT> drawn;
  EXPECT_FALSE(screen_.DrawDirty(ctx(), target_, &drawn));
  screen_.Draw(ctx());
  EXPECT_FALSE(screen_.HasDirtyElements());
  const std::vector<uint32_t> before = Frame();
  EXPECT_TRUE(screen_.DrawDirty(ctx(), target_, &drawn));
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(before, Frame());
}

TEST_F(ScreenDirtyTest, AnElementDrawnFromTheClockStaysDirtyWithoutMarkingTheThread) {
  middle_->readsClock_ = true;
  GfxClearClockRead();
  screen_.Draw(ctx());
  EXPECT_TRUE(middle_->IsDirty());
  EXPECT_FALSE(bottom_->IsDirty());
  EXPECT_FALSE(GfxClockWasRead());
  std::vector<RECT> drawn;
  ASSERT_TRUE(screen_.DrawDirty(ctx(), target_, &drawn));
  EXPECT_TRUE(middle_->IsDirty());
  EXPECT_FALSE(GfxClockWasRead());
  middle_->readsClock_ = false;
  ASSERT_TRUE(screen_.DrawDirty(ctx(), target_, &drawn));
  EXPECT_FALSE(screen_.HasDirtyElements());
}

TEST_F(ScreenDirtyTest, ARefreshThatReadsTheClockDirtiesItsElementUnlessTheElementSaysItself) {
  // A first refresh tells what the elements read, then a whole draw.
  screen_.RefreshAll();
  screen_.Draw(ctx());
  bottom_->refreshReadsClock_ = true;
  top_->refreshReadsClock_ = true;
  top_->marksTimeChanges_ = true;
  (void)GfxGetTickCount();  // a read of the caller's own stays marked
  screen_.RefreshAll();
  EXPECT_TRUE(GfxClockWasRead());
  GfxClearClockRead();
  screen_.RefreshAll();
  EXPECT_FALSE(GfxClockWasRead());
  EXPECT_TRUE(bottom_->IsDirty());
  EXPECT_FALSE(middle_->IsDirty());
  EXPECT_FALSE(top_->IsDirty());
}

// New panel data: the elements whose own items changed are drawn again, with
// whatever lies over them, and nothing else; an element of a kind that
// cannot tell is drawn again whenever the drivers learnt anything.
class DataChangesTest : public ScreenDirtyTest {
 public:
  void SetUp() override {
    ScreenDirtyTest::SetUp();
    screen_.AddElement(aside_);
    uint16_t item = 1;
    for (BoxElement* e : Boxes()) {
      e->item_ = item;
      ItemDescriptor descriptor{};
      descriptor.memLen = 2;
      descriptor.count = 1;
      driver_.RegisterItem(BoxElement::kItemScreen, item, &descriptor);
      driver_.SetItemValue(BoxElement::kItemScreen, item, Word(e->colour_));
      ++item;
    }
  }
  void TearDown() override {
    DropDeferredPanelRequests();
    ScreenDirtyTest::TearDown();
  }
  static std::vector<uint8_t> Word(GfxColour colour) {
    return {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8)};
  }
  std::vector<BoxElement*> Boxes() { return {bottom_, middle_, top_, aside_}; }
  // Which boxes (by initial) are dirty, bottom first.
  std::string Dirty() {
    std::string out;
    for (BoxElement* e : Boxes())
      if (e->IsDirty()) out += Name(e);
    return out;
  }
  char Name(BoxElement* e) { return e == bottom_ ? 'b' : e == middle_ ? 'm' : e == top_ ? 't' : 'a'; }

  PanelDriverDouble driver_;
  // Apart from the others, at the bottom left.
  BoxElement* aside_ = new BoxElement(2, 38, 10, 8, 0xFFFF);
};

TEST_F(DataChangesTest, OnlyTheElementsReadingAChangedItemAndThoseOverThemAreDrawnAgain) {
  struct Case {
    const char* what;
    std::function<void(DataChangesTest&)> change;
    bool dataMoved;
    // The boxes marked dirty, and the boxes the redrawn rectangles meet.
    const char* dirty;
    const char* reached;
  };
  const Case cases[] = {
      {"the bottom box's item changes: the boxes over it are drawn with it",
       [](DataChangesTest& t) { t.driver_.SetItemValue(1, 1, Word(0xFFE0)); }, true, "b", "bmt"},
      {"the aside box's item changes: nothing else is drawn",
       [](DataChangesTest& t) { t.driver_.SetItemValue(1, 4, Word(0x0010)); }, true, "a", "a"},
      {"the middle and top boxes' items change",
       [](DataChangesTest& t) {
         t.driver_.SetItemValue(1, 2, Word(0x8410));
         t.driver_.SetItemValue(1, 3, Word(0x0000));
       },
       true, "mt", "bmt"},
      {"the drivers learnt something, but no item an element reads changed", [](DataChangesTest&) {}, true, "", ""},
      {"an element of a kind that cannot tell is drawn again after new data",
       [](DataChangesTest& t) { t.aside_->kind_ = CElement::DataChanges::kAnyData; }, true, "a", "a"},
      {"but not after a refresh that followed nothing new",
       [](DataChangesTest& t) { t.aside_->kind_ = CElement::DataChanges::kAnyData; }, false, "", ""},
      {"a refresh that asked more than its items cannot be compared",
       [](DataChangesTest& t) { t.middle_->asksOther_ = true; }, false, "m", "bmt"},
      {"an element that marks itself is not marked for new data",
       [](DataChangesTest& t) { t.top_->kind_ = CElement::DataChanges::kMarksItself; }, true, "", ""},
  };
  const GfxColour colours[] = {0xF800, 0x001F, 0x07E0, 0xFFFF};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The panel as the boxes were first drawn, refreshed, drawn whole.
    for (uint16_t i = 0; i < 4; ++i) {
      Boxes()[i]->kind_ = CElement::DataChanges::kItemsRead;
      Boxes()[i]->asksOther_ = false;
      driver_.SetItemValue(1, static_cast<uint16_t>(i + 1), Word(colours[i]));
    }
    screen_.RefreshAll(true);
    screen_.RefreshAll(false);
    screen_.Draw(ctx());
    ASSERT_EQ(Dirty(), "");

    c.change(*this);
    screen_.RefreshAll(c.dataMoved);
    EXPECT_EQ(Dirty(), c.dirty);
    std::vector<RECT> drawn;
    ASSERT_TRUE(screen_.DrawDirty(ctx(), target_, &drawn));
    const std::vector<uint32_t> partly = Frame();
    std::string reached;
    for (BoxElement* e : Boxes()) {
      const RECT& r = e->GetRect();
      for (const RECT& d : drawn)
        if (r.left < d.right && d.left <= r.right && r.top < d.bottom && d.top <= r.bottom) {
          reached += Name(e);
          break;
        }
    }
    EXPECT_EQ(reached, c.reached);
    screen_.Draw(ctx());
    EXPECT_EQ(partly, Frame());
  }
}

}  // namespace
