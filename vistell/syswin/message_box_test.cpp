/*
 * Checks how the panel's status words and text records become titles, lines and buttons of the two
 * message boxes. Formatting and record reading are tested as plain functions over tables of cases,
 * while the box tests make real windows. A scripted driver records what those windows send to the
 * panel. Panel size and model id are globals that the boxes depend on, so they are set before a
 * box is made.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_io.h"

#include "vistell/core/globals.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/core/system_window_registry.h"
#include "vistell/gfx/globals.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/hmi_msg_box.h"
#include "vistell/syswin/hmi_sys_msg_box.h"
#include "vistell/syswin/window_controls.h"

namespace {

// Holds copies as strings, so the results outlive the character buffers they were formatted in.
struct Formatted {
  std::string title, l1, l2, l3, l4;
};

Formatted Format(int32_t code, int32_t detail) {
  MsgBoxLine t, a, b, c, d;
  // The title starts full of stale text, so a title the formatter leaves alone shows up as a wrong
  // result; code -18 with detail 10, for one, must give an empty title. The four line buffers
  // start unset, so the formatter has to terminate each of them before they are turned into
  // strings.
  std::memset(t, 'x', sizeof t);
  const int32_t status[2] = {code, detail};
  FormatSystemMessage(t, a, b, c, d, status);
  return {t, a, b, c, d};
}

// The detail picks the title and the code picks the first line: with detail 2 the title stays
// "Initial Macro Error ..." while the codes change. Codes without a name, such as -5 and -32,
// appear as a number. Some pairs break the pattern, such as -15 with 11, where both texts are
// special, and details 1 and 14, which give the unknown error.
TEST(FormatSystemMessageTest, MacroErrors) {
  struct Case {
    int32_t code, detail;
    const char* title;
    const char* line1;
  } cases[] = {
      {-1, 2, "Initial Macro Error ...", "PROGRAM_END (-1)"},
      {-2, 3, "Background Macro Error ...", "ERROR_OP (-2)"},
      {-3, 4, "Clock Macro Error ...", "ERROR_LOCK_COM (-3)"},
      {-5, 2, "Initial Macro Error ...", "Error Code: -5"},
      {-10, 5, "Open Macro Error ...", "ERROR_OP_GOTO (-10)"},
      {-11, 6, "Close Macro Error ...", "ERROR_OVERFLOW (-11)"},
      {-12, 7, "Cycle Macro Error ...", "ERROR_CALL_NULL (-12)"},
      {-13, 8, "ON Macro Error ...", "ERROR_GET_DATA (-13)"},
      {-14, 9, "OFF Macro Error ...", "ERROR_SET_DATA (-14)"},
      {-15, 11, "Divisor is Zero", "OverFlow !!!"},
      {-16, 12, "Pre-Macro Error ...", "ERROR_BCD (-16)"},
      {-17, 13, "After-Macro Error ...", "ERROR_A2H (-17)"},
      {-18, 10, "", "ERROR_NEXT_OFFSET (-18)"},
      {-19, 0, "Error Code: -19", "ERROR_CHAR (-19)"},
      {-20, 1, "Unknown Error ...", "Error!!!"},
      {-21, 14, "Unknown Error ...", "Error!!!"},
      {-22, 2, "Initial Macro Error ...", "ERROR_FOR_OFFSET (-22)"},
      {-23, 2, "Initial Macro Error ...", "ERROR_INITION (-23)"},
      {-24, 2, "Initial Macro Error ...", "ERROR_MEMORY (-24)"},
      {-25, 2, "Initial Macro Error ...", "ERROR_COMPORT (-25)"},
      {-26, 2, "Initial Macro Error ...", "ERROR_PRINTPORT (-26)"},
      {-27, 2, "Initial Macro Error ...", "ERROR_PARAMETER (-27)"},
      {-28, 2, "Initial Macro Error ...", "ERROR_IF_ELSE (-28)"},
      {-29, 2, "Initial Macro Error ...", "ERROR_PENWIDTH (-29)"},
      {-30, 2, "Initial Macro Error ...", "ERROR_HISTORY_DATA (-30)"},
      {-31, 2, "Initial Macro Error ...", "ERROR_EXPORT (-31)"},
      {-32, 2, "Initial Macro Error ...", "Error Code: -32"},
      {INT32_MIN, 2, "Initial Macro Error ...", "Error Code: -2147483648"},
  };
  for (const Case& c : cases) {
    const Formatted f = Format(c.code, c.detail);
    EXPECT_EQ(c.title, f.title) << c.code << "/" << c.detail;
    EXPECT_EQ(c.line1, f.l1) << c.code << "/" << c.detail;
    // The joined string is empty only when all three lines are, so one check covers them.
    EXPECT_EQ("", f.l2 + f.l3 + f.l4);
  }
}

// The code names the place and the detail the error. In code 0x0203 the low byte 3 is the port and
// the next byte 2 the station. The error kind is shown in the title in hexadecimal: 16 gives "10"
// and 63 gives "3F". Kinds without a text, such as 17 and 36, share one line and a title without a
// number.
TEST(FormatSystemMessageTest, CommunicationErrors) {
  struct Case {
    int kind;
    const char* line3;
    const char* line4;
    const char* title;
  } cases[] = {
      {0, "", "", ""},
      {1, "Communication Busy ...", "", "Communication Error 1"},
      {2, "Receive Unknown Code ...", "", "Communication Error 2"},
      {3, "Controller No Response ...", "Check the Wiring, Communication Parameter setting", "Communication Error 3"},
      {4, "Check Sum Error in HMI Message ...", "", "Communication Error 4"},
      {5, "Check Sum Error in Controller Message ...", "", "Communication 5"},
      {6, "Command Can Not be Executed ...", "", "Communication Error 6"},
      {7, "Address Fault ...", "", "Communication Error 7"},
      {8, "Value is Incorrect ...", "", "Communication Error 8"},
      {9, "Controller is Busy ...", "", "Communication Error 9"},
      {10, "CTS Signal Fail ...", "", "Communication Error A"},
      {11, "No Such Resource ...", "", "Communication Error B"},
      {12, "No Such Service ...", "", "Communication Error C"},
      {13, "Must Retry ...", "", "Communication Error D"},
      {14, "HMI Station Number Error ...", "", "Communication Error E"},
      {15, "Controller Station Number Error ...", "", "Communication Error F"},
      {16, "UART Communication Error ...", "", "Communication Error 10"},
      {17, "Undefine Communication Error ...", "", "Communication Error!!!"},
      {32, "TCP Link Broken...", "", "Communication Error 20"},
      {33, "Trans ID Error...", "", "Communication Error 21"},
      {34, "No TCP Connection...", "", "Communication Error 22"},
      {35, "Gateway Path Unavailable...", "Check the Station No", "Communication Error 23"},
      {36, "Undefine Communication Error ...", "", "Communication Error!!!"},
      {62, "No Communication Lib Load...", "", "Communication Error 3E"},
      {63, "Other Communication Error ...", "", "Communication Error 3F"},
  };
  for (const Case& c : cases) {
    const Formatted f = Format(0x0203, c.kind);
    EXPECT_EQ(c.line3, f.l3) << c.kind;
    EXPECT_EQ(c.line4, f.l4) << c.kind;
    EXPECT_EQ(c.title, f.title) << c.kind;
    // Kinds 32 to 35 are the TCP errors, whose first line names protocol and link instead of a
    // port; one of them is checked after the loop.
    if (c.kind < 32 || c.kind > 35) {
      EXPECT_EQ("Com 3 Station 2:", f.l1) << c.kind;
    }
  }
  // The bits above the kind choose the direction: 0x43 is 0x40 + 3 and reads as a write, 0x03 as a
  // read, and 0x83, which is 0x80 + 3, names neither.
  EXPECT_EQ("Write  Error", Format(0x0203, 0x43).l2);
  EXPECT_EQ("  Error", Format(0x0203, 0x83).l2);
  EXPECT_EQ("Read  Error", Format(0x0203, 0x03).l2);
  // Kind 0x22 is 34, a TCP error, so the low byte 0x12 splits into protocol 1 and link 2, with
  // station 0 from the byte above. Its second line ends in "!!!", which kind 0x23 does not have.
  const Formatted tcp = Format(0x0012, 0x22);
  EXPECT_EQ("Protocol 1 Link 2 Station 0:", tcp.l1);
  EXPECT_EQ("Read  Error!!!", tcp.l2);
  EXPECT_EQ("Communication Error 22", tcp.title);
  EXPECT_EQ("Read  Error", Format(0x0012, 0x23).l2);
  // Port and station are one byte each, so a code with all lower bits set shows 255 for both and
  // the higher bits do not reach the text.
  EXPECT_EQ("Com 255 Station 255:", Format(0x7FFFFFFF, 1).l1);
}

TEST(MsgBoxTest, LinesKeep127Characters) {
  ResetCoreGlobals();
  g_PanelWidth = 640;
  g_PanelHeight = 480;
  CHmiMsgBox box({0, 0, 599, 199}, nullptr);
  const std::string longLine(300, 'L');
  // 300 characters are cut to 127, and a null line is stored as an empty one.
  box.SetLines(longLine.c_str(), "two", nullptr, "");
  EXPECT_EQ(std::string(127, 'L'), box.GetLine(0));
  EXPECT_STREQ("two", box.GetLine(1));
  EXPECT_STREQ("", box.GetLine(2));
  // The first two words are the code and the detail, and the texts expected are those of the pair
  // -15 and 11 in the macro table. They replace the long first line set above.
  const int32_t block[kSystemMessageWords] = {-15, 11, 0, 0, 0};
  box.SetPanelMessage(block);
  EXPECT_STREQ("Divisor is Zero", box.GetTitle());
  EXPECT_STREQ("OverFlow !!!", box.GetLine(0));
  EXPECT_EQ(0, box.HasCloseButton());
}

class SysMsgBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCoreGlobals();
    ResetSyswinGlobals();
    g_PanelWidth = 640;
    g_PanelHeight = 480;
    // This model gets plain CButtonCtrl buttons in client coordinates; the CE test sets its own
    // model id before it makes its box.
    g_ModelId = 0xA0000000u;
    // Deliberately not 0, so the touch test can tell the fixed screen 0 from the current screen.
    g_CurrentScreenId = 7;
  }
  void TearDown() override {
    ResetSyswinGlobals();
    ResetCoreGlobals();
  }
  // Builds the id form of a record: four zero bytes, then the id as a little-endian number.
  static std::vector<uint8_t> IdRecord(uint32_t id) {
    std::vector<uint8_t> r(8, 0);
    platform::StoreU32LE(&r[4], id);
    return r;
  }
  ScriptedPanelDriver driver;
};

TEST_F(SysMsgBoxTest, ButtonsFollowTheFlagWord) {
  CHmiSysMsgBox box({20, 40, 319, 239}, nullptr);  // w 299, h 199
  const char text[] = "Are you sure ?";
  // bw 29, bh 19, kw 90, y 60, y2 102
  box.SetText(reinterpret_cast<const uint8_t*>(text), sizeof text, 0x48);
  auto* yes = dynamic_cast<CButtonCtrl*>(box.GetButton(0));
  auto* no = dynamic_cast<CButtonCtrl*>(box.GetButton(1));
  ASSERT_TRUE(yes && no);
  EXPECT_STREQ("YES", yes->GetCaption());
  EXPECT_STREQ("NO", no->GetCaption());
  EXPECT_EQ((RECT{45, 60, 135, 102}), yes->GetRect());
  EXPECT_EQ((RECT{164, 60, 254, 102}), no->GetRect());
  EXPECT_EQ(static_cast<uint32_t>(g_GfxBlueColour), yes->GetForeColor());
  EXPECT_EQ(2u, box.GetChildCount());

  // 0x12 contains 0x02, which alone gives Cancel in the CE test, but here a single OK button is
  // expected. It is centred at (299 - 90) / 2 = 104, rounded down. The child count falls from 2 to
  // 1, so the earlier buttons are gone.
  box.SetText(reinterpret_cast<const uint8_t*>(text), sizeof text, 0x12);
  auto* ok = dynamic_cast<CButtonCtrl*>(box.GetButton(0));
  ASSERT_TRUE(ok);
  EXPECT_STREQ("OK", ok->GetCaption());
  EXPECT_EQ((RECT{104, 60, 194, 102}), ok->GetRect());
  EXPECT_EQ(nullptr, box.GetButton(1));
  EXPECT_EQ(1u, box.GetChildCount());

  box.SetText(reinterpret_cast<const uint8_t*>(text), sizeof text, 0x10000);
  EXPECT_EQ(nullptr, box.GetButton(0));
  EXPECT_EQ(0u, box.GetChildCount());
  EXPECT_STREQ(text, box.GetText());
}

TEST_F(SysMsgBoxTest, CeButtonsAreKeptInPanelCoordinates) {
  g_ModelId = 0xCE214000u;
  CHmiSysMsgBox box({20, 40, 319, 239}, nullptr);
  EXPECT_EQ(0xE71Cu, box.GetBackColor());
  box.SetText(reinterpret_cast<const uint8_t*>("x"), 2, 0x02);
  auto* cancel = dynamic_cast<CButtonCtrlCE*>(box.GetButton(0));
  ASSERT_TRUE(cancel);
  EXPECT_STREQ("Cancel", cancel->GetTitle());
  // Converting the client's (0, 0) gives its place on the panel, so the expected position holds
  // whatever the title height is.
  POINT origin{0, 0};
  box.ClientToPanelPoint(origin);
  EXPECT_EQ(104 + origin.x, cancel->GetRect().left);
  EXPECT_EQ(60 + origin.y, cancel->GetRect().top);
}

TEST_F(SysMsgBoxTest, RecordsCarryTextsOrMessageIds) {
  CHmiSysMsgBox box({0, 0, 299, 199}, nullptr);
  const auto title = IdRecord(173);
  // A record with an id sets the title id, 173 here; the text record after it changes the title
  // string and nothing else.
  box.SetTitle(title.data(), title.size());
  EXPECT_EQ(173, box.GetTitleId());
  const char named[] = "Warning";
  box.SetTitle(reinterpret_cast<const uint8_t*>(named), sizeof named);
  EXPECT_STREQ("Warning", box.GetTitle());
  EXPECT_EQ(173, box.GetTitleId()) << "a text leaves the id";
  // A text without its terminator inside the record is cut at the record's end.
  const char unterminated[4] = {'A', 'B', 'C', 'D'};
  box.SetText(reinterpret_cast<const uint8_t*>(unterminated), sizeof unterminated, 0);
  EXPECT_STREQ("ABCD", box.GetText());
  // A short record of zeros is an empty text, not an id read past its end.
  const uint8_t zeros[4] = {};
  box.SetText(zeros, sizeof zeros, 0);
  EXPECT_EQ(-1, box.GetTextId());
  EXPECT_STREQ("", box.GetText());
}

// Text-or-id records by hand: an id needs four zero bytes and four more; a
// shorter record is a text, cut at its zero or its end.
TEST(ReadTextOrId, IdsTextsAndTheirEdges) {
  // The id cases go up to 0x7FFFFFFF, the highest that fits a signed 32-bit number; one more,
  // 0x80000000, is refused. A first byte other than zero makes a text whatever follows, so {1, 0,
  // 0, 0, 9, ...} is the one character "\x01".
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
    platform::ReadStatus status;
    bool isId;
    int32_t id;
    std::string text;
  } cases[] = {
      {"no record", {}, platform::ReadStatus::kShort, false, -1, ""},
      {"a text", {'O', 'K', 0, 'x'}, platform::ReadStatus::kValid, false, -1, "OK"},
      {"a text without its zero", {'A', 'B', 'C'}, platform::ReadStatus::kValid, false, -1, "ABC"},
      {"a leading zero is an empty text", {0, 'A', 0, 0, 5, 0, 0, 0}, platform::ReadStatus::kValid, false, -1, ""},
      {"four zeros and no id", {0, 0, 0, 0}, platform::ReadStatus::kValid, false, -1, ""},
      {"four zeros and three bytes", {0, 0, 0, 0, 0xAD, 0, 0}, platform::ReadStatus::kValid, false, -1, ""},
      {"id 173", {0, 0, 0, 0, 0xAD, 0, 0, 0}, platform::ReadStatus::kValid, true, 173, ""},
      {"id 0", {0, 0, 0, 0, 0, 0, 0, 0, 'z'}, platform::ReadStatus::kValid, true, 0, ""},
      {"the highest id", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, platform::ReadStatus::kValid, true, 0x7FFFFFFF, ""},
      {"an id past 31 bits", {0, 0, 0, 0, 0, 0, 0, 0x80}, platform::ReadStatus::kRefused, false, -1, ""},
      {"a text whose fifth byte would be an id", {1, 0, 0, 0, 9, 0, 0, 0}, platform::ReadStatus::kValid, false, -1,
       "\x01"},
  };
  for (const Case& c : cases) {
    // A new result for each case, so an id or text from the case before cannot pass for this
    // one's. Short and refused records are expected to show id -1 and an empty text.
    TextOrId read;
    // An empty vector's data pointer need not be null, so the null is passed explicitly.
    const platform::ReadResult r = ReadTextOrId(c.record.empty() ? nullptr : c.record.data(), c.record.size(), &read);
    EXPECT_EQ(c.status, r.status()) << c.what;
    EXPECT_EQ(c.isId, read.isId) << c.what;
    EXPECT_EQ(c.id, read.id) << c.what;
    EXPECT_EQ(c.text, std::string(read.text)) << c.what;
  }
}

TEST_F(SysMsgBoxTest, ARecordThatDoesNotReadLeavesTitleAndText) {
  CHmiSysMsgBox box({0, 0, 299, 199}, nullptr);
  const char title[] = "Title", text[] = "Body";
  box.SetTitle(reinterpret_cast<const uint8_t*>(title), sizeof title);
  box.SetText(reinterpret_cast<const uint8_t*>(text), sizeof text, 0x10);
  // The last byte 0xF0 sets the top bit of the id, which puts it past 31 bits and gets the record
  // refused.
  const uint8_t refused[8] = {0, 0, 0, 0, 0, 0, 0, 0xF0};
  box.SetTitle(refused, sizeof refused);
  box.SetText(refused, sizeof refused, 0x02);
  EXPECT_STREQ("Title", box.GetTitle());
  EXPECT_EQ(-1, box.GetTitleId());
  EXPECT_STREQ("Body", box.GetText());
  EXPECT_EQ(-1, box.GetTextId());
  EXPECT_EQ(0x02u, box.GetFlags()) << "the flags and buttons follow every call";
  // A null record of size 0 reads as too short, which leaves the text alone just as a refused id
  // does.
  box.SetText(nullptr, 0, 0x10);
  EXPECT_STREQ("Body", box.GetText());
}

TEST_F(SysMsgBoxTest, ClientTouchesGoToThePanelWithScreenZero) {
  CHmiSysMsgBox box({100, 100, 399, 299}, nullptr);
  // The point lies below the title band, in the client area, and must reach the driver in panel
  // coordinates, unchanged.
  box.PenDown(1, 200, 250);
  box.PenUp(1, 202, 251);
  ASSERT_EQ(2u, driver.touches.size());
  EXPECT_EQ(24u, driver.touches[0].event);
  EXPECT_EQ(0u, driver.touches[0].screen);
  EXPECT_EQ(200, driver.touches[0].x);
  EXPECT_EQ(250, driver.touches[0].y);
  EXPECT_EQ(26u, driver.touches[1].event);
  EXPECT_EQ(202, driver.touches[1].x);
  box.PenDown(1, 50, 50);  // outside
  EXPECT_EQ(2u, driver.touches.size());
}

TEST_F(SysMsgBoxTest, TitleDragSendsNothingAndLeavesTheBoxInPlace) {
  CHmiSysMsgBox box({100, 100, 399, 299}, nullptr);
  const RECT before = box.GetRect();
  box.PenDown(1, 150, 110);  // title band (40 high on a 640 panel)
  EXPECT_EQ(1, g_SysWinDragging.load());
  box.PenMove(1, 250, 210);
  // Unlike the CE login children, which report the new position and then the pen up, this box ends
  // a drag without telling the panel. Both its rectangle and its drag rectangle must be back where
  // they began.
  box.PenUp(1, 250, 210);
  EXPECT_EQ(0, g_SysWinDragging.load());
  EXPECT_TRUE(driver.touches.empty()) << "no pen up at the drop point";
  EXPECT_TRUE(driver.positions.empty());
  EXPECT_EQ(before, box.GetRect());
  EXPECT_EQ(before, box.GetDragRect());
}

TEST_F(SysMsgBoxTest, RegistryMakesBothBoxes) {
  // The registry is shared by the whole test program, so it is emptied before and after, and this
  // test sees only the two boxes registered here.
  ClearSystemWindowRegistry();
  RegisterMessageBoxes();
  auto* sys = CreateSystemWindow("CHmiSysMsgBox", {0, 0, 99, 99}, nullptr);
  auto* err = CreateSystemWindow("CHmiMsgBox", {0, 0, 99, 99}, nullptr);
  EXPECT_STREQ("CHmiSysMsgBox", sys->GetTypeName());
  // CHmiMsgBox reports the type name "CHmiWindow", so the name does not tell its class and the
  // cast below does.
  EXPECT_STREQ("CHmiWindow", err->GetTypeName());
  EXPECT_NE(nullptr, dynamic_cast<CHmiMsgBox*>(err));
  // The windows were made without a parent, so no child list deletes them and the test has to.
  delete sys;
  delete err;
  ClearSystemWindowRegistry();
}

}  // namespace
