// The drop-down list and the list box in a running desktop: the scripted poll
// words open and close the drop-down's list window, touches go to the panel per
// series. Sizes and positions are worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "desktop_fixture.h"
#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/element_factory.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/screen.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/scroll_bar.h"
#include "vistell/variants/list_part_box.h"

namespace {

// Screen 1 of a 320 x 240 panel; three entries with their colours.
std::string Project(const char* model, const std::string& element) {
  // The state sections follow the element text, so the element has to be the last section and end
  // in a newline. Callers write nState=3 to match the three states appended here.
  return std::string("@model ") + model + "\n[Application]\nFirmware=3.0\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=0\n" +
         element + "[State]\nValue=0\nFgColor=31\nBgColor=65535\n[State]\nValue=1\nFgColor=31\nBgColor=65535\n"
         "[State]\nValue=2\nFgColor=31\nBgColor=65535\n";
}

// Only y varies, as it decides the side the list opens on: a box at 40 ends at row 63 and leaves
// room below, one at 200 does not on a 240-row panel.
std::string DropDown(int y) {
  return "[Element]\nType=19\nSubType=1\nX=20\nY=" + std::to_string(y) +
         "\nWidth=120\nHeight=24\nBorderColor=33808\nMaxItemHeight=19\nnState=3\nReadVar=0100A0\n";
}

class ListElementsTest : public DesktopTest {
 protected:
  // The driver has to list screen 1 from here on, because each later desktop refresh follows the
  // screens the panel reports.
  void Show(const std::string& description) {
    OpenDrawn(description, 1);
    driver.screens = {Record(1)};
  }
  template <typename T>
  T* Element() {
    // The cast gives null when the factory chose another class, which the callers assert on. The
    // desktop owns the element, so the pointer ends with it.
    return dynamic_cast<T*>(desktop->GetScreens().at(0)->GetElements().at(0));
  }
  size_t ListWindows() const {
    const auto windows = desktop->GetWindows();
    // Sub-screen windows would sit in the same list, so the type name picks out the element's own
    // windows.
    return static_cast<size_t>(std::count_if(windows.begin(), windows.end(), [](CHmiView* w) {
      return std::string(w->GetTypeName()) == "CHmiSubWinForElement";
    }));
  }
  // The words are the selected entry, the first visible row and the open flag. One refresh
  // follows, so each call stands for a single poll.
  void Words(uint32_t selected, uint32_t first, uint32_t open) {
    driver.SetItemWords(1, 1, 2, {selected, first, open});
    desktop->Refresh();
  }
  std::vector<std::pair<int64_t, int64_t>> Touches() const {
    std::vector<std::pair<int64_t, int64_t>> out;
    // Only the event code (24 press, 26 release) and the screen are kept; the coordinates are
    // dropped.
    for (const DriverCall& c : driver.CallsNamed("SendEvent")) out.emplace_back(c.args[0], c.args[1]);
    return out;
  }
};

TEST_F(ListElementsTest, FactoryPicksTheListClassesPerSeries) {
  struct Case {
    uint32_t model;
    const char* box;
  } cases[] = {{0xAE320401, "CListPart2Box"}, {0xB2640801, "CListPart2Box"}, {0xCEA41001, "CListPart2BoxCE"}};
  for (const Case& c : cases) {
    // The factory chooses by this global, so it has to be set before CreateElement.
    g_ModelId = c.model;
    // The key holds the type in its low 16 bits and the subtype above them: 19 with subtype 2
    // gives 131091.
    std::unique_ptr<CElement> box(CreateElement(19 | 2u << 16, 0));
    ASSERT_NE(box, nullptr);
    // The CE class also passes the cast to CListPart2Box below, so this check alone tells the two
    // apart.
    EXPECT_EQ(dynamic_cast<CListPart2BoxCE*>(box.get()) != nullptr, std::string(c.box) == "CListPart2BoxCE");
    EXPECT_NE(dynamic_cast<CListPart2Box*>(box.get()), nullptr);
    std::unique_ptr<CElement> drop(CreateElement(19 | 1u << 16, 0));
    EXPECT_NE(dynamic_cast<CListPart1Box*>(drop.get()), nullptr) << std::hex << c.model;
  }
}

TEST_F(ListElementsTest, DropDownOpensAndClosesItsListFromThePollWord) {
  Show(Project("AE320401", DropDown(40)));
  auto* drop = Element<CListPart1Box>();
  ASSERT_NE(drop, nullptr);
  ASSERT_NE(drop->InnerList(), nullptr);
  // Row height 19 + 1 = 20: five rows and ten pixels, (110 + 1) / 20 visible.
  EXPECT_EQ(drop->InnerList()->RowHeight(), 20);
  EXPECT_EQ(drop->InnerList()->GetDrawingHeight(), 110);
  EXPECT_EQ(drop->InnerList()->ScrollState().vPage, 5);
  EXPECT_EQ(drop->InnerList()->GetStateCount(), 3) << "the entries are the states of both";

  Words(1, 0, 0);
  EXPECT_EQ(drop->GetStateIndex(), 1);
  EXPECT_EQ(ListWindows(), 0u);
  Words(1, 2, 1);
  ASSERT_EQ(ListWindows(), 1u);
  CHmiView* first = drop->OpenWindow();
  RECT r{};
  GetViewRect(r, first);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 64) << "below the box: 40 + 24";
  // Rectangle edges are inclusive, hence the + 1: rows 64 to 173 make 110.
  EXPECT_EQ(r.bottom - r.top + 1, 110);
  EXPECT_EQ(drop->InnerList()->ScrollState().vPosition, 2u);
  // A repeated open flag must neither replace the window nor add a second one, so both the pointer
  // and the count are compared.
  Words(1, 2, 1);
  EXPECT_EQ(drop->OpenWindow(), first) << "open stays open";
  EXPECT_EQ(ListWindows(), 1u);
  Words(1, 2, 0);
  EXPECT_EQ(ListWindows(), 0u);
  EXPECT_EQ(drop->OpenWindow(), nullptr);
  Words(1, 2, 1);
  EXPECT_EQ(ListWindows(), 1u);

  // An index past the entries: the box shows no text and keeps its state.
  Words(3, 0, 1);
  // Three entries have indexes 0 to 2, so 3 is the first one past them. State 1 remains from the
  // earlier polls.
  EXPECT_EQ(drop->NoSelection(), 1u);
  EXPECT_EQ(drop->GetStateIndex(), 1);
}

TEST_F(ListElementsTest, DropDownNearTheBottomOpensAbove) {
  Show(Project("AE320401", DropDown(200)));
  auto* drop = Element<CListPart1Box>();
  Words(0, 0, 1);
  ASSERT_NE(drop->OpenWindow(), nullptr);
  RECT r{};
  GetViewRect(r, drop->OpenWindow());
  // Below the box the list would cover rows 224 to 333, past the last row 239. Above, it covers 89
  // to 198, with row 199 left free.
  EXPECT_EQ(r.top, 200 - 110 - 1);
  EXPECT_EQ(r.bottom, 200 - 2);
}

TEST_F(ListElementsTest, TheOpenListGoesWithTheProject) {
  Show(Project("AE320401", DropDown(40)));
  Words(0, 0, 1);
  ASSERT_EQ(ListWindows(), 1u);
  // Deleting the desktop deletes the element, which takes its window along;
  // ASan reports a window left behind or deleted twice.
  delete desktop;
  desktop = nullptr;
}

TEST_F(ListElementsTest, ListBoxTouchesPerSeries) {
  const char* box = "[Element]\nType=19\nSubType=2\nX=10\nY=10\nWidth=100\nHeight=100\nMaxItemHeight=15\nnState=3\n"
                    "ReadVar=0100A0\n";
  for (const char* model : {"AE320401", "CEA41001"}) {
    Show(Project(model, box));
    auto* list = Element<CListPart2Box>();
    ASSERT_NE(list, nullptr);
    // Drops what opening the project sent, so that only the two pen calls below are counted.
    driver.ClearCalls();
    list->PenDown(30, 40);
    list->PenUp(30, 40);
    const bool ce = std::string(model) == "CEA41001";
    std::vector<std::pair<int64_t, int64_t>> expected = {{24, 1}};
    // CE panels hear the release as well; the other series gets the press alone.
    if (ce) expected.push_back({26, 1});
    EXPECT_EQ(Touches(), expected) << model;
    // The next model needs a fresh desktop, and the list pointer dies with this one.
    delete desktop;
    desktop = nullptr;
  }
}

TEST_F(ListElementsTest, ListBoxFollowsSelectionAndScroll) {
  Show(Project("AE320401",
               "[Element]\nType=19\nSubType=2\nX=10\nY=10\nWidth=100\nHeight=100\nMaxItemHeight=15\nnState=3\n"
               "ReadVar=0100A0\n"));
  auto* list = Element<CListPart2Box>();
  // Frame style 0: 100 - 2 * 10 = 80 pixels of rows of 16.
  EXPECT_EQ(list->ScrollState().vPage, 5);
  // Three entries fit in five rows, so the thumb fills the track: the 80 pixels less two bar
  // widths.
  EXPECT_EQ(list->ScrollState().vThumbLength, 80 - 2 * g_GfxScrollBarWidth);
  // The panel's first row is taken as sent: 1 is kept although all three entries would fit from
  // row 0.
  driver.SetItemWords(1, 1, 2, {2, 1});
  desktop->Refresh();
  EXPECT_EQ(list->GetStateIndex(), 2);
  EXPECT_EQ(list->ScrollState().vPosition, 1u);
  // Selection 3 is past the entries: the flag goes up and state 2 stays from the poll before.
  driver.SetItemWords(1, 1, 2, {3, 0});
  desktop->Refresh();
  EXPECT_EQ(list->NoSelection(), 1u);
  EXPECT_EQ(list->GetStateIndex(), 2);
  Frame();  // paints with the rows past the entries left out
}

}  // namespace
