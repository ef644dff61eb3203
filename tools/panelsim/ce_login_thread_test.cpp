// panelsim playing a CE panel's login: the login items it lists, and a level
// and password entered by touches at the places the viewer draws the
// controls (worked out by hand: CE windows have a 40-pixel title and their
// client area starts 3 pixels in).
#include <gtest/gtest.h>

#include "platform/byte_io.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/testing/sim_session_test_util.h"
#include "vistell/core/globals.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/globals.h"
#include "vistell/link/login_item.h"
#include "vistell/link/rpc_client.h"

namespace {

const char* kDescription = R"(@model CE800401
[Application]
DefaultScreen=1
[Screen]
ID=1
[Screen]
ID=2
)";

// A key of level 1 (LevelPrompt on) on screen 1 that leads to screen 2.
const char* kLockedKeyDescription = R"(@model CE800401
[Application]
DefaultScreen=1
LevelPrompt=1
[Screen]
ID=1
[Element]
Type=1
SubType=7
X=600
Y=400
Width=100
Height=50
Level=1
GoToScreen=2
[Screen]
ID=2
)";

struct CeLoginSim : ::testing::TestWithParam<uint32_t> {
  void SetUp() override {
    ResetCoreGlobals();
    panelsim::PanelSimConfig config = panelsim_test::WithPassword("1");
    config.firmware = GetParam();
    ASSERT_TRUE(panelsim_test::StartSim(description, config, sim));
    ASSERT_TRUE(panelsim_test::LogIn(*sim, client, "1"));
  }
  void TearDown() override {
    client.CloseSocket();
    sim.reset();
    ResetLinkGlobals();
    ResetCoreGlobals();
  }
  void Touch(int32_t x, int32_t y) {
    for (uint32_t command : {kCmdPenDown, kCmdPenUp}) {
      uint32_t px = static_cast<uint32_t>(x), py = static_cast<uint32_t>(y);
      ASSERT_GE(client.Request(command, 1, &px, &py, nullptr, 2000), 0);
    }
  }
  std::vector<LoginItem> Items() {
    ReplyBuffer payload;
    const int n = client.Request(kCmdLoginItems, 0, nullptr, nullptr, payload.Out(), 2000);
    std::vector<LoginItem> items;
    if (n > 0) {
      EXPECT_TRUE(ParseRecordList(payload.get(), static_cast<size_t>(n), items, 0)) << "a whole list";
    }
    return items;
  }
  const LoginItem* Find(const std::vector<LoginItem>& items, uint8_t type) {
    for (const LoginItem& i : items)
      if (i.type == type) return &i;
    return nullptr;
  }
  uint16_t ShownScreen() {
    ReplyBuffer payload;
    const int n = client.Request(kCmdScreenData, 0, nullptr, nullptr, payload.Out(), 2000);
    platform::ByteReader in(payload.get(), n > 0 ? static_cast<size_t>(n) : 0);
    in.Seek(52);
    const uint16_t screen = in.U16LE();
    return screen;
  }
  // Level 1 picked in the open login, its password typed and OK touched.
  void LogInAtLevel1() {
    const bool qwerty = GetParam() >= 0x30068 && GetParam() < 0xFFFFF;
    std::vector<LoginItem> items = Items();
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(1, items[0].type) << "the account window first: the viewer opens its login window";
    const LoginItem a = *Find(items, 1), l = *Find(items, 0);
    EXPECT_EQ("0", l.texts[0]);

    // Radio "Level 1": client (5, 50)..(144, 89).
    Touch(l.x + 3 + 50, l.y + 40 + 60);
    items = Items();
    EXPECT_EQ("1", Find(items, 0)->texts[0]);
    EXPECT_EQ("1", Find(items, 1)->texts[0]);

    // The password field: c 140, r 37, client (160, 104)..(439, 140).
    Touch(a.x + 3 + 200, a.y + 40 + 120);
    items = Items();
    const LoginItem* k = Find(items, 2);
    ASSERT_NE(nullptr, k);
    EXPECT_EQ("PASSWORD", k->texts[0]);
    // "2" is key 1 of row 1 in QWERTY ("1" first), key 2 alphabetically ("0"
    // first); key k spans client 4 + 54k .. 53 + 54k, rows 56..125.
    const int kx = k->x, ky = k->y, key = qwerty ? 1 : 2;
    for (int i = 0; i < 4; ++i) Touch(kx + 3 + 4 + 54 * key + 20, ky + 40 + 90);
    EXPECT_EQ("2222", Find(Items(), 2)->texts[1]);
    Touch(kx + 3 + 600, ky + 40 + 300);  // ENTER: client 544..648, 278..348
    items = Items();
    EXPECT_EQ(nullptr, Find(items, 2)) << "the keyboard closes";
    EXPECT_EQ("2222", Find(items, 1)->texts[3]);

    // OK: client (350, 151)..(439, 197).
    Touch(a.x + 3 + 390, a.y + 40 + 170);
    EXPECT_FALSE(sim->CeLoginOpen());
    EXPECT_TRUE(Items().empty());
  }
  const char* description = kDescription;
  std::unique_ptr<panelsim::PanelSim> sim;
  CRpcClient client;
};

struct CeLockedKeySim : CeLoginSim {
  CeLockedKeySim() { description = kLockedKeyDescription; }
};

TEST_P(CeLoginSim, ALevelAndItsPasswordLogInAndOpenTheMainScreen) {
  sim->OpenCeLogin();
  ASSERT_NO_FATAL_FAILURE(LogInAtLevel1());
  EXPECT_EQ(2, ShownScreen());
}

// The panel asks for the level in its login; the log-in it asked for leaves
// the screen as it was, and the key then works.
TEST_P(CeLockedKeySim, AKeyAboveTheLevelOpensTheLoginAndWorksAfterIt) {
  Touch(650, 425);
  EXPECT_TRUE(sim->CeLoginOpen());
  EXPECT_EQ(1, ShownScreen());
  ASSERT_NO_FATAL_FAILURE(LogInAtLevel1());
  EXPECT_EQ(1, ShownScreen());
  EXPECT_EQ(1, sim->Level());
  Touch(650, 425);
  EXPECT_EQ(2, ShownScreen());
}

TEST_P(CeLoginSim, AWrongPasswordKeepsTheLogin) {
  sim->OpenCeLogin();
  const std::vector<LoginItem> items = Items();
  const LoginItem a = *Find(items, 1);
  Touch(a.x + 3 + 200, a.y + 40 + 120);
  const LoginItem k = *Find(Items(), 2);
  Touch(k.x + 3 + 4 + 20, k.y + 40 + 90);       // key 0 of row 1
  Touch(k.x + 3 + 600, k.y + 40 + 300);          // ENTER
  Touch(a.x + 3 + 390, a.y + 40 + 170);          // OK
  EXPECT_TRUE(sim->CeLoginOpen());
  EXPECT_EQ("", Find(Items(), 1)->texts[3]) << "the panel clears a wrong password";
  EXPECT_EQ(1, ShownScreen());
}

INSTANTIATE_TEST_SUITE_P(Firmware, CeLoginSim, ::testing::Values(0x30068u, 0x30067u));
INSTANTIATE_TEST_SUITE_P(Firmware, CeLockedKeySim, ::testing::Values(0x30068u, 0x30067u));

}  // namespace
