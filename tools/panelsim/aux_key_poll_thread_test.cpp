// A screen with aux keys, read by the viewer and by panelsim from one project:
// the poll record lists every registered item of the screen, the aux keys'
// included, in the order they stand in the project, and the viewer's length
// check of the record holds.
#include <gtest/gtest.h>

#include "platform/byte_io.h"
#include "platform/ui_services.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/testing/sim_session_test_util.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element.h"
#include "vistell/core/globals.h"
#include "vistell/core/project_file.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/globals.h"
#include "vistell/link/virtual_comm.h"

namespace {

// Items of screen 1 in project order: a display word (MemLen 3), the write
// word of an aux key of code 0x60001 (registered as its read item, count 1,
// MemLen 2), and a byte of a second aux key (MemLen 1). Screen 2 follows with
// one word, so an item left out of screen 1 would shift everything after it.
const char* kDescription = R"(@model AE320401
[Application]
DefaultScreen=1
[Screen]
ID=1
[Element]
Type=5
SubType=1
X=0
Y=0
Width=60
Height=20
ReadMemLen=3
ReadVar=0100A0
[AuxKey]
[Element]
Type=1
SubType=6
KeyID=5
WriteMemLen=2
WriteVar=0100B0
[Element]
Type=12
SubType=2
ReadMemLen=1
ReadVar=0100C0
[Screen]
ID=2
[Element]
Type=5
SubType=1
X=0
Y=0
Width=60
Height=20
ReadMemLen=3
ReadVar=0100D0
)";

std::array<uint8_t, 20> AddressOf(const char* text) {
  ItemDescriptor d;
  ParseItemAddressText(text, d.address);
  std::array<uint8_t, 20> a{};
  std::copy(std::begin(d.address), std::end(d.address), a.begin());
  return a;
}

struct AuxKeyPoll : ::testing::Test {
  void SetUp() override {
    ResetLinkGlobals();
    ResetCoreGlobals();
    ResetProjectGlobals();
    platform::SetUiServices(&ui);
    ASSERT_TRUE(panelsim_test::StartSim(kDescription, panelsim_test::WithPassword("pw"), project, sim));
    panelsim_test::AimConnectionAt(*sim, "pw");
  }
  void TearDown() override {
    g_Drivers.clear();
    SetElementItemRegistrar(nullptr);
    vc.Client().CloseSocket();
    sim.reset();
    platform::SetUiServices(nullptr);
    ResetLinkGlobals();
    ResetCoreGlobals();
    ResetProjectGlobals();
  }
  // The viewer's side: its reader registers the items with the driver.
  void ReadAsTheViewer() {
    g_Drivers = {&vc};
    SetElementItemRegistrar(&RegisterPanelItem);
    ProjectHeader header;
    ASSERT_TRUE(ParseProjectHeader(project.content.data(), project.content.size(), header));
    ASSERT_EQ(ParseProjectText(project.content.data(), project.content.size(), size_t{header.textOffset} + 4,
                               ProjectReadOptions{}, content),
              0)
        << content.error;
  }
  platform::RecordingUiServices ui;
  cinmake::Project project;
  CProjectContent content;
  std::unique_ptr<panelsim::PanelSim> sim;
  VirtualComm vc;
};

TEST_F(AuxKeyPoll, TheRecordCarriesTheAuxKeyItemsInProjectOrder) {
  sim->SetValues(AddressOf("0100A0"), {0x11223344});
  sim->SetValues(AddressOf("0100B0"), {0x5566});
  sim->SetValues(AddressOf("0100C0"), {0x77});
  sim->SetValues(AddressOf("0100D0"), {0x99AABBCC});
  sim->SetOpenScreens({1, 2});
  const std::vector<uint8_t> reply = sim->BuildScreenData();
  // 4 + 44 head bytes; screen 1: 23 bytes and three values of 4 bytes each;
  // screen 2: 23 bytes and one value.
  ASSERT_EQ(reply.size(), 48u + 23 + 12 + 23 + 4);
  EXPECT_EQ(platform::LoadU16LE(reply.data() + 48 + 4), 1);
  EXPECT_EQ(platform::LoadU32LE(reply.data() + 48 + 23), 0x11223344u);
  EXPECT_EQ(platform::LoadU32LE(reply.data() + 48 + 27), 0x5566u);
  EXPECT_EQ(platform::LoadU32LE(reply.data() + 48 + 31), 0x77u);
  EXPECT_EQ(platform::LoadU16LE(reply.data() + 48 + 35 + 4), 2);

  ReadAsTheViewer();
  ASSERT_EQ(vc.Connect(), 1);
  vc.Poll();
  ReplyBuffer records;
  ASSERT_EQ(vc.GetScreenRecords(records.Out()), 2) << "the poll did not pass the length check";
  EXPECT_FALSE(g_SessionLink.Lost());
  // The element of screen 2 comes after the aux keys' values of screen 1.
  ItemDescriptor word;
  uint8_t value[4] = {};
  word.memLen = 3;
  word.count = 1;
  word.value = value;
  word.valueCapacity = sizeof(value);
  ASSERT_EQ(ReadPanelItem(2, 1, &word), 1);
  EXPECT_EQ(platform::LoadU32LE(value), 0x99AABBCCu);
  ASSERT_EQ(ReadPanelItem(1, 1, &word), 1);
  EXPECT_EQ(platform::LoadU32LE(value), 0x11223344u);
}

}  // namespace
