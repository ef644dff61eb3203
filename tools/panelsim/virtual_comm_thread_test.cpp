// VirtualComm against panelsim over loopback: every request family, the poll,
// the connection and the client's reaction to each fault of the panel, with
// each of panelsim's codecs (the viewer's own, and the one written apart).
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>

#include "platform/byte_io.h"
#include "platform/codepage.h"
#include "platform/ui_services.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/project_bytes.h"
#include "tools/panelsim/testing/sim_session_test_util.h"
#include "vistell/core/globals.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/globals.h"
#include "vistell/link/virtual_comm.h"

namespace {

using panelsim::Fault;

// Builds the address of a simulated item: the tag in the first byte, zeros after it. The tests put
// the same tag into `address[0]` of their descriptors, and that is how a registered item and a
// simulated one meet.
std::array<uint8_t, 20> Address(uint8_t tag) {
  std::array<uint8_t, 20> a{};
  a[0] = tag;
  return a;
}

// Fixture that joins one VirtualComm to one simulated panel, run once per codec. The client keeps
// much of its state in process-wide globals, so both ends of every test reset them; otherwise a
// model code or a busy flag set by one test would steer the next.
struct Link : ::testing::TestWithParam<panelsim::Codec> {
  void SetUp() override {
    ResetLinkGlobals();
    ResetCoreGlobals();
    platform::SetUiServices(&ui);
    panelsim::PanelSimConfig config;
    config.password = "pw";
    config.codec = GetParam();
    // The firmware text is read back by the connect test, and the checksum test builds the same
    // project again from these very arguments. A change here has to be made there too.
    config.project = panelsim::MakeProjectFile(0xB0000010, "[Application]\r\nFirmware=3.0068\r\n", GetParam());
    config.bank = std::vector<uint8_t>(3000, 0x5A);
    sim = std::make_unique<panelsim::PanelSim>(config);
    ASSERT_TRUE(sim->Listen());
    panelsim_test::AimConnectionAt(*sim, "pw");
  }
  // The client's socket closes while the simulator still runs, and the UI services are detached
  // before the `ui` member they point to is destroyed.
  void TearDown() override {
    vc.Client().CloseSocket();
    sim.reset();
    platform::SetUiServices(nullptr);
    ResetLinkGlobals();
    ResetCoreGlobals();
  }
  // Control code 0 makes the session's reconnect attempt and writes 1 on success. A failed ASSERT
  // leaves only this helper: the calling test records the failure and runs on.
  void Reconnect() {
    uint32_t ok = 0;
    vc.Control(0, &ok);
    ASSERT_EQ(ok, 1u);
  }
  platform::RecordingUiServices ui;
  std::unique_ptr<panelsim::PanelSim> sim;
  VirtualComm vc;
};

// One row per request operation: what it sends, what it gives, and whether a
// failed transaction raises the link-lost flag.
struct RequestCase {
  const char* name;
  // The first command the call must send. A call may send more after it, since only the front of
  // the list is compared.
  uint32_t command;
  std::function<int(VirtualComm&)> call;
  // The return value for a good answer, for example 112 for the picture from 0,0 to 9,4: 12 header
  // bytes and 10 x 5 pixels of two bytes. After a dropped connection every row must return 0
  // instead.
  int expected;
  bool setsLinkLost;
};

// Runs a read that hands out a buffer, and frees the buffer.
template <typename Read>
int Owned(Read read) {
  ReplyBuffer buffer;
  // The result is taken before `buffer` goes out of scope, so the size survives although the data
  // does not.
  return read(buffer.Out());
}

// Builds the rows with the client as a parameter of each call, so the test can run the same row
// twice, once answered and once cut off.
std::vector<RequestCase> RequestTable() {
  // Static because the calls run after this function has returned, and because a lambda may use a
  // static without capturing it.
  static uint8_t record[23] = {};
  return {
      {"WriteItem", kCmdWriteItem,
       [](VirtualComm& v) {
         uint8_t value[4] = {1, 2, 3, 4};
         ItemDescriptor d;
         // Length code 3 goes with four bytes per value in these tests, so a count of 1 exactly
         // fills the array.
         d.memLen = 3;
         d.count = 1;
         d.value = value;
         d.valueCapacity = 4;
         return v.WriteItem(1, 1, &d);
       },
       0, true},
      {"SendEvent", kCmdPenMove, [](VirtualComm& v) { return v.SendEvent(kCmdPenMove, 1, 10, 20); }, 0, true},
      {"ReadCurve", kCmdCurve, [](VirtualComm& v) { return Owned([&](uint8_t** b) { return v.ReadCurve(1, 7, b); }); }, 0,
       true},
      {"ReadImage", kCmdImageCompressed,
       [](VirtualComm& v) { return Owned([&](uint8_t** b) { return v.ReadImage(0, 0, 9, 4, b); }); }, 112, true},
      {"ReadHistory", kCmdHistory,
       [](VirtualComm& v) { return Owned([&](uint8_t** b) { return v.ReadHistory(1, 0, 3, 0, b); }); }, 30, true},
      {"ReadAlarms", kCmdAlarmStates,
       [](VirtualComm& v) { uint32_t n = 5; return Owned([&](uint8_t** b) { return v.ReadAlarms(kCmdAlarmStates, 0, &n, b); }); },
       0, true},
      {"SendWindowPosition", kCmdWindowPosition, [](VirtualComm& v) { return v.SendWindowPosition(record); }, 0, true},
      {"Login", kCmdLogin, [](VirtualComm& v) { return v.Login("pw"); }, 0, true},
      {"ReadClock", kCmdClock, [](VirtualComm& v) { uint8_t c[14]; return v.ReadClock(c); }, 14, true},
      {"ReadInputText", kCmdInputText,
       [](VirtualComm& v) { uint32_t x; return Owned([&](uint8_t** b) { return v.ReadInputText(b, &x); }); }, 0, true},
      {"ReadPasswordTable", kCmdPasswordTexts, [](VirtualComm& v) { char t[72]; return v.ReadPasswordTable(t); }, 76,
       true},
      {"PressAuxKey", kCmdAuxKey, [](VirtualComm& v) { return v.PressAuxKey(2); }, 0, true},
      {"ReadSystemMessage", kCmdSystemMessage,
       [](VirtualComm& v) { char a[16], b[16]; uint32_t t; return v.ReadSystemMessage(a, 16, b, 16, &t); }, 12, true},
      {"ReadElementVisibility", kCmdElementVisibility,
       [](VirtualComm& v) { return Owned([&](uint8_t** b) { return v.ReadElementVisibility(b); }); }, 0, false},
      {"ReadDateTime", kCmdDateTime, [](VirtualComm& v) { uint8_t d[15]; return v.ReadDateTime(d); }, 15, false},
      {"ReadLcdSettings", kCmdLcdSettings, [](VirtualComm& v) { uint8_t d[2]; return v.ReadLcdSettings(d); }, 0, false},
      {"ReadAudioSettings", kCmdAudioSettings, [](VirtualComm& v) { uint8_t d[4]; return v.ReadAudioSettings(d); }, 0,
       false},
      {"ReadCalibrationStep", kCmdCalibrationStep, [](VirtualComm& v) { uint32_t s; return v.ReadCalibrationStep(&s); },
       0, false},
      {"ReadElementImage", kCmdElementImage,
       [](VirtualComm& v) { return Owned([&](uint8_t** b) { return v.ReadElementImage(1, 2, 0, 0, 3, 1, b); }); }, 16,
       false},
      {"ReadHistoryCurveEnable", kCmdHistoryCurveEnable,
       [](VirtualComm& v) { return Owned([&](uint8_t** b) { return v.ReadHistoryCurveEnable(1, 2, b); }); }, 18, false},
      {"ReadHistoryCurveLimits", kCmdHistoryCurveLimits,
       [](VirtualComm& v) { return Owned([&](uint8_t** b) { return v.ReadHistoryCurveLimits(1, 2, b); }); }, 8, false},
      {"ReadListPage", kCmdListPage,
       [](VirtualComm& v) { return Owned([&](uint8_t** b) { return v.ReadListPage(1, 2, b); }); }, 8, false},
      {"ReadAccountTable", kCmdAccountTable,
       [](VirtualComm& v) { std::vector<uint8_t> t(kAccountTableSize); return v.ReadAccountTable(t.data(), t.size()); },
       static_cast<int>(kAccountTableSize), true},
      {"ReadLoginItems", kCmdLoginItems,
       [](VirtualComm& v) { return Owned([&](uint8_t** b) { return v.ReadLoginItems(b); }); }, 0, true},
      {"ReadLoginBlockA", kCmdLoginBlockA,
       [](VirtualComm& v) { return Owned([&](uint8_t** b) { return v.ReadLoginBlockA(b); }); }, 408, true},
      {"ReadLoginSettings", kCmdLoginSettings,
       [](VirtualComm& v) { return Owned([&](uint8_t** b) { return v.ReadLoginSettings(b); }); }, 8, true},
      {"ReadLoginBlockB", kCmdLoginBlockB,
       [](VirtualComm& v) { return Owned([&](uint8_t** b) { return v.ReadLoginBlockB(b); }); }, 408, true},
      {"SendLoginWindowPosition", kCmdLoginWindowPosition,
       [](VirtualComm& v) { return v.SendLoginWindowPosition(record); }, 0, true},
      {"ReadPanelInfo", kCmdPanelInfo, [](VirtualComm& v) { uint32_t a, b; return v.ReadPanelInfo(&a, &b); }, 0, true},
  };
}

// Each row runs twice against a live connection: first with an ordinary answer, then with the
// connection dropped on the row's own command. The link is repaired at the end of the round so
// that the rows stay independent.
TEST_P(Link, EveryRequestFamilyAnswersAndFailsAsItShould) {
  ASSERT_EQ(vc.Connect(), 1);
  for (const RequestCase& c : RequestTable()) {
    SCOPED_TRACE(c.name);
    // Forgets the log-in of the connect or of the previous round's reconnect, which would
    // otherwise stand at the front of the list.
    sim->ClearRequests();
    EXPECT_EQ(c.call(vc), c.expected);
    auto commands = sim->Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), c.command);
    // The flag has to be down here, or the check after the fault would prove nothing.
    EXPECT_FALSE(g_SessionLink.Lost());

    // The panel drops the connection instead of answering.
    sim->SetFault(Fault::kDropConnection, c.command, 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(c.call(vc), 0);
    ::testing::internal::GetCapturedStderr();
    // Both kinds of row suffer the same drop; the rows marked false must leave the flag down and
    // report the failure by their return value alone.
    EXPECT_EQ(g_SessionLink.Lost(), c.setsLinkLost);
    // Lowers the flag by hand so that the next row starts from a link that is not lost.
    g_SessionLink.Open();
    // Has to come before the reconnect, which logs in again: in the Login row a fault still armed
    // would hit that log-in.
    sim->ClearFault();
    Reconnect();
  }
}

TEST_P(Link, ConnectLogsInAndReadsThePanelInformation) {
  ASSERT_EQ(vc.Connect(), 1);
  EXPECT_FALSE(g_SessionLink.Lost());
  // The project text says 3.0068: the 3 ends up above the low 16 bits and 0068 is kept as hex
  // digits, giving 0x30068.
  EXPECT_EQ(g_PanelFirmware, 0x30068u);
  EXPECT_EQ(g_PanelInfo, 1u);
  // The exact list also fixes the order, log-in first, and shows that connecting asks nothing
  // else.
  EXPECT_EQ(sim->Commands(), (std::vector<uint32_t>{kCmdLogin, kCmdPanelInfo}));
  EXPECT_TRUE(ui.Boxes().empty());
}

// Two ways to be refused: a password the panel does not know, then the right password with the
// panel told to refuse it. Both must end with no connection, a lost link and one message.
TEST_P(Link, RefusedLoginShowsTheWrongPasswordMessage) {
  for (bool byFault : {false, true}) {
    SCOPED_TRACE(byFault);
    g_SessionLink.ConnectionFailed();
    if (byFault) sim->SetFault(Fault::kRefuseLogin, 0, 1);
    else std::snprintf(ConnectionSettings::ConnPass, sizeof(ConnectionSettings::ConnPass), "nope");
    EXPECT_EQ(vc.Connect(), 0);
    EXPECT_TRUE(g_SessionLink.Lost());
    // Puts the right password back, so that in the second round only the fault can cause the
    // refusal.
    std::snprintf(ConnectionSettings::ConnPass, sizeof(ConnectionSettings::ConnPass), "pw");
  }
  auto boxes = ui.Boxes();
  // One box for each round. The ASSERT also guards the index below.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"密碼輸入錯誤，請重新輸入密碼!!");
}

// The login request of the driver interface: 0 only for an accepted password;
// a refusal or a reply that never comes is 1, and neither is a lost link.
TEST_P(Link, LoginRequestTellsARefusalAndAMissingReplyFromAnAcceptance) {
  // The steps share one connection and their order matters: the refusals and the damaged reply
  // must leave the lost flag down, so the dropped connection, which raises it, comes last.
  ASSERT_EQ(vc.Connect(), 1);
  EXPECT_EQ(vc.Login("pw"), 0);
  EXPECT_EQ(vc.Login("nope"), 1);
  sim->SetFault(Fault::kRefuseLogin, 0, 1);
  EXPECT_EQ(vc.Login("pw"), 1);
  // A reply with a bad magic number is no usable answer, so the result is 1 as for a refusal.
  sim->SetFault(Fault::kBadMagic, kCmdLogin, 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(vc.Login("pw"), 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(g_SessionLink.Lost());
  sim->SetFault(Fault::kDropConnection, kCmdLogin, 1);
  ::testing::internal::CaptureStderr();
  // The return value is 0 here just as for an accepted password; only the lost flag checked below
  // tells the two apart.
  EXPECT_EQ(vc.Login("pw"), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(g_SessionLink.Lost());
}

TEST_P(Link, UnreachablePanelShowsTheAddressAndSetsLinkLost) {
  // The port is noted while the simulator lives. Destroying it then leaves a port on which its
  // listener no longer answers.
  uint16_t port = sim->Port();
  sim.reset();
  ConnectionSettings::ConnPort = port;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(vc.Connect(), 0);
  EXPECT_TRUE(g_SessionLink.Lost());
  auto boxes = ui.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  std::string text = WideToUtf8(boxes[0].text);
  // Only the part up to the error code is compared; the code itself is left open.
  EXPECT_NE(text.find("連線遠端127.0.0.1失敗，錯誤碼"), std::string::npos);
  EXPECT_EQ(boxes[0].caption, u"Vistell");
  // The reconnect attempt of the session shows nothing and leaves the link lost.
  g_SessionLink.ConnectionFailed();
  // Starts at 9, so the 0 expected below must have been written by the call.
  uint32_t ok = 9;
  vc.Control(0, &ok);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ok, 0u);
  EXPECT_EQ(ui.Boxes().size(), 1u);
  EXPECT_TRUE(g_SessionLink.Lost());
}

// Control code 1 gives the size of the panel's project and code 2 its CRC-32, which is how a
// client can notice that the project was exchanged while it was away.
TEST_P(Link, ControlReadsSizeAndCrcAndSeesAChangedProjectAfterReconnect) {
  ASSERT_EQ(vc.Connect(), 1);
  uint32_t size = 0, crc = 0;
  vc.Control(1, &size);
  vc.Control(2, &crc);
  // Relies on MakeProjectFile giving the same bytes for the same arguments, since the panel's copy
  // was built separately in SetUp.
  std::vector<uint8_t> first = panelsim::MakeProjectFile(0xB0000010, "[Application]\r\nFirmware=3.0068\r\n", GetParam());
  EXPECT_EQ(size, first.size());
  EXPECT_EQ(crc, crc32(0, first.data(), static_cast<uInt>(first.size())));
  std::vector<uint8_t> changed =
      panelsim::MakeProjectFile(0xB0000010, "[Application]\r\nFirmware=3.0069\r\nx=1\r\n", GetParam());
  // The exchange waits for the next log-in, so the reconnect below is what brings it into effect.
  sim->ChangeProjectOnNextLogin(changed, {});
  Reconnect();
  uint32_t newCrc = 0;
  vc.Control(2, &newCrc);
  EXPECT_EQ(newCrc, crc32(0, changed.data(), static_cast<uInt>(changed.size())));
  // Makes sure the two projects really differ in checksum; otherwise the comparison above could
  // pass on the old one.
  EXPECT_NE(newCrc, crc);
}

// One poll has to bring in everything at once: item values of three lengths on two screens, the
// screen records, the panel's state and the remote lock. The items are registered before
// connecting so that the first poll already fills them.
TEST_P(Link, PollFillsItemsRecordsLoginWindowAndRemoteLock) {
  g_TotalLanguage = 2;
  panelsim::SimScreen main;
  main.number = 3;
  main.rect = {0, 0, 799, 479};
  // Each item is an address, a length code and a count, and must agree with the descriptors
  // registered below: code 1 twice, code 3 once, and code 255 five times on the popup.
  main.items = {{Address(1), 1, 2}, {Address(2), 3, 1}};
  panelsim::SimScreen popup;
  popup.number = 9;
  popup.flags = 1;
  popup.items = {{Address(3), 255, 5}};
  sim->SetScreens({main, popup});
  sim->SetOpenScreens({3, 9});
  // 0x1234 is too large for a one-byte item: only the low byte 0x34 arrives, as checked below.
  sim->SetValues(Address(1), {0x1234, 0x56});
  sim->SetValues(Address(2), {0xCAFEBABE});
  sim->SetValues(Address(3), {1, 2, 3, 4, 5});
  panelsim::SimHead head;
  head.level = 4;
  head.language = 1;
  // With no login items set, this flag byte alone opens the login window.
  head.windowFlags = 0x80;
  sim->SetHead(head);
  sim->SetRemoteLock(1);
  ItemDescriptor a, b, c;
  a.address[0] = 1, a.memLen = 1, a.count = 2;
  b.address[0] = 2, b.memLen = 3, b.count = 1;
  c.address[0] = 3, c.memLen = 255, c.count = 5;
  vc.RegisterItem(3, 1, &a);
  vc.RegisterItem(3, 2, &b);
  vc.RegisterItem(9, 1, &c);
  ASSERT_EQ(vc.Connect(), 1);
  // Drops the log-in and panel information, leaving just what the poll sends.
  sim->ClearRequests();
  vc.Poll();
  EXPECT_EQ(sim->Commands(), (std::vector<uint32_t>{kCmdScreenData, kCmdLoginItems, kCmdRemoteLock}));
  // The registrations were made without a value buffer. The buffers are attached only now, for
  // ReadItem to copy the polled values into.
  uint8_t va[2], vb[4], vcv[5];
  a.value = va, a.valueCapacity = 2;
  b.value = vb, b.valueCapacity = 4;
  c.value = vcv, c.valueCapacity = 5;
  ASSERT_EQ(vc.ReadItem(3, 1, &a), 1);
  ASSERT_EQ(vc.ReadItem(3, 2, &b), 1);
  ASSERT_EQ(vc.ReadItem(9, 1, &c), 1);
  EXPECT_EQ(va[0], 0x34);
  EXPECT_EQ(va[1], 0x56);
  EXPECT_EQ(platform::LoadU32LE(vb), 0xCAFEBABEu);
  EXPECT_EQ(vcv[4], 5);
  ReplyBuffer records;
  ASSERT_EQ(vc.GetScreenRecords(records.Out()), 2);
  // The records are 19 bytes long, so offset 19 is the popup's screen number and offset 21 its
  // flag.
  EXPECT_EQ(platform::LoadU16LE(records.get() + 19), 9);
  EXPECT_EQ(records.get()[21], 1);
  EXPECT_EQ(g_CurrentScreenId, 3);
  EXPECT_EQ(PanelStatus.currentLevel, 4);
  EXPECT_EQ(g_CurrentLanguage, 1);
  EXPECT_EQ(g_RemoteLock, 1);
  EXPECT_EQ(g_LoginWindowOpen, 1);  // the flag byte, no login items

  // A non-empty login-item list decides: its first item is a keyboard.
  platform::ByteWriter items;
  // The two bytes after the four zeros are 1 and 2 here; the CE panel test sends 1 and 1 there and
  // gets an open login window.
  items.Zeros(4);
  items.U8(1);
  items.U8(2);
  items.Zeros(12);
  items.U32LE(1);
  items.Bytes("T");
  items.U32LE(0);
  sim->SetLoginItems(items.Release());
  vc.Poll();
  // The head still carries 0x80, so this shows that a list with items in it outranks the flag
  // byte.
  EXPECT_EQ(g_LoginWindowOpen, 0);

  // A value the panel changes shows at the next poll.
  sim->SetValues(Address(2), {7});
  vc.Poll();
  // `b` still points at `vb`, so this read overwrites the earlier 0xCAFEBABE.
  vc.ReadItem(3, 2, &b);
  EXPECT_EQ(platform::LoadU32LE(vb), 7u);
  EXPECT_FALSE(g_SessionLink.Lost());
}

// The driver's generation moves when the panel may have told something new
// and stands still while questions asked again and again get the answers
// they got before, so the session can leave an unchanged frame alone.
TEST_P(Link, DataGenerationMovesOnlyWithNewsFromThePanel) {
  panelsim::SimScreen main;
  main.number = 3;
  main.rect = {0, 0, 799, 479};
  main.items = {{Address(1), 3, 1}};
  sim->SetScreens({main});
  sim->SetOpenScreens({3});
  sim->SetValues(Address(1), {41});
  ItemDescriptor a;
  a.address[0] = 1, a.memLen = 3, a.count = 1;
  ASSERT_EQ(vc.Connect(), 1);
  // Runs one step and tells whether the generation changed across it. Only inequality is tested,
  // so a step may move it by more than one.
  auto moves = [&](const std::function<void()>& step) {
    const uint64_t before = vc.DataGeneration();
    step();
    return vc.DataGeneration() != before;
  };
  auto visibility = [&] { Owned([&](uint8_t** out) { return vc.ReadElementVisibility(out); }); };
  auto alarmStates = [&] {
    // Set afresh for every call, because ReadAlarms writes the number it got back through the
    // pointer.
    uint32_t count = 4;
    Owned([&](uint8_t** out) { return vc.ReadAlarms(kCmdAlarmStates, 1, &count, out); });
  };
  // Registering an item counts as news by itself, before the panel is asked anything.
  EXPECT_TRUE(moves([&] { vc.RegisterItem(3, 1, &a); }));
  EXPECT_TRUE(moves([&] { vc.Poll(); })) << "the first answers";
  EXPECT_TRUE(moves(visibility));
  EXPECT_TRUE(moves(alarmStates));
  // Asked again, answered the same: nothing new.
  for (int round = 0; round < 3; ++round) {
    // The poll, the visibility and the alarm question take turns, so each answer must be compared
    // with the last one to the same question, not simply with the last reply received.
    EXPECT_FALSE(moves([&] { vc.Poll(); })) << round;
    EXPECT_FALSE(moves(visibility)) << round;
    EXPECT_FALSE(moves(alarmStates)) << round;
  }
  // An item registered afresh starts empty: the next poll fills it, although
  // the panel's answer is the one it gave before.
  vc.UnregisterItem(3, 1, nullptr);
  // Done outside `moves`, because registering moves the generation too and only the poll is to be
  // measured.
  vc.RegisterItem(3, 1, &a);
  EXPECT_TRUE(moves([&] { vc.Poll(); })) << "a fresh copy filled";
  // A value, the open screens, the panel's state, the remote lock: each is news.
  const std::vector<std::pair<const char*, std::function<void()>>> news = {
      {"value", [&] { sim->SetValues(Address(1), {42}); }},
      {"screens", [&] { sim->SetOpenScreens({}); }},
      {"level", [&] {
         panelsim::SimHead head;
         head.level = 7;
         sim->SetHead(head);
       }},
      {"remote lock", [&] { sim->SetRemoteLock(1); }},
  };
  // The change is made outside `moves`, so it is the poll that has to notice it. The second poll
  // must then find the generation at rest again.
  for (const auto& [name, change] : news) {
    change();
    EXPECT_TRUE(moves([&] { vc.Poll(); })) << name;
    EXPECT_FALSE(moves([&] { vc.Poll(); })) << name << ", polled again";
  }
  // A different answer to a repeated question is news too.
  panelsim::CannedReply hidden;
  // The canned reply stays in force, so the first question sees a new answer and the second sees
  // the same one again.
  hidden.payload = {3, 0, 0, 0, 1};
  sim->SetReply(kCmdElementVisibility, hidden);
  EXPECT_TRUE(moves(visibility));
  EXPECT_FALSE(moves(visibility));
  // Anything else asked of the panel, and every touch, may change what it shows.
  EXPECT_TRUE(moves([&] { vc.SendEvent(kCmdPenDown, 3, 10, 10); }));
  // The same picture is asked for twice and both times count: picture replies are not compared
  // with earlier ones.
  EXPECT_TRUE(moves([&] { Owned([&](uint8_t** out) { return vc.ReadImage(0, 0, 3, 3, out); }); }));
  EXPECT_TRUE(moves([&] { Owned([&](uint8_t** out) { return vc.ReadImage(0, 0, 3, 3, out); }); }));
  // A question without a usable answer leaves the generation moving.
  sim->SetFault(Fault::kBadMagic, kCmdElementVisibility, 1);
  // The generation must not stand still here, since nothing shows that the panel's state is
  // unchanged.
  EXPECT_TRUE(moves(visibility));
}

// The flag byte that opens the login window on the B panel is ignored once the model code starts
// with CE; only the login items can open it.
TEST_P(Link, PollOnCePanelTakesTheLoginWindowFromTheItemsOnly) {
  g_ModelId = 0xCE000010;
  panelsim::SimHead head;
  // The same 0x80 as in the poll test above, this time expected to have no effect.
  head.windowFlags = 0x80;
  sim->SetHead(head);
  ASSERT_EQ(vc.Connect(), 1);
  vc.Poll();
  EXPECT_EQ(g_LoginWindowOpen, 0);
  platform::ByteWriter items;
  items.Zeros(4);
  items.U8(1);
  items.U8(1);
  items.Zeros(12);
  items.U8(1);
  items.U8(1);
  items.U32LE(0);
  items.U32LE(0);
  sim->SetLoginItems(items.Release());
  vc.Poll();
  EXPECT_EQ(g_LoginWindowOpen, 1);
}

TEST_P(Link, PollThatLosesTheScreenDataStopsAndRaisesLinkLost) {
  ASSERT_EQ(vc.Connect(), 1);
  sim->SetFault(Fault::kDropConnection, kCmdScreenData, 1);
  sim->ClearRequests();
  ::testing::internal::CaptureStderr();
  vc.Poll();
  ::testing::internal::GetCapturedStderr();
  // An undisturbed poll sends three requests. Losing the first must keep the login items and the
  // remote lock from being asked at all.
  EXPECT_EQ(sim->Commands(), (std::vector<uint32_t>{kCmdScreenData}));
  EXPECT_TRUE(g_SessionLink.Lost());
}

TEST_P(Link, StreamFaultsOnThePollEndInALostLinkInsteadOfSilentFailures) {
  struct Case {
    Fault fault;
    bool thenClose;
  };
  // Every one of these leaves the reply stream out of step: the connection is
  // closed, so the session reconnects instead of failing every later request.
  for (Case c : {Case{Fault::kBadMagic, false}, Case{Fault::kCutHeader, true}, Case{Fault::kCutPayload, true}}) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    // The round before ended with a closed connection and a raised flag, so each round connects
    // anew and then lowers the flag.
    Reconnect();
    g_SessionLink.Open();
    // The client's level is 0 and the panel's is 9, so a level taken from the damaged reply would
    // show.
    PanelStatus.currentLevel = 0;
    panelsim::SimHead head;
    head.level = 9;
    sim->SetHead(head);
    // The cut replies are followed by a close from the panel. After the bad magic number the panel
    // keeps the connection open, so there the client has to close it itself.
    sim->SetFault(c.fault, kCmdScreenData, 1, 0, c.thenClose);
    ::testing::internal::CaptureStderr();
    vc.Poll();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(PanelStatus.currentLevel, 0);
    EXPECT_TRUE(g_SessionLink.Lost());
    EXPECT_FALSE(vc.Client().HasHandle());
  }
}

TEST_P(Link, StaleRepliesDoNotDisturbThePoll) {
  panelsim::SimHead head;
  head.level = 6;
  sim->SetHead(head);
  ASSERT_EQ(vc.Connect(), 1);
  // Three stale replies, one for each of the three requests a poll sends.
  sim->SetFault(Fault::kStaleReply, 0, 3);
  ::testing::internal::CaptureStderr();
  vc.Poll();
  ::testing::internal::GetCapturedStderr();
  // The level comes from the real answer, so the stale reply was skipped and not taken for it.
  EXPECT_EQ(PanelStatus.currentLevel, 6);
  EXPECT_FALSE(g_SessionLink.Lost());
}

TEST_P(Link, BusyPenDownKeepsTheFirstTickUntilAnOrdinaryAnswer) {
  ASSERT_EQ(vc.Connect(), 1);
  // The first two pen-downs are answered busy and the third is answered normally.
  sim->SetFault(Fault::kBusyPenDown, 0, 2);
  EXPECT_EQ(vc.SendEvent(kCmdPenDown, 1, 5, 5), 0);
  EXPECT_EQ(g_PanelBusy, 1);
  uint32_t since = g_PanelBusySince;
  // Moves the stored tick back by 50, so that a second busy answer that stamped it again would be
  // seen even within the same tick.
  g_PanelBusySince = since - 50;
  vc.SendEvent(kCmdPenDown, 1, 5, 5);
  EXPECT_EQ(g_PanelBusySince, since - 50);
  vc.SendEvent(kCmdPenUp, 1, 5, 5);
  // A pen-up does not end the busy state; it takes the next pen-down that is answered normally.
  EXPECT_EQ(g_PanelBusy, 1);
  vc.SendEvent(kCmdPenDown, 1, 5, 5);
  EXPECT_EQ(g_PanelBusy, 0);
  EXPECT_EQ(g_PanelBusySince, 0u);
  auto requests = sim->Requests();
  EXPECT_EQ(requests.back().header.arg1, 5u);
}

TEST_P(Link, PenEventsActOnThePanelAndShowAtTheNextPoll) {
  panelsim::SimScreen screen;
  screen.number = 1;
  screen.items = {{Address(8), 3, 1}};
  sim->SetScreens({screen});
  sim->SetPenHandler([](panelsim::PanelSim& panel, uint32_t command, uint32_t, int32_t x, int32_t y) {
    // Acts on the pen-up only and packs both coordinates into one number: 12 and 34 give 12034, so
    // swapped or lost coordinates would show.
    if (command == kCmdPenUp) panel.SetValues(Address(8), {static_cast<uint32_t>(x * 1000 + y)});
  });
  ItemDescriptor d;
  d.address[0] = 8;
  d.memLen = 3;
  d.count = 1;
  vc.RegisterItem(1, 1, &d);
  ASSERT_EQ(vc.Connect(), 1);
  vc.SendEvent(kCmdPenDown, 1, 12, 34);
  vc.SendEvent(kCmdPenUp, 1, 12, 34);
  vc.Poll();
  uint8_t value[4] = {};
  d.value = value;
  d.valueCapacity = 4;
  ASSERT_EQ(vc.ReadItem(1, 1, &d), 1);
  EXPECT_EQ(platform::LoadU32LE(value), 12034u);
}

TEST_P(Link, WriteItemUpdatesPanelMemoryAndTheCachedValue) {
  ItemDescriptor reg;
  reg.address[0] = 4;
  reg.memLen = 2;
  reg.count = 2;
  // The registration holds two values of two bytes, so its cached copy has room for four bytes.
  vc.RegisterItem(1, 4, &reg);
  ASSERT_EQ(vc.Connect(), 1);
  uint8_t value[4] = {0x11, 0x22, 0x33, 0x44};
  ItemDescriptor w = reg;
  w.value = value;
  w.valueCapacity = 4;
  // The caller claims more values than the registration holds: only what the
  // registered buffer holds is cached.
  w.count = 3;
  uint8_t bigger[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  w.value = bigger;
  w.valueCapacity = 6;
  EXPECT_EQ(vc.WriteItem(1, 4, &w), 0);
  // The panel receives all three values, low byte first: bytes 0x11 and 0x22 make 0x2211.
  EXPECT_EQ(sim->Values(Address(4)), (std::vector<uint32_t>{0x2211, 0x4433, 0x6655}));
  uint8_t read[6] = {};
  // The copy keeps the count of 3 and the capacity of 6, so the read asks for more than is cached.
  ItemDescriptor r = w;
  r.value = read;
  ASSERT_EQ(vc.ReadItem(1, 4, &r), 1);
  // Byte 3 is the last one cached. Byte 4 belongs to the third value and keeps the zero it started
  // with.
  EXPECT_EQ(read[3], 0x44);
  EXPECT_EQ(read[4], 0);
}

// Feeds hand-made replies to single requests to pin down how they are decoded. A canned reply is a
// status, two arguments and a payload, and it keeps answering its command until it is replaced or
// cleared.
TEST_P(Link, RequestDetails) {
  ASSERT_EQ(vc.Connect(), 1);
  // Curve: the matching record of two.
  platform::ByteWriter curve;
  for (uint16_t element : {5, 7}) {
    // The length 7 counts the two 16-bit numbers and the three data bytes, but not the length
    // field itself.
    curve.U32LE(7);
    curve.U16LE(1);
    curve.U16LE(element);
    curve.Bytes(element == 5 ? "aaa" : "bbb");
  }
  sim->SetReply(kCmdCurve, {0, 0, 0, curve.Release()});
  ReplyBuffer data;
  ASSERT_EQ(vc.ReadCurve(1, 7, data.Out()), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), 3), "bbb");
  // A curve record longer than the reply is an error.
  sim->SetReply(kCmdCurve, {0, 0, 0, {0xFF, 0, 0, 0, 1, 0, 7, 0}});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(vc.ReadCurve(1, 7, data.Out()), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Curve data error"), std::string::npos);

  // Image: an empty compressed answer falls back to the plain request.
  sim->SetReply(kCmdImageCompressed, {0, 0, 0, {}});
  sim->ClearRequests();
  // 12 header bytes and 4 x 2 pixels of two bytes make 28; the corners passed in are inclusive.
  EXPECT_EQ(vc.ReadImage(0, 0, 3, 1, data.Out()), 28);  // a picture record of 4 x 2
  EXPECT_EQ(sim->Commands(), (std::vector<uint32_t>{kCmdImageCompressed, kCmdImage}));
  // The second argument packs the lower right corner, with y = 1 in the upper half and x = 3 in
  // the lower.
  EXPECT_EQ(sim->Requests()[0].header.arg2, (1u << 16) | 3u);
  // A decompressed size past the cap, or data that does not inflate: 0.
  sim->SetReply(kCmdImageCompressed, {0, 0, 0, {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3}});
  // The first four bytes are the announced size, low byte first: 0x7FFFFFFF, about 2 GB, for three
  // bytes of data.
  EXPECT_EQ(vc.ReadImage(0, 0, 3, 1, data.Out()), 0);
  sim->SetReply(kCmdImageCompressed, {0, 0, 0, {16, 0, 0, 0, 1, 2, 3}});
  // A failed read hands out no buffer, whatever the pointer held before.
  uint8_t marker = 0;
  // A pointer left as it was would have a caller free memory that never came from the read.
  uint8_t* none = &marker;
  EXPECT_EQ(vc.ReadImage(0, 0, 3, 1, &none), 0);
  EXPECT_EQ(none, nullptr);

  // Password table of a B panel from the numbers request.
  g_ModelId = 0xB0000010;
  sim->SetReply(kCmdPasswordTexts, {0, 0, 0, {}});
  char table[72] = {};
  EXPECT_EQ(vc.ReadPasswordTable(table), 36);
  // The number is written in hex: 0x457 is 4 x 256 + 5 x 16 + 7 = 1111. A B panel pads it to eight
  // digits, while the AE model below leaves it unpadded.
  EXPECT_STREQ(table, "00000457");  // 1111
  g_ModelId = 0xAE000010;
  vc.ReadPasswordTable(table);
  EXPECT_STREQ(table, "457");
  sim->ClearReply(kCmdPasswordTexts);
  vc.ReadPasswordTable(table);
  // With the canned reply gone the simulator's own texts answer. An entry takes nine bytes, eight
  // characters and a terminator, so offset 9 is the second.
  EXPECT_STREQ(table + 9, "2222");

  // System message: an empty first text with a number behind it.
  platform::ByteWriter message;
  message.U32LE(3);
  message.U32LE(0xABCD);
  message.Bytes("hello");
  // The reply arguments are the two text lengths, 0 and 5. The payload is the type, the number and
  // five letters, 4 + 4 + 5 = 13 bytes, which is also the return value.
  sim->SetReply(kCmdSystemMessage, {0, 0, 5, message.bytes()});
  char text[16], title[16];
  uint32_t type = 0;
  EXPECT_EQ(vc.ReadSystemMessage(text, sizeof(text), title, sizeof(title), &type), 13);
  EXPECT_EQ(type, 3u);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(platform::LoadU32LE(reinterpret_cast<uint8_t*>(text) + 4), 0xABCDu);
  EXPECT_STREQ(title, "hello");
  char small[3];
  vc.ReadSystemMessage(text, sizeof(text), small, sizeof(small), &type);
  // A buffer of three bytes gets two letters and the terminator.
  EXPECT_STREQ(small, "he");
  // Lengths beyond the payload change nothing.
  sim->SetReply(kCmdSystemMessage, {0, 0, 500, message.bytes()});
  std::strcpy(title, "keep");
  type = 99;
  // The second text claims 500 bytes of a 13-byte payload, so the whole reply is rejected before
  // any output is written.
  EXPECT_EQ(vc.ReadSystemMessage(text, sizeof(text), title, sizeof(title), &type), 0);
  EXPECT_STREQ(title, "keep");
  EXPECT_EQ(type, 99u);

  // Alarms: resynchronise on status 2, busy on others.
  sim->SetReply(kCmdAlarmHistory, {2, 0, 17, {1, 2}});
  uint32_t count = 4;
  ReplyBuffer alarms;
  EXPECT_EQ(vc.ReadAlarms(kCmdAlarmHistory, 0, &count, alarms.Out()), -3);
  // The panel's own count replaces the 4 that was asked for.
  EXPECT_EQ(count, 17u);
  // A resynchronising state answer is handed on without its length: the
  // count names no more 10-byte records than the payload holds.
  sim->SetReply(kCmdAlarmStates, {2, 0, 17, std::vector<uint8_t>(25, 0)});
  count = 4;
  EXPECT_EQ(vc.ReadAlarms(kCmdAlarmStates, 1, &count, alarms.Out()), -3);
  // The panel names 17, but 25 bytes hold only two whole records of 10.
  EXPECT_EQ(count, 2u);
  sim->SetReply(kCmdAlarmHistory, {5, 0, 17, {}});
  ::testing::internal::CaptureStderr();
  // On the busy path no buffer is handed out, so the test can pass null for it.
  EXPECT_EQ(vc.ReadAlarms(kCmdAlarmHistory, 0, &count, nullptr), -2);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("GET ALARM is BUSY"), std::string::npos);
  EXPECT_EQ(count, 0u);

  // Element image: busy, then a table that would not fit.
  sim->SetReply(kCmdElementImage, {2, 0, 0, {}});
  // Status 2 means busy for this request and gives -1, whereas the alarm requests above turn the
  // same status into -3.
  EXPECT_EQ(vc.ReadElementImage(1, 2, 0, 0, 3, 3, data.Out()), -1);
  std::vector<uint8_t> tiny(100);
  EXPECT_EQ(vc.ReadAccountTable(tiny.data(), tiny.size()), 0);

  // Settings read from the reply arguments: contrast in the low byte of the
  // first, volume and buzzer in the first, the indicators in the second.
  sim->SetReply(kCmdLcdSettings, {0, 0x0507, 0, {}});
  // 0x3201 splits into 1 for the first byte and 0x32 = 50 for the second; 0x0100 gives 0 and 1 for
  // the last two.
  sim->SetReply(kCmdAudioSettings, {0, 0x3201, 0x0100, {}});
  uint8_t lcd[2], audio[4];
  vc.ReadLcdSettings(lcd);
  EXPECT_EQ(lcd[0], 0x07);
  EXPECT_EQ(lcd[1], 0x05);
  vc.ReadAudioSettings(audio);
  EXPECT_EQ(audio[0], 1);
  EXPECT_EQ(audio[1], 50);
  EXPECT_EQ(audio[2], 0);
  EXPECT_EQ(audio[3], 1);
  // Rejected, busy and malformed answers are still answers, so none of them may count as a lost
  // link.
  EXPECT_FALSE(g_SessionLink.Lost());
}

// Checks both layouts a rendered rectangle can arrive in, first from the fixture's B panel and
// then from a CE panel that takes its place.
TEST_P(Link, PanelRenderedRectanglesArePictureRecordsOrOnCePanelsBitmaps) {
  Reconnect();
  ReplyBuffer data;
  // x 0 to 39, rows 20 and 21: a picture record of 40 x 2 in two stripe colours.
  ASSERT_EQ(vc.ReadImage(0, 20, 39, 21, data.Out()), 12 + 40 * 2 * 2);
  // The record's width and height are stored high byte first, while the pixels from offset 12 on
  // are low byte first.
  EXPECT_EQ(platform::LoadU16BE(data.get()), 40);
  EXPECT_EQ(platform::LoadU16BE(data.get() + 2), 2);
  EXPECT_EQ(data.get()[4], 16);
  int orange = 0, blue = 0;
  for (int i = 0; i < 80; ++i) {
    const uint16_t c = platform::LoadU16LE(data.get() + 12 + 2 * i);
    orange += c == 0xFD20;
    blue += c == 0x041F;
  }
  // Each of the 80 pixels must be one of the two colours, and the checks below demand that both
  // occur.
  EXPECT_EQ(orange + blue, 80);
  EXPECT_GT(orange, 0);
  EXPECT_GT(blue, 0);

  // A CE panel answers with a BMP file: bottom-up 16-bit rows with the
  // RGB565 masks, each row padded to four bytes.
  panelsim::PanelSimConfig config;
  config.password = "pw";
  config.codec = GetParam();
  config.project = panelsim::MakeProjectFile(0xCE000010, "[Application]\r\nFirmware=3.0068\r\n", GetParam());
  sim = std::make_unique<panelsim::PanelSim>(config);
  ASSERT_TRUE(sim->Listen());
  // The new simulator listens on a port of its own, so the client has to be pointed at it before
  // reconnecting.
  ConnectionSettings::ConnPort = sim->Port();
  Reconnect();
  // Three pixels of two bytes make 6, padded to 8. The 66 bytes before them are the 14-byte file
  // header, the 40-byte info header and three 4-byte colour masks.
  ASSERT_EQ(vc.ReadImage(0, 0, 2, 0, data.Out()), 66 + 8);
  EXPECT_EQ(data.get()[0], 'B');
  EXPECT_EQ(data.get()[1], 'M');
  EXPECT_EQ(platform::LoadU32LE(data.get() + 2), 74u);
  EXPECT_EQ(platform::LoadU32LE(data.get() + 10), 66u);
  EXPECT_EQ(platform::LoadU32LE(data.get() + 18), 3u);
  // A positive height is what marks the rows as stored bottom-up.
  EXPECT_EQ(platform::LoadU32LE(data.get() + 22), 1u);
  EXPECT_EQ(platform::LoadU16LE(data.get() + 28), 16);
  // Compression type 3 says that colour masks follow the info header; the one for red is checked
  // at offset 54.
  EXPECT_EQ(platform::LoadU32LE(data.get() + 30), 3u);
  EXPECT_EQ(platform::LoadU32LE(data.get() + 54), 0xF800u);
  EXPECT_EQ(platform::LoadU16LE(data.get() + 72), 0);  // the padding
}

TEST_P(Link, DisconnectForgetsItemsAndSendsTheCloseNotice) {
  ItemDescriptor d;
  d.memLen = 3;
  d.count = 1;
  vc.RegisterItem(1, 1, &d);
  ASSERT_EQ(vc.Connect(), 1);
  vc.Disconnect();
  EXPECT_EQ(sim->Commands().back(), static_cast<uint32_t>(kCmdCloseNotice));
  // The item was registered before connecting, so a result of 0 means the disconnect dropped the
  // registration along with the socket.
  EXPECT_EQ(vc.ReadItem(1, 1, &d), 0);
  EXPECT_FALSE(vc.Client().HasHandle());
}

// Both clients read the same connection settings and so log in to the same panel; each must go on
// getting its own answers.
TEST_P(Link, SeveralConnectionsAreServedAtOnce) {
  VirtualComm second;
  ASSERT_EQ(vc.Connect(), 1);
  ASSERT_EQ(second.Connect(), 1);
  uint8_t clock[14];
  EXPECT_EQ(vc.ReadClock(clock), 14);
  EXPECT_EQ(second.ReadClock(clock), 14);
  EXPECT_EQ(sim->LoginCount(), 2);
  // TearDown closes only the fixture's client, so this one is closed here while the simulator is
  // still running.
  second.Client().CloseSocket();
}

// Runs every Link test once for each codec; without this line the parameterised tests would have
// no instances to run.
INSTANTIATE_TEST_SUITE_P(Codecs, Link, panelsim_test::kBothCodecs, panelsim_test::CodecTestName);

}  // namespace
