/*
 * Writes project files to disk, opens them through a desktop and checks what the load leaves
 * behind: the result code, the screens, the items registered with the driver and the process-wide
 * globals. A connection file names the project file, and the desktop reads the first to reach the
 * second. The picture banks, theme manager and screen saver are globals that live as long as the
 * open project, so a test that opens several deletes the desktop in between. Settings such as the
 * connection password outlast it.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <vector>

#include "desktop_fixture.h"
#include "platform/folders.h"
#include "vistell/core/desktop.h"
#include "vistell/core/globals.h"
#include "vistell/core/model_database.h"
#include "vistell/core/screen.h"
#include "vistell/core/screen_saver.h"
#include "vistell/core/session.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/theme_manager.h"

namespace {

using OpenProjectTest = DesktopTest;

std::vector<uint8_t> FileBytes(const std::string& path) {
  // Binary mode keeps line ends as stored, which the size and checksum comparisons rely on. A file
  // that cannot be opened gives an empty vector, not an error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(OpenProjectTest, EverySeriesOpensWithItsGlobalsAndChrome) {
  const struct {
    const char* fixture;
    uint32_t model;
    const char* theme;
    uint16_t defaultScreen;
  } cases[] = {
      {"series_a.txt", 0xAE320401, "CThemeManagerA", 1},
      {"series_b.txt", 0xB2640801, "CThemeManagerBPlus", 10},
      {"series_b1.txt", 0x12800801, "CThemeManagerBPlus", 0},
      {"series_ce.txt", 0xCEA41001, "CThemeManagerCE", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    // Runs before each open so that a series cannot pass on values the previous one left.
    ResetProjectGlobals();
    const std::string path = WriteCin(Fixture(c.fixture), std::string(c.fixture) + ".cin");
    ASSERT_EQ(OpenPath(path), 0);
    EXPECT_EQ(g_ModelId, c.model);
    int32_t w = 0, h = 0;
    GetPanelSize(c.model, &w, &h);
    EXPECT_EQ(g_PanelWidth, w);
    EXPECT_EQ(g_PanelHeight, h);
    // The rectangle's edges are inclusive, so a panel 320 wide ends at column 319.
    EXPECT_EQ(desktop->GetRect().right, w - 1);
    EXPECT_EQ(desktop->GetRect().bottom, h - 1);
    EXPECT_EQ(g_CurrentScreenId, c.defaultScreen);
    ASSERT_NE(g_ThemeManager, nullptr);
    EXPECT_STREQ(g_ThemeManager->Name(), c.theme);
    EXPECT_FALSE(desktop->GetScreens().empty());
    EXPECT_EQ(desktop->GetCurrentScreen(), nullptr);  // until the session shows one
    const std::vector<uint8_t> stored = FileBytes(path);
    // Size and checksum are those of the project file as it lies on disk, not of the text fed into
    // it. The zlib checksum starts from 0.
    EXPECT_EQ(g_ProjectFileSize, stored.size());
    EXPECT_EQ(g_ProjectFileCrc, crc32(0L, stored.data(), static_cast<uInt>(stored.size())));
    // Banks count from 1 up to and including kPictureBankCount, so slot 0 is not looked at.
    for (int bank = 1; bank <= kPictureBankCount; ++bank) EXPECT_NE(g_PictureBank[bank], nullptr);
    // Deleting the desktop is itself under test: the banks, theme manager and screen saver all
    // have to be null afterwards.
    delete desktop;
    desktop = nullptr;
    for (int bank = 1; bank <= kPictureBankCount; ++bank) EXPECT_EQ(g_PictureBank[bank], nullptr);
    EXPECT_EQ(g_ThemeManager, nullptr);
    EXPECT_EQ(g_ScreenSaver, nullptr);
  }
}

TEST_F(OpenProjectTest, ElementsRegisterTheirItemsWithTheDriverAndTheSaverSeesTheScreens) {
  ASSERT_EQ(Open(Fixture("series_a.txt")), 0);
  // Element 1 of screen 1 reads item 0100A0, one byte.
  const auto registered = driver.CallsNamed("RegisterItem");
  ASSERT_FALSE(registered.empty());
  EXPECT_EQ(registered[0].args, (std::vector<int64_t>{1, 1, 1, 1}));
  ASSERT_NE(g_ScreenSaver, nullptr);
  // Vectors compare in order, so screen 2 has to come before screen 1.
  EXPECT_EQ(g_ScreenSaver->GetScreenNumbers(), (std::vector<uint16_t>{2, 1}));
  EXPECT_EQ(g_StartLevel, 2);
  // Only this bit is checked; the other flags may have any value.
  EXPECT_EQ(g_LevelPromptFlags & 0x2u, 0x2u);
}

TEST_F(OpenProjectTest, FailuresGiveTheirResultAndFreeTheBanks) {
  const char* unsupported = "@model 5A000001\n[Application]\nFirmware=1.0\n";
  const char* tooNew = "@model AE320401\n[Application]\nFirmware=9.9999\n[Screen]\nID=1\n";
  EXPECT_EQ(OpenPath(folder + "/missing.cin"), -1);
  // Checked before the desktop is deleted, so the nulls come from the failed open and not from the
  // destructor.
  for (int bank = 1; bank <= kPictureBankCount; ++bank) EXPECT_EQ(g_PictureBank[bank], nullptr);
  delete desktop;
  desktop = nullptr;
  // The results tell the causes apart: -1 for a file that is not there, -2 for a model no series
  // covers, -4 for firmware newer than supported.
  EXPECT_EQ(Open(unsupported), -2);
  EXPECT_EQ(g_PictureBank[1], nullptr);
  delete desktop;
  desktop = nullptr;
  EXPECT_EQ(Open(tooNew), -4);
  EXPECT_EQ(g_PictureBank[1], nullptr);
}

TEST_F(OpenProjectTest, CancelKeepsTheScreensReadSoFar) {
  const std::string path = WriteCin(Fixture("series_a.txt"));
  ProjectOpenProgress progress;
  int lines = 0;
  progress.progress = [&](size_t, size_t) {
    // The 40th progress call has to fall where one or two screens have been read, or the size
    // checks below fail. Changing the fixture can move that point.
    if (++lines == 40) progress.cancel = true;
  };
  // Built by hand, because the progress object has to be attached between creating the desktop and
  // opening the project.
  desktop = new CDesktop(RECT{0, 0, 640, 480});
  g_Session.SetDesktop(desktop);
  desktop->SetOpenProgress(&progress);
  EXPECT_EQ(desktop->OpenProject(WriteVin(path).c_str()), -3);
  EXPECT_FALSE(desktop->GetScreens().empty());
  EXPECT_LT(desktop->GetScreens().size(), 3u);
}

TEST_F(OpenProjectTest, OutsideOddsDoNotStopTheLoad) {
  // No languages, an element before the first screen, a title offset for a
  // language that does not exist.
  const char* odd =
      "@model AE320401\n[Application]\nFirmware=3.0\nTotalLanguage=0\n"
      "[Element]\nType=1\nSubType=1\nX=1\nY=1\nWidth=5\nHeight=5\n"
      "[Screen]\nID=4\nIsSubScreen=1\nIsUseTitleBar=1\nTitleTextOffset3=7\n";
  ASSERT_EQ(Open(odd), 0);
  ASSERT_EQ(desktop->GetScreens().size(), 1u);
  // With no languages, offset 3 has no place to go; it is dropped and the list stays empty.
  EXPECT_TRUE(desktop->GetScreens()[0]->GetTitleOffsets().empty());
}

TEST(ThemeManagerChoice, ModelsOfASeriesNeverGoWithoutChrome) {
  const struct {
    uint32_t model;
    const char* theme;
  } cases[] = {
      {0xB2640801, "CThemeManagerBPlus"}, {0x12800801, "CThemeManagerBPlus"}, {0xAE320401, "CThemeManagerA"},
      {0xCE000000, "CThemeManagerCE"},    {0xCEA41001, "CThemeManagerCE"},
      // Counted as CE by the series rule, though no painter is chosen for it.
      {0xCF000000, "CThemeManagerCE"},    {0xFE123456, "CThemeManagerCE"},
      {0x2E000000, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    CThemeManager* made = CreateThemeManager(c.model);
    // The new manager is both returned and stored in the global, and for a model without one both
    // are null.
    EXPECT_EQ(made, g_ThemeManager);
    if (c.theme) {
      ASSERT_NE(made, nullptr);
      EXPECT_STREQ(made->Name(), c.theme);
    } else {
      EXPECT_EQ(made, nullptr);
    }
    // Also runs when nothing was made, as for the last model, and has to leave the global null
    // then too.
    DestroyThemeManager();
    EXPECT_EQ(g_ThemeManager, nullptr);
  }
}

// An old connection file's password line is taken whole or not at all: one
// longer than the connection sends leaves the password held, as a missing
// key does, instead of a cut one that could log in to another panel.
TEST_F(OpenProjectTest, AConnectionFilePasswordIsTakenWholeOrNotAtAll) {
  const std::string cin = WriteCin("@model AE320401\n[Application]\nFirmware=3.0\n[Screen]\nID=1\n");
  const std::string vin = platform::JoinPath(folder, "password.vin");
  // The order of the rows matters, since the held password carries over from one open to the next.
  // 19 characters fit; the rows with 24 and 20 are refused and keep the value of the row before.
  const struct {
    const char* value;
    const char* held;
  } cases[] = {
      {"abcdefghijklmnopqrs", "abcdefghijklmnopqrs"},
      {"abcdefghijklmnopqrsWRONG", "abcdefghijklmnopqrs"},
      {"pw", "pw"},
      {"abcdefghijklmnopqrst", "pw"},
  };
  for (const auto& c : cases) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // OpenProject reads it.
    std::ofstream(vin, std::ios::binary) << "[Panel]\r\nCinPath=" << cin << "\r\nConnPass=" << c.value << "\r\n";
    delete desktop;
    desktop = new CDesktop(RECT{0, 0, 640, 480});
    g_Session.SetDesktop(desktop);
    ASSERT_EQ(desktop->OpenProject(vin.c_str()), 0) << c.value;
    EXPECT_STREQ(c.held, ConnectionSettings::ConnPass) << c.value;
  }
}

}  // namespace
