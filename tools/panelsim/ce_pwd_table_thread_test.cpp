// The CE login windows and password table of the viewer against panelsim
// playing the panel over loopback: the windows read the panel through the
// driver, and touches reach them through a desktop's dispatch, as in the
// program. Along the way each state is written as a picture for a person to
// look at (<test folder>/ce_login_pictures/*.png).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/ui_services.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/testing/sim_session_test_util.h"
#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/message_queue.h"
#include "vistell/core/session.h"
#include "vistell/core/system_window_registry.h"
#include "vistell/core/testing/refresh_answered.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/system_font.h"
#include "vistell/link/globals.h"
#include "vistell/link/virtual_comm.h"
#include "vistell/syswin/acc_pwd_win_ce.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/input_pwd_win_ce.h"
#include "vistell/syswin/keypad_window.h"
#include "vistell/syswin/level_pwd_win_ce.h"
#include "vistell/syswin/message_map.h"
#include "vistell/syswin/pwd_table_win_ce.h"
#include "vistell/syswin/theme_manager.h"
#include "vistell/syswin/window_controls.h"

namespace {

// An 800 x 480 CE panel with the password table's function key and bezel
// key (KeyID 7) on screen 1.
const char* kDescription = R"(@model CE801001
[Application]
Firmware=3.0500
DefaultScreen=1
[Screen]
ID=1
BgColor=14823
[Element]
Type=12
SubType=2
X=600
Y=400
Width=180
Height=60
[AuxKey]
[Element]
Type=12
SubType=2
KeyID=7
[Screen]
ID=2
)";

// A PNG of the context's RGB565 pixels in the rectangle.
bool WritePng(const GfxContext* ctx, const RECT& r, const std::string& path) {
  // Both edges of the rectangle belong to the picture, so {0, 0, 799, 479} gives 800 x 480 and not
  // one less each way.
  const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(h) * (1 + 3 * w));
  for (int y = r.top; y <= r.bottom; ++y) {
    // Each PNG row starts with a filter byte, 0 for none. It is the 1 in 1 + 3 * w: a row of 800
    // pixels takes 2401 bytes.
    raw.push_back(0);
    for (int x = r.left; x <= r.right; ++x) {
      const int p = ContextPixel(ctx, x, y);
      // The 5 bits of red and blue and the 6 of green are stretched to 0..255, so that full
      // strength stays full: 31 * 255 / 31 = 255, and a red of 16 becomes 131.
      raw.push_back(static_cast<uint8_t>(((p >> 11) & 0x1F) * 255 / 31));
      raw.push_back(static_cast<uint8_t>(((p >> 5) & 0x3F) * 255 / 63));
      raw.push_back(static_cast<uint8_t>((p & 0x1F) * 255 / 31));
    }
  }
  // compressBound gives the worst case, which sizes the buffer; compress then overwrites packed
  // with the length it really used, and idat is cut to that before it goes into a chunk.
  uLongf packed = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> idat(packed);
  if (compress(idat.data(), &packed, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
  idat.resize(packed);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends one chunk: big-endian data length, four letters of type, data, CRC. The CRC covers
  // type and data but not the length, which is why start is taken after the length has been
  // written.
  auto chunk = [&png](const char* type, const std::vector<uint8_t>& data) {
    uint8_t be[4];
    platform::StoreU32BE(be, static_cast<uint32_t>(data.size()));
    png.insert(png.end(), be, be + 4);
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    platform::StoreU32BE(be, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
    png.insert(png.end(), be, be + 4);
  };
  // IHDR is 13 bytes. The three left at zero after depth and colour type select deflate, the
  // standard filter method and no interlacing.
  std::vector<uint8_t> head(13, 0);
  platform::StoreU32BE(head.data(), static_cast<uint32_t>(w));
  platform::StoreU32BE(head.data() + 4, static_cast<uint32_t>(h));
  head[8] = 8;  // bits a channel
  head[9] = 2;  // RGB
  chunk("IHDR", head);
  chunk("IDAT", idat);
  chunk("IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, since buffered bytes may fail to reach the disk only at this point.
  return std::fclose(f) == 0 && ok;
}

// Fixture with both ends in one process: panelsim as the panel, and the viewer's driver, desktop
// and drawing context set up by hand without reading a project. Time stands still unless a test
// adds to now, which Refresh does.
struct CeWindows : ::testing::Test {
  void SetUp() override {
    ResetLinkGlobals();
    ResetCoreGlobals();
    ResetSyswinGlobals();
    // This clock is a global, so it starts afresh for each test; the tick source begins at 1000
    // again every time.
    g_PwdTableReadCE = KeypadReadClock{};
    platform::SetUiServices(&ui);
    // A failed ASSERT leaves SetUp at once and skips the test body, but TearDown still runs and
    // then meets only what was set up so far.
    ASSERT_TRUE(session.initialised());
    ASSERT_TRUE(panelsim_test::StartSim(kDescription, panelsim_test::WithPassword("pw"), sim));
    ASSERT_TRUE(panelsim_test::ConnectTo(*sim, vc, "pw"));
    g_Drivers = {&vc};

    // No project is parsed on the viewer's side, so model and panel size are set here to match
    // kDescription. They must stand before the theme manager and the message map, which are built
    // from the model.
    g_ModelId = 0xCE801001u;
    g_PanelWidth = 800;
    g_PanelHeight = 480;
    g_PanelFirmware = 0x30068;
    GfxLoadSystemFontFile(platform::JoinPath(platform::ProgramFolder(), "STD_Fonts_B.bin").c_str());
    GfxInitSystemFonts(1);
    CreateThemeManager(g_ModelId);
    SetBuiltInMessageFolder(platform::ProgramFolder());
    BuildMessageMap(g_ModelId);
    SelectMessageLanguage(0);
    desktop = std::make_unique<CDesktop>(RECT{0, 0, 799, 479});
    g_Session.SetDesktop(desktop.get());
    // The lambda holds this, so TearDown has to take the source away before the fixture is gone.
    platform::SetTickSource([this] { return now; });
    ctxHandle = GfxMakeContext(800, 480);
    ctx = ctxHandle.get();
    folder = platform::JoinPath(platform::ProgramFolder(), "ce_login_pictures");
    platform::MakeFolders(folder);
  }
  void TearDown() override {
    ctxHandle.reset();
    platform::SetTickSource(nullptr);
    ReleaseDragWindow();
    ReleasePressedControl();
    // The session holds a bare pointer to the desktop, so it is cleared before the desktop is
    // destroyed.
    g_Session.SetDesktop(nullptr);
    desktop.reset();
    ClearMessageMap();
    DestroyThemeManager();
    // The driver list points at vc, a member of this fixture; it is emptied before the connection
    // closes and the member goes.
    g_Drivers.clear();
    vc.Client().CloseSocket();
    sim.reset();
    platform::SetUiServices(nullptr);
    ResetSyswinGlobals();
    ResetLinkGlobals();
    ResetCoreGlobals();
  }
  // One refresh of the window (the table's account read falls due) and
  // the rebuild its message asks for.
  void Refresh(CDesktopWindow* w) {
    now += 600;
    RefreshAnswered(*w);
    // The window is handed the message directly, as no message loop runs in the test.
    ViewMessage rebuild(w, w, kViewMessageRebuildLogin, 0, 0);
    w->HandleMessage(&rebuild);
  }
  // A touch through the desktop's dispatch, then the window's refresh.
  void Touch(CDesktopWindow* w, int x, int y) {
    // x and y are panel coordinates. The messages name no window, so the desktop has to find the
    // target from the packed point; w only says which window to refresh afterwards, and a window
    // lying on top can take the touch.
    for (uint32_t type : {kViewMessagePenDown, kViewMessagePenUp}) {
      ViewMessage m(nullptr, nullptr, type, 0, PackPenPoint(x, y));
      desktop->HandleMessage(&m);
    }
    Refresh(w);
  }
  static POINT Centre(const CHmiView* v) {
    const RECT& r = v->GetRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The key with the caption on the keyboard.
  static POINT Key(const CInputPwdWinCE* k, const std::string& caption) {
    for (const CButtonCtrlCE* key : k->GetKeys())
      if (caption == key->GetTitle()) return Centre(key);
    // This failure does not stop the test: the caller goes on with the point (0, 0), so later
    // checks may fail as a consequence.
    ADD_FAILURE() << "no key " << caption;
    return {0, 0};
  }
  // Takes a function that finds the keyboard, not the keyboard itself, because every touch
  // refreshes the window and may change its controls. The ASSERT returns from Type only; the
  // calling test continues.
  void Type(CDesktopWindow* w, CInputPwdWinCE* (*keyboard)(CDesktopWindow*), const std::string& text) {
    for (char c : text) {
      ASSERT_NE(nullptr, keyboard(w));
      const POINT p = Key(keyboard(w), std::string(1, c));
      Touch(w, p.x, p.y);
    }
  }
  void Picture(const std::string& name, const RECT& r = {0, 0, 799, 479}) {
    // 14823 is screen 1's BgColor in kDescription. The whole desktop is painted each time and r
    // only crops what is saved; the test checks that the file could be written, not how it looks.
    GfxFillRect(ctx, 0, 0, 799, 479, 14823);
    desktop->Paint(ctx);
    const std::string path = platform::JoinPath(folder, name + ".png");
    EXPECT_TRUE(WritePng(ctx, r, path)) << path;
    std::printf("picture %s\n", path.c_str());
  }

  platform::RecordingUiServices ui;
  // Declared before the desktop and the context, so it is destroyed after them.
  GfxSession session{65536};
  std::unique_ptr<panelsim::PanelSim> sim;
  VirtualComm vc;
  std::unique_ptr<CDesktop> desktop;
  GfxContextHandle ctxHandle;
  // Borrowed from ctxHandle, which owns the context.
  GfxContext* ctx = nullptr;
  uint32_t now = 1000;
  std::string folder;
};

// Plain functions, to fit the pointer Type takes. The casts are unchecked: w must really be the
// window class named in each.
CInputPwdWinCE* LoginKeyboard(CDesktopWindow* w) { return static_cast<CPwdKeypadWinCE*>(w)->GetKeyboard(); }
CInputPwdWinCE* TableKeyboard(CDesktopWindow* w) { return static_cast<CPwdTableWinCE*>(w)->GetKeyboard(); }

TEST_F(CeWindows, TheLoginWindowsAsThePanelShowsThem) {
  sim->OpenCeLogin();
  auto* login = new CPwdKeypadWinCE({0, 0, 450, 250}, nullptr);
  AddDesktopChild(login);
  // The login's controls follow from what the panel answers, so the level list is looked for only
  // after a refresh.
  Refresh(login);
  ASSERT_NE(nullptr, login->GetLevelList());
  Picture("ce_login");
  Picture("ce_level_list", login->GetLevelList()->GetRect());

  Touch(login, Centre(login->GetLevelList()->GetRadio(1)).x, Centre(login->GetLevelList()->GetRadio(1)).y);
  EXPECT_EQ(1, login->GetLevelList()->GetLevel());
  const POINT field = Centre(login->GetPasswordField());
  Touch(login, field.x, field.y);
  ASSERT_NE(nullptr, login->GetKeyboard());
  Type(login, &LoginKeyboard, "22");
  EXPECT_EQ("**", login->GetKeyboard()->GetInputLine()->ShownText()) << "masked as the panel types";
  Picture("ce_login_keyboard");
  Picture("ce_keyboard", login->GetKeyboard()->GetRect());
  // The second half of the password: with the two characters already there the field holds four,
  // hence "****" after ENTER.
  Type(login, &LoginKeyboard, "22");
  const POINT enter = Key(login->GetKeyboard(), "ENTER");
  Touch(login, enter.x, enter.y);
  EXPECT_EQ(nullptr, login->GetKeyboard());
  EXPECT_EQ("****", login->GetPasswordField()->ShownText());
  Picture("ce_login_typed", login->GetRect());
}

TEST_F(CeWindows, ThePasswordTableEditsThePanelsAccounts) {
  sim->OpenKeypad(panelsim::SimKeypad::kPasswordTable);
  ASSERT_TRUE(sim->CeTableOpen());
  // The poll names the bezel key as the input focus (screen 0, its KeyID):
  // its element opens the table, by the name the factory knows.
  vc.Poll();
  uint16_t screen = 0;
  uint32_t element = 0;
  ASSERT_NE(0, GetInputFocus(&screen, &element, nullptr));
  EXPECT_EQ(0, screen);
  EXPECT_EQ(7u, element);
  RegisterKeypadWindows();
  // At the panel's window position (50, 0) with the CE table's 700 x 490.
  CDesktopWindow* w = CreateSystemWindow("CPwdTableWinCE", {50, 0, 749, 489}, nullptr);
  // The registry was needed only to create the window by name; emptying it keeps the registrations
  // from other tests.
  ClearSystemWindowRegistry();
  // Checks that the factory built the expected class, which TableKeyboard later takes for granted.
  // A null w fails the ASSERT as well.
  auto* table = dynamic_cast<CPwdTableWinCE*>(w);
  ASSERT_NE(nullptr, table);
  AddDesktopChild(table);
  Refresh(table);
  Refresh(table);
  ASSERT_NE(nullptr, g_AccountTable);
  EXPECT_EQ("operator", AccountRowOf(*g_AccountTable, g_AccountEditBlock.data(), 0).account);
  EXPECT_EQ("****", AccountRowOf(*g_AccountTable, g_AccountEditBlock.data(), 0).password);

  const PwdTableLayout& L = table->GetLayout();
  // The layout's rectangles are in the window's client coordinates while Touch wants panel
  // coordinates, so every point from the layout passes through here.
  auto client = [&](int x, int y) {
    POINT p{x, y};
    table->ClientToPanelPoint(p);
    return p;
  };
  // The level box opens the level list (eight levels); "Level 1" shows page 1.
  POINT p = client((L.levelBox.left + L.levelBox.right) / 2, (L.levelBox.top + L.levelBox.bottom) / 2);
  Touch(table, p.x, p.y);
  ASSERT_NE(nullptr, table->GetLevelList());
  // Eight levels are numbered 0 to 7, so there is no radio 8.
  EXPECT_EQ(nullptr, table->GetLevelList()->GetRadio(8));
  Picture("ce_password_table_levels");
  p = Centre(table->GetLevelList()->GetRadio(1));
  Touch(table, p.x, p.y);
  EXPECT_EQ(nullptr, table->GetLevelList());
  EXPECT_EQ(1, g_AccountTable->page);
  EXPECT_EQ("admin", AccountRowOf(*g_AccountTable, g_AccountEditBlock.data(), 0).account);

  // A touch on row 1's password cell selects it.
  const RECT row1 = L.Row(1);
  p = client(L.cm + 30, (row1.top + row1.bottom) / 2);
  Touch(table, p.x, p.y);
  // The head counts rows from 1: the touch on Row(1) gives 2.
  EXPECT_EQ(2, table->GetHead()[1]);
  EXPECT_EQ(3, table->GetHead()[2]);
  Picture("ce_password_table");

  // Add: the account window; its fields take the keyboard.
  p = client((L.add.left + L.add.right) / 2, (L.add.top + L.add.bottom) / 2);
  Touch(table, p.x, p.y);
  ASSERT_NE(nullptr, table->GetAccountWindow());
  EXPECT_EQ(1, g_AccountTable->page);
  Picture("ce_password_table_add");
  Picture("ce_account_window", table->GetAccountWindow()->GetRect());
  p = Centre(table->GetAccountWindow()->GetAccountField());
  Touch(table, p.x, p.y);
  ASSERT_NE(nullptr, table->GetKeyboard());
  Type(table, &TableKeyboard, "QA");
  Touch(table, Key(table->GetKeyboard(), "ENTER").x, Key(table->GetKeyboard(), "ENTER").y);
  p = Centre(table->GetAccountWindow()->GetPasswordField());
  Touch(table, p.x, p.y);
  Type(table, &TableKeyboard, "975");
  EXPECT_EQ("***", table->GetKeyboard()->GetInputLine()->ShownText());
  Picture("ce_password_table_edit");
  Touch(table, Key(table->GetKeyboard(), "ENTER").x, Key(table->GetKeyboard(), "ENTER").y);
  EXPECT_EQ("***", table->GetAccountWindow()->GetPasswordField()->ShownText());
  // OK: the last control of the account window.
  CHmiView* ok = nullptr;
  // The loop body leaves i alone, so the walk relies on GetChildAt to advance it; ok ends as the
  // last child before the null.
  size_t i = 0;
  while (CHmiView* c = table->GetAccountWindow()->GetChildAt(i)) ok = c;
  ASSERT_NE(nullptr, ok);
  p = Centre(ok);
  Touch(table, p.x, p.y);
  EXPECT_EQ(nullptr, table->GetAccountWindow());
  // Asked of panelsim first, to prove that the account reached the panel. Level 1 had two
  // accounts, so the new one is the third, at index 2; the refresh below then brings it into the
  // viewer's table.
  const auto accounts = sim->CeAccounts(1);
  ASSERT_EQ(3u, accounts.size());
  EXPECT_EQ("QA", accounts[2].first);
  EXPECT_EQ("975", accounts[2].second);
  Refresh(table);
  EXPECT_EQ("QA", AccountRowOf(*g_AccountTable, g_AccountEditBlock.data(), 2).account);

  // Row 0 selected, then Del: the panel deletes it and the rows move up.
  const RECT row0 = L.Row(0);
  p = client(L.c1 + 20, (row0.top + row0.bottom) / 2);
  Touch(table, p.x, p.y);
  p = client((L.del.left + L.del.right) / 2, (L.del.top + L.del.bottom) / 2);
  Touch(table, p.x, p.y);
  Refresh(table);
  // Three accounts less one. "admin" stood in row 0, so the account behind it must now be there.
  EXPECT_EQ(2u, sim->CeAccounts(1).size());
  EXPECT_EQ("maintenance engineer of line three", AccountRowOf(*g_AccountTable, g_AccountEditBlock.data(), 0).account);

  // The close button closes the panel's table: the focus leaves the key.
  RECT close{};
  ASSERT_EQ(1, g_ThemeManager->GetCloseButtonRect(table, close));
  // The rectangle is used as panel coordinates without conversion; 3 pixels in from the corner
  // lands inside the button.
  Touch(table, close.left + 3, close.top + 3);
  EXPECT_FALSE(sim->CeTableOpen());
  vc.Poll();
  // A result of 0 means no focus, and element could then still hold the 7 from before, so it is
  // not read. No focus and a focus on element 0 both pass.
  EXPECT_EQ(0, GetInputFocus(&screen, &element, nullptr) ? element : 0u);
  // Taken off the desktop before the delete, so that the desktop keeps no pointer to a dead
  // window.
  RemoveDesktopChild(table);
  delete table;

  // A press of the bezel key opens it again, with the key's focus.
  PressAuxKey(7);
  EXPECT_TRUE(sim->CeTableOpen());
  // The focus the viewer knows comes with the poll, so the panel's new state shows in
  // GetInputFocus only after this.
  vc.Poll();
  ASSERT_NE(0, GetInputFocus(&screen, &element, nullptr));
  EXPECT_EQ(0, screen);
  EXPECT_EQ(7u, element);
}

}  // namespace
