/*
 * Builds projects from descriptions, writes them to a temporary folder and reads them back with
 * the runtime's loader, then compares the loaded screens, elements, picture banks and globals with
 * what went in. The Fixture tests go through Open, or through BuildProject, WriteProject and
 * LoadProjectFile in that order. The loader fills project globals, so Fixture resets them around
 * its tests. The Description tests look at the builder alone, and the Command tests run the built
 * cinmake program through the shell.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/folders.h"
#include "tools/cinmake/cinmake.h"
#include "vistell/core/element.h"
#include "vistell/core/element_factory.h"
#include "vistell/core/globals.h"
#include "vistell/core/picture_bank.h"
#include "vistell/core/project_file.h"
#include "vistell/core/screen.h"
#include "vistell/core/screen_saver.h"
#include "vistell/elements/graph_label_grid.h"
#include "vistell/elements/graph_shapes.h"
#include "vistell/elements/register_elements.h"
#include "vistell/variants/register_variants.h"
#include "vistell/variants/shape_box.h"

namespace {

// Binary mode keeps CR and NUL bytes as they are, which the gzip files need. A missing file gives
// an empty string, so a wrong fixture name shows up later as a description without a @model.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a command and returns its standard output.
std::string Output(const std::string& command) {
  // The exit status is dropped and standard error is not captured, so callers that need them add
  // "2>&1" or "echo status $?" to the command. A command that cannot be started gives an empty
  // string.
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof(buffer), p)) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// Gives each test a private folder and freshly reset globals. Open leaves the path and the built
// bytes in path_ and content_, where CheckContainer looks for them; a test that builds its own
// description may set path_ itself.
class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::MakePrivateTempFolder("cinmake");
    ResetCoreGlobals();
    ResetProjectGlobals();
  }
  void TearDown() override {
    platform::RemoveTree(dir_);
    ResetCoreGlobals();
    ResetProjectGlobals();
  }
  // Writes the fixture's project and opens it with the runtime's reader.
  int Open(const std::string& name, CProjectContent& content) {
    // EXPECT is used here because the ASSERT macros need a function returning void; a failed step
    // therefore still runs on to the loader, and the result it returns is asserted by the caller.
    std::string error;
    cinmake::Project project;
    EXPECT_TRUE(cinmake::BuildProject(ReadText(std::string(CINMAKE_FIXTURE_DIR) + "/" + name + ".txt"), project, error))
        << error;
    path_ = dir_ + "/" + name + ".cin";
    EXPECT_TRUE(cinmake::WriteProject(project, path_, error)) << error;
    content_ = project.content;
    ProjectReadOptions options;
    // Points the reader at the test's own folder, so a SYSIMG.IMG there is one the test wrote.
    options.systemPictureFolder = dir_;
    return LoadProjectFile(path_, options, content);
  }
  // The container is a real gzip file, and size and CRC-32 are those of its bytes.
  void CheckContainer() {
    EXPECT_EQ(std::system(("gzip -t '" + path_ + "'").c_str()), 0);
    const std::string python =
        "python3 -c \"import sys,zlib; d=open(sys.argv[1],'rb').read(); print(len(d), zlib.crc32(d))\" '" + path_ + "'";
    // Python works on the file as it lies on disk, so both globals describe the packed bytes, not
    // the content inside.
    EXPECT_EQ(Output(python), std::to_string(g_ProjectFileSize) + " " + std::to_string(g_ProjectFileCrc) + "\n");
    const std::string unpacked = Output("gzip -dc '" + path_ + "'");
    EXPECT_EQ(unpacked, std::string(content_.begin(), content_.end()));
  }
  std::string dir_, path_;
  std::vector<uint8_t> content_;
};

// One expected element. The right and bottom of the rectangle are inside it. A code of 0 stands
// for an element whose class is not looked up; its name here serves just the failure messages.
struct ElementWant {
  uint32_t id;
  uint32_t code;
  const char* className;
  RECT rect;
  uint16_t states;
};

// ASSERT leaves only this helper, so the calling test goes on after a wrong count; it is there to
// keep the indexing below within the list.
void CheckElements(const std::vector<CElement*>& elements, std::initializer_list<ElementWant> want) {
  ASSERT_EQ(elements.size(), want.size());
  size_t i = 0;
  for (const ElementWant& w : want) {
    const CElement& e = *elements[i++];
    EXPECT_EQ(e.GetId(), w.id);
    EXPECT_EQ(e.GetTypeCode(), w.code) << w.className;
    if (w.code != 0) {
      // The name depends on the loaded panel series and firmware as well as the code, so this
      // check needs the globals of the project just read.
      EXPECT_STREQ(ElementClassNameFor(e.GetTypeCode(), CurrentPanelSeries(), g_ProjectFirmware), w.className);
    }
    EXPECT_EQ(e.GetRect(), w.rect) << w.className;
    EXPECT_EQ(e.GetStateCount(), w.states) << w.className;
  }
}

TEST_F(Fixture, SeriesAProject) {
  CProjectContent content;
  ASSERT_EQ(Open("series_a", content), 0) << content.error;
  CheckContainer();
  EXPECT_EQ(g_ModelId, 0xAE320401u);
  EXPECT_EQ(CurrentPanelSeries(), PanelSeries::kA);
  EXPECT_EQ(g_PanelWidth, 320);
  EXPECT_EQ(g_BezelOffsetX, 48);
  EXPECT_EQ(g_SystemFontStep, 0);
  EXPECT_EQ(g_ProjectFirmware, 0x3007Au);
  EXPECT_EQ(g_TwinkleTime, 500);
  EXPECT_EQ(g_StartLevel, 2);
  EXPECT_EQ(g_LevelPromptFlags, 0x2u);
  ASSERT_EQ(content.screens.size(), 3u);
  EXPECT_EQ(content.screens[0]->GetPictureOffset(), 0);
  CheckElements(content.screens[0]->GetElements(), {{1, 0x10001, "CHMIButton", {10, 20, 109, 59}, 2},
                                                    {2, 0x10002, "CLampPart1Box", {150, 20, 199, 69}, 1}});
  const CElement& button = *content.screens[0]->GetElements()[0];
  EXPECT_EQ(button.GetFrameStyle(), 10);
  EXPECT_EQ(button.GetLevel(), 3);
  EXPECT_EQ(button.GetReadItem().address[2], 0xA0);
  EXPECT_EQ(button.GetStates()[0]->foreColour, 1u);
  EXPECT_EQ(button.GetStates()[1]->transColour, 7u);
  CheckElements(content.screens[1]->GetElements(), {{1, 0x70005, "CDisplaySlogan", {0, 200, 319, 239}, 0}});
  EXPECT_TRUE(content.screens[2]->IsSubScreen());
  EXPECT_EQ(content.screens[2]->GetRect(), (RECT{40, 30, 240, 150}));
  CheckElements(content.screens[2]->GetElements(), {{1, 0, "CDummyElement", {0, 0, 0, 0}, 0}});
  // Keys are offsets in the block: the first record takes 212 bytes with its 12-byte header and
  // any padding, so the second starts there.
  EXPECT_EQ(content.banks[1]->Keys(), (std::vector<int32_t>{0, 212}));
  EXPECT_EQ(content.banks[2]->Keys(), (std::vector<int32_t>{0}));
  EXPECT_EQ(content.banks[3]->Find(0)->GetLength(), 28u);
  EXPECT_EQ(content.banks[4], nullptr);  // A panels read no picture file
  ASSERT_NE(content.screenSaver, nullptr);
  EXPECT_EQ(content.screenSaver->GetScreenNumbers(), (std::vector<uint16_t>{2, 1}));
  EXPECT_EQ(content.screenSaver->GetDelay(), 30000u);
}

// The pictures come from the .IMG file here, so WriteProject must have put it beside the project
// before the load, as Open does.
TEST_F(Fixture, SeriesBProjectWithItsPictureFile) {
  CProjectContent content;
  ASSERT_EQ(Open("series_b", content), 0) << content.error;
  CheckContainer();
  EXPECT_EQ(CurrentPanelSeries(), PanelSeries::kB);
  EXPECT_EQ(g_SystemFontStep, 1);
  EXPECT_EQ(g_TotalLanguage, 2);
  EXPECT_EQ(g_DefaultLanguage, 1);
  EXPECT_EQ(g_CurrentScreenId, 10);
  ASSERT_EQ(content.screens.size(), 2u);
  CheckElements(content.screens[0]->GetElements(), {{1, 0x20004, "CMeterPart2BoxB", {100, 100, 299, 299}, 1}});
  EXPECT_EQ(content.screens[0]->GetElements()[0]->GetState()->textOffsets, (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(content.screens[0]->GetElements()[0]->GetWriteItem().address[0], 0x02);
  CheckElements(content.screens[0]->GetAuxKeys(), {{0x10000, 0x10001, "CHMIButton", {0, 0, 9, 9}, 0},
                                                   {0x20000, 0x20001, "CHMIButton", {0, 0, 0, 0}, 0}});
  EXPECT_EQ(content.screens[1]->GetRect(), (RECT{100, 50, 400, 250}));
  CheckElements(content.screens[1]->GetElements(), {{1, 0x20003, "CBarPart2BoxC", {10, 10, 29, 109}, 0}});
  // The picture file: one bank per record type, keyed by file offset.
  const std::vector<uint8_t> za = cinmake::ImgRecord("ZA", cinmake::ImgPicture(4, 2, 8, {0x11}));
  EXPECT_EQ(content.banks[1]->Keys(), (std::vector<int32_t>{0}));
  EXPECT_EQ(content.banks[2]->Keys(), (std::vector<int32_t>{static_cast<int32_t>(za.size())}));
  EXPECT_EQ(content.banks[2]->Find(static_cast<int32_t>(za.size()))->GetLength(), 36u);  // converted BMP
  EXPECT_EQ(content.banks[3]->Count(), 1u);
  EXPECT_EQ(content.banks[4]->Count(), 1u);
}

// This project reports series B like the one before, so the series alone does not decide whether
// the picture file is read.
TEST_F(Fixture, SecondBFormReadsNoPictureFile) {
  CProjectContent content;
  ASSERT_EQ(Open("series_b1", content), 0) << content.error;
  CheckContainer();
  EXPECT_EQ(CurrentPanelSeries(), PanelSeries::kB);
  EXPECT_EQ(g_SystemFontStep, 1);
  CheckElements(content.screens[0]->GetElements(), {{1, 0x10006, "CInputNumberBoxC", {20, 20, 139, 49}, 1},
                                                    {2, 0x10009, "CHistoryPart1BoxB", {20, 100, 419, 299}, 0}});
  EXPECT_EQ(content.screens[1]->GetRect(), (RECT{10, 10, 110, 60}));
  CheckElements(content.screens[1]->GetElements(), {{1, 0x30002, "CLampPart3Box", {1, 1, 8, 8}, 1}});
  // Only the project's own picture block: the .IMG file beside it is not read.
  EXPECT_EQ(content.banks[1]->Keys(), (std::vector<int32_t>{0}));
  EXPECT_EQ(content.banks[4], nullptr);
}

// The system picture file has to exist before Open, which names dir_ as its folder.
TEST_F(Fixture, CeProjectWithUntaggedRecordsAndSystemPictures) {
  std::vector<uint8_t> sysimg;
  for (int i = 0; i < 90; ++i) {
    // Indexes that divide by 3 (0, 3, 6 and so on) get tag ZB and the others ZA, so the system
    // file mixes both kinds throughout.
    const auto record = cinmake::ImgRecord(i % 3 ? "ZA" : "ZB", cinmake::ImgPicture(1, 1, 8, {}));
    sysimg.insert(sysimg.end(), record.begin(), record.end());
  }
  // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
  // project is loaded.
  std::ofstream(dir_ + "/SYSIMG.IMG", std::ios::binary)
      .write(reinterpret_cast<const char*>(sysimg.data()), static_cast<std::streamsize>(sysimg.size()));
  CProjectContent content;
  ASSERT_EQ(Open("series_ce", content), 0) << content.error;
  CheckContainer();
  EXPECT_EQ(CurrentPanelSeries(), PanelSeries::kCE);
  EXPECT_EQ(g_ProjectFirmware, 0x30079u);
  CheckElements(content.screens[0]->GetElements(), {{1, 0x70005, "CDisplaySloganCE", {0, 0, 1023, 39}, 0},
                                                    {2, 0x3000E, "CCAGPipe3_B", {100, 100, 129, 399}, 1}});
  EXPECT_EQ(content.screens[0]->GetElements()[1]->GetState()->foreColour, 9u);
  EXPECT_EQ(content.screens[1]->GetRect(), (RECT{0, 0, 400, 300}));
  CheckElements(content.screens[1]->GetElements(), {{1, 0x10017, "CFramePart1Box", {0, 0, 399, 299}, 0}});
  // The size of the first record is the offset of the second. It is computed because the packed
  // length depends on the compressor.
  const size_t untagged = cinmake::ImgRecord("", cinmake::ImgPicture(2, 2, 16, {})).size();
  EXPECT_EQ(content.banks[1]->Count(), 2u);
  EXPECT_EQ(content.banks[2]->Keys(), (std::vector<int32_t>{0}));
  EXPECT_EQ(content.banks[1]->Keys()[0], static_cast<int32_t>(untagged));
  // The listed type-2 records of the system file, keyed by index, not offset.
  EXPECT_EQ(content.banks[5]->Keys(), (std::vector<int32_t>{46, 47, 52, 53, 55}));
}

// When the globals already hold banks, the loader fills those and leaves the content's own null.
// The inner block ends the content's life, so the checks after it see whether its destructor left
// the banks alone.
TEST_F(Fixture, BanksTheDesktopMadeAreFilledAndKept) {
  // One more than the count, because banks are numbered from 1 and index 0 goes unused.
  CPrivateAVISBitmap desktopBanks[kPictureBankCount + 1];
  for (int i = 1; i <= kPictureBankCount; ++i) g_PictureBank[i] = &desktopBanks[i];
  {
    CProjectContent content;
    ASSERT_EQ(Open("series_b", content), 0) << content.error;
    for (int i = 1; i <= kPictureBankCount; ++i) EXPECT_EQ(content.banks[i], nullptr);
  }
  EXPECT_EQ(g_PictureBank[2], &desktopBanks[2]);  // not the content's to clear
  EXPECT_EQ(desktopBanks[2].Count(), 1u);
  EXPECT_EQ(desktopBanks[4].Count(), 1u);
  // Runs while desktopBanks still exists: the globals point into this array, and TearDown comes
  // only after it is gone.
  ResetProjectGlobals();
}

// Each expected line is searched for on its own, so the dump may gain lines or change their order
// without breaking the test.
TEST_F(Fixture, DumpShowsWhatTheReaderRead) {
  CProjectContent content;
  ASSERT_EQ(Open("series_a", content), 0);
  std::string dump;
  EXPECT_EQ(cinmake::DumpProject(path_, {}, dump), 0);
  for (const char* line : {"header magic=5A47 textoffset=30 model=AE320401 series=A\n", "result 0\n",
                           "bank 1 pictures=2 keys=0,212\n", "saver delay=30000 screens=2,1\n"}) {
    EXPECT_NE(dump.find(line), std::string::npos) << line << dump;
  }
  // No element classes are registered in this test, and the button shows as (base); the text
  // picture test registers them and finds its class name without that mark.
  EXPECT_NE(dump.find("element screen=1 id=0x1 code=0x00010001 class=CHMIButton(base) rect=10,20,109,59"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("state screen=1 id=0x1 index=1 fg=3 bg=4"), std::string::npos);
  EXPECT_NE(dump.find("class=CDummyElement rect=0,0,0,0"), std::string::npos);
}

// Follows picture names to the states that use them, then checks the fields dumped for two further
// kinds of element. The classes are registered before the load, since that is when the elements
// are made.
TEST_F(Fixture, StatePicturesAreNamedAndProcessElementsDumped) {
  RegisterElementClasses();
  RegisterVariantClasses();
  // In the second picture the fill bytes E0 07 are the colour 07E0 low byte first, the same as its
  // key.
  const std::string description =
      "@model AE320401\n[Picture]\nSize=@pictures\n@picture name=off 4 4 16 fill=1F00\n"
      "@picture name=on 4 4 16 fill=E007 key=07E0\n"
      "[Screen]\nID=1\n[Element]\nType=7\nSubType=1\nX=0\nY=0\nWidth=8\nHeight=8\nStyle=32769\nnState=2\n"
      "[State]\nValue=0\nPictureOffset=@key off\n[State]\nValue=1\nPictureOffset=@key on\n"
      "[Element]\nType=14\nSubType=1\nX=10\nY=0\nWidth=90\nHeight=90\nReadMemLen=2\nReadMemFmt=3\n"
      "ReadVar=0100A0\nMinValue=20\nMaxValue=120\nLLimitValue=30\nMinMaxVariation=1\n[State]\nValue=0\n"
      "[Element]\nType=14\nSubType=4\nX=0\nY=100\nWidth=39\nHeight=39\nStyle=258\n[State]\nValue=0\n";
  cinmake::Project project;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject(description, project, error)) << error;
  path_ = dir_ + "/process.cin";
  ASSERT_TRUE(cinmake::WriteProject(project, path_, error)) << error;
  CProjectContent content;
  ASSERT_EQ(LoadProjectFile(path_, {}, content), 0) << content.error;
  ASSERT_NE(content.banks[1], nullptr);
  const std::vector<int32_t> keys = content.banks[1]->Keys();
  // Two records of 12 + 32 bytes: the second under 44.
  ASSERT_EQ(keys, (std::vector<int32_t>{0, 44}));
  const CElement* picture = content.screens.at(0)->GetElements().at(0);
  EXPECT_EQ(picture->GetStates().at(1)->pictureOffset, 44);
  const uint8_t* on = content.banks[1]->GetPicture(44);
  ASSERT_NE(on, nullptr);
  EXPECT_EQ(on[5], 1);  // keyed
  EXPECT_EQ(on[12], 0xE0);

  std::string dump;
  EXPECT_EQ(cinmake::DumpProject(path_, {}, dump), 0);
  EXPECT_NE(dump.find("fields states mode=1 last=1\n"), std::string::npos) << dump;
  // Range and low count from the minimum: 120 - 20 gives range=100, and the low limit 30 - 20
  // gives low=10.
  EXPECT_NE(dump.find("fields range min=20 max=120 range=100 low=10 high=0 target=0 showrange=0 showtarget=0 "
                      "bounds=1 barstyle=0\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("fields fitting width=13 orientation=2\n"), std::string::npos) << dump;
  // The registry outlives this test's objects, so it is emptied for the tests that expect
  // unregistered classes.
  ClearElementClassRegistry();
}

// Both elements have keys and a [State] after their point block, so a reader that lost its place
// would miss them.
TEST_F(Fixture, APointBlockKeepsTheProjectAligned) {
  RegisterElementClasses();
  RegisterVariantClasses();
  // The second point's bytes read "\r\n[S" as text: only a reader that skips
  // the block by its count keeps the keys after it.
  const std::string description =
      "@model AE320401\n[Screen]\nID=1\n[Element]\nType=20\nSubType=1\nX=0\nY=0\nWidth=60\nHeight=60\n"
      "PointNum=@points 1 2 2573 21339 40 50\nStyle=2\n[State]\nValue=0\n"
      "[Element]\nType=20\nSubType=10\nX=0\nY=0\nWidth=61\nHeight=61\nInnerRadiusX=20\n"
      "PointNum=@points 60 30 30 0\nInnerRadiusY=10\n[State]\nValue=0\n";
  cinmake::Project project;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject(description, project, error)) << error;
  path_ = dir_ + "/shapes.cin";
  ASSERT_TRUE(cinmake::WriteProject(project, path_, error)) << error;
  CProjectContent content;
  ASSERT_EQ(LoadProjectFile(path_, {}, content), 0) << content.error;
  ASSERT_EQ(content.screens.size(), 1u);
  const auto& elements = content.screens.at(0)->GetElements();
  ASSERT_EQ(elements.size(), 2u);
  const auto* polygon = dynamic_cast<const CShapePart1Box*>(elements[0]);
  ASSERT_NE(polygon, nullptr);
  // 2573 is 0x0A0D, stored as 0D 0A, and 21339 is 0x535B, stored as 5B 53: the bytes that look
  // like a line end and a section start.
  EXPECT_EQ(polygon->Points().Xs(), (std::vector<int32_t>{1, 2573, 40}));
  EXPECT_EQ(polygon->Points().Ys(), (std::vector<int32_t>{2, 21339, 50}));
  EXPECT_EQ(polygon->PenWidth(), 3);
  // The [State] comes after the block, so finding it shows that the reader went on at the right
  // byte.
  EXPECT_EQ(polygon->GetStateCount(), 1);
  const auto* cut = dynamic_cast<const CShapePart10Box*>(elements[1]);
  ASSERT_NE(cut, nullptr);
  // The key's number counts pairs, so four coordinates are two points.
  EXPECT_EQ(cut->Points().Count(), 2);
  EXPECT_EQ(cut->GetDrawingWidth(), 61);
  ClearElementClassRegistry();
}

// Like the named pictures, but with records drawn from text, whose widths are not known
// beforehand; the second key is therefore taken from the bank.
TEST_F(Fixture, TextPicturesAreNamedAndElementFieldsDumped) {
  RegisterElementClasses();
  RegisterVariantClasses();
  const std::string description =
      "@model AE320401\n[Text]\nSize=@pictures\n@textpicture name=go GO\n@textpicture name=stop STOP\n"
      "[Screen]\nID=1\n[Element]\nType=5\nSubType=6\nX=0\nY=0\nWidth=80\nHeight=40\nnState=2\n"
      "[State]\nValue=0\nTextOffset=@key go\n[State]\nValue=1\nTextOffset=@key stop\n";
  cinmake::Project project;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject(description, project, error)) << error;
  path_ = dir_ + "/text.cin";
  ASSERT_TRUE(cinmake::WriteProject(project, path_, error)) << error;
  CProjectContent content;
  ASSERT_EQ(LoadProjectFile(path_, {}, content), 0) << content.error;
  ASSERT_NE(content.banks[3], nullptr);
  const std::vector<int32_t> keys = content.banks[3]->Keys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], 0);
  const CElement* message = content.screens.at(0)->GetElements().at(0);
  EXPECT_EQ(message->GetStates().at(1)->textOffset, keys[1]);
  // One bit a pixel, 29 rows high, ink in the rows.
  const uint8_t* picture = content.banks[3]->GetPicture(keys[1]);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture[4], 1);
  EXPECT_EQ(picture[2] << 8 | picture[3], 29);
  const int width = picture[0] << 8 | picture[1];
  EXPECT_GT(width, 20);
  int ink = 0;
  // Counts bytes with at least one set pixel, not pixels: the rows of (width + 7) / 8 bytes are
  // walked as one run. For a width of 30 that is 4 * 29 = 116 bytes.
  for (int i = 0; i < (width + 7) / 8 * 29; ++i) ink += picture[12 + i] != 0;
  EXPECT_GT(ink, 10);
  std::string unknown;
  // Names belong to one build, so "go" and "stop" from above would be unknown here too.
  // Overwriting `project` does not matter, because the dump below reads the file already written.
  EXPECT_FALSE(cinmake::BuildProject("@model AE320401\n[State]\nTextOffset=@key none\n", project, unknown));
  EXPECT_NE(unknown.find("no picture named none"), std::string::npos) << unknown;

  std::string dump;
  EXPECT_EQ(cinmake::DumpProject(path_, {}, dump), 0);
  EXPECT_NE(dump.find("class=CDisplayNormMsg rect=0,0,79,39"), std::string::npos) << dump;
  EXPECT_NE(dump.find("fields message laststate=1\n"), std::string::npos) << dump;
  ClearElementClassRegistry();
}

// Shows which layer refuses what: the builder accepts all these descriptions, and only the loader
// judges the model, the firmware and the text, with a different result for each.
TEST_F(Fixture, RefusedProjects) {
  const struct {
    const char* description;
    int result;
  } cases[] = {
      {"@model AE32FF01\n[Screen]\nID=1\n", -2},         // listed but not supported
      {"@model 20000001\n[Screen]\nID=1\n", -2},         // not listed
      {"@model AE320401\n[Application]\nFirmware=3.1001\n", -4},
      {"@model AE320401\n[File]\nFileSize=@bytes 01\n@raw 41 42\n", -1},  // text without CR LF at the end
      {"@model AE320401\n[File]\nFileSize=@bytes 01\n@raw 00 00\n", 0},   // padding is no damage
  };
  for (const auto& c : cases) {
    cinmake::Project project;
    std::string error;
    ASSERT_TRUE(cinmake::BuildProject(c.description, project, error)) << error;
    ASSERT_TRUE(cinmake::WriteProject(project, dir_ + "/r.cin", error));
    CProjectContent content;
    EXPECT_EQ(LoadProjectFile(dir_ + "/r.cin", {}, content), c.result) << c.description;
  }
  // A gzip file cut short, and a file that is no gzip file at all.
  const std::string whole = ReadText(dir_ + "/r.cin");
  // Cut from the last case's file, which loaded with 0, so the refusal comes from the cut alone.
  // Twelve bytes end just after gzip's fixed 10-byte header.
  std::ofstream(dir_ + "/cut.cin", std::ios::binary) << whole.substr(0, 12);
  std::ofstream(dir_ + "/plain.cin", std::ios::binary) << "GZ";
  // The third name was never created: a missing file gets the same -1 as a damaged one, and a
  // reason with it.
  for (const char* name : {"/cut.cin", "/plain.cin", "/missing.cin"}) {
    CProjectContent content;
    EXPECT_EQ(LoadProjectFile(dir_ + name, {}, content), -1) << name;
    EXPECT_FALSE(content.error.empty());
  }
}

// A project that cannot be written says where and why, in the system's
// words, and leaves what stood there.
TEST_F(Fixture, AProjectThatCannotBeWrittenNamesTheCause) {
  cinmake::Project project;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject(ReadText(std::string(CINMAKE_FIXTURE_DIR) + "/series_a.txt"), project, error))
      << error;
  // Each path is blocked in its own way: by a folder, by a link to a device and by a named pipe;
  // the last case below lacks its folder.
  ASSERT_EQ(0, ::mkdir((dir_ + "/folder.cin").c_str(), 0700));
  ASSERT_EQ(0, ::symlink("/dev/null", (dir_ + "/null.cin").c_str()));
  ASSERT_EQ(0, ::mkfifo((dir_ + "/pipe.cin").c_str(), 0600));
  const struct {
    std::string path;
    const char* cause;
  } cases[] = {
      {dir_ + "/folder.cin", "Is a directory"},
      {dir_ + "/null.cin", "a device is there, not a file"},
      {dir_ + "/pipe.cin", "a named pipe is there, not a file"},
      {dir_ + "/missing/p.cin", "No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(cinmake::WriteProject(project, c.path, error));
    EXPECT_EQ("cannot write " + c.path + ": " + c.cause, error);
  }
  struct stat info {};
  // lstat looks at the link itself; stat would follow it to /dev/null and could not show that the
  // link was still there.
  EXPECT_TRUE(::lstat((dir_ + "/null.cin").c_str(), &info) == 0 && S_ISLNK(info.st_mode));
  EXPECT_TRUE(::stat((dir_ + "/folder.cin").c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

// A project whose gzip stream is cut anywhere is refused with a reason, and
// so is one whose text is damaged; neither changes the project globals.
TEST_F(Fixture, CutOrDamagedProjectsAreRefusedAndChangeNothing) {
  cinmake::Project project;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject(ReadText(std::string(CINMAKE_FIXTURE_DIR) + "/series_a.txt"), project, error))
      << error;
  ASSERT_TRUE(cinmake::WriteProject(project, dir_ + "/whole.cin", error)) << error;
  const std::string whole = ReadText(dir_ + "/whole.cin");
  ASSERT_GT(whole.size(), 200u);
  // A gzip file ends in 8 bytes of checksum and length. Dropping 9 removes them and the last byte
  // of the packed data, the smallest cut tried here.
  for (size_t keep : {whole.size() / 3, whole.size() / 2, whole.size() - 9}) {
    std::ofstream(dir_ + "/cut.cin", std::ios::binary) << whole.substr(0, keep);
    // Values that the fixture's project would not give; they must still stand after the refusal.
    g_ModelId = 0x12345678;
    g_PanelWidth = 111;
    CProjectContent content;
    EXPECT_EQ(LoadProjectFile(dir_ + "/cut.cin", {}, content), -1) << keep;
    EXPECT_NE(content.error.find("cut short"), std::string::npos) << content.error;
    EXPECT_TRUE(content.screens.empty());
    EXPECT_EQ(g_ModelId, 0x12345678u);
    EXPECT_EQ(g_PanelWidth, 111);
  }
  // TotalLang comes before the damage, so a reader that stored settings as it went would leave 2
  // in g_TotalLanguage.
  ASSERT_TRUE(cinmake::BuildProject("@model AE320401\n[Application]\nTotalLang=2\n[File]\nFileSize=@bytes 01\n@raw 41 42\n",
                                    project, error))
      << error;
  ASSERT_TRUE(cinmake::WriteProject(project, dir_ + "/damaged.cin", error)) << error;
  CProjectContent content;
  EXPECT_EQ(LoadProjectFile(dir_ + "/damaged.cin", {}, content), -1);
  EXPECT_EQ(g_ModelId, 0x12345678u);
  EXPECT_EQ(g_PanelWidth, 111);
  EXPECT_EQ(g_TotalLanguage, 0);
  EXPECT_EQ(g_ProjectFileSize, 0u);
  // The counterpart: a whole project does replace the model, so the unchanged values above come
  // from the refusal.
  CProjectContent loaded;
  EXPECT_EQ(LoadProjectFile(dir_ + "/whole.cin", {}, loaded), 0);
  EXPECT_EQ(g_ModelId, 0xAE320401u);
}

// Point lists and grid sizes are written as their blocks and read back by the
// shapes; the element after each block is read as it was written.
TEST_F(Fixture, ShapeBlocksReachTheShapes) {
  const char* text =
      "@model AE640801\n[Application]\nFirmware=3.0\nDefaultScreen=1\n[Screen]\nID=1\n"
      "[Element]\nType=10\nSubType=4\nX=5\nY=5\nWidth=40\nHeight=40\nPointLen=@points 0 0 39 0 20 39\n"
      "[Element]\nType=10\nSubType=8\nX=50\nY=5\nWidth=61\nHeight=20\nColumns=@words 305 300\n"
      "Rows=@words 100 100\nVLineColor=31\n"
      "[Element]\nType=10\nSubType=3\nX=120\nY=5\nWidth=20\nHeight=20\n";
  cinmake::Project project;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject(text, project, error)) << error;
  path_ = dir_ + "/shapes.cin";
  ASSERT_TRUE(cinmake::WriteProject(project, path_, error)) << error;
  // Registered before the load, because the casts below need the concrete shape classes.
  RegisterElementClasses();
  CProjectContent content;
  ProjectReadOptions options;
  options.systemPictureFolder = dir_;
  ASSERT_EQ(LoadProjectFile(path_, options, content), 0) << content.error;
  ASSERT_EQ(content.screens.size(), 1u);
  const auto& elements = content.screens[0]->GetElements();
  ASSERT_EQ(elements.size(), 3u);
  auto* polygon = dynamic_cast<const CGraphPart4Box*>(elements[0]);
  auto* grid = dynamic_cast<const CGraphPart8Box*>(elements[1]);
  ASSERT_TRUE(polygon && grid);
  EXPECT_EQ(polygon->GetXs(), (std::vector<int32_t>{0, 39, 20}));
  EXPECT_EQ(polygon->GetYs(), (std::vector<int32_t>{0, 0, 39}));
  // The widths stay as written, although they add up to far more than the element's Width of 61.
  EXPECT_EQ(grid->GetColumnWidths(), (std::vector<uint16_t>{305, 300}));
  EXPECT_EQ(grid->GetRowHeights(), (std::vector<uint16_t>{100, 100}));
  // Right and bottom are inside: 120 + 20 - 1 = 139 and 5 + 20 - 1 = 24.
  EXPECT_EQ(elements[2]->GetRect(), (RECT{120, 5, 139, 24}));
}

TEST(Description, ErrorsNameTheLine) {
  cinmake::Project project;
  std::string error;
  EXPECT_FALSE(cinmake::BuildProject("@model AE320401\n[Picture]\n@picture 1 1\n", project, error));
  EXPECT_EQ(error.rfind("line 3:", 0), 0u) << error;
  EXPECT_FALSE(cinmake::BuildProject("[Screen]\nID=1\n", project, error));  // no model
  EXPECT_FALSE(cinmake::BuildProject("@model AE320401\nX=@bytes 0G\n", project, error));
  EXPECT_FALSE(cinmake::BuildProject("@model AE320401\n@img ZZZ bytes 00\n", project, error));
}

TEST(Description, KeepsTheOrderAndTheBytesAsWritten) {
  cinmake::Project project;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject("@model 01020304\n# comment\n[B]\nZ=1\nA = 2\n@line #literal\nM=@bytes 41 42\n"
                                    "S=@screens 7\n",
                                    project, error));
  const std::string text(project.content.begin() + 34, project.content.end());
  // The comment is gone, "A = 2" keeps its blanks and @line lets a # through. M counts two bytes,
  // S one number stored as 07 00. The zero byte is added separately, because a string literal
  // converted to std::string ends at the first one.
  EXPECT_EQ(text, "[B]\r\nZ=1\r\nA = 2\r\n#literal\r\nM=2\r\nAB\r\nS=1\r\n\x07" + std::string(1, '\0') + "\r\n");
  // The model number is stored low byte first from byte 6: 01020304 begins with 04 and ends with
  // 01 at byte 9.
  EXPECT_EQ(project.content[6], 0x04);
  EXPECT_EQ(project.content[9], 0x01);
}

}  // namespace

namespace {

// The command itself, as the demo script and a person use it.
TEST(Command, WritesThenDumps) {
  const std::string dir = platform::MakePrivateTempFolder("cinmake-cli");
  std::ofstream(dir + "/d.txt") << "@model CE320401\n[Screen]\nID=4\n[Element]\nType=16\nSubType=1\nX=3\n"
                                   "@img ZA picture 1 1 8\n";
  // The program is looked for beside the test's own, so both must be built into one folder.
  const std::string cinmake = platform::JoinPath(platform::ProgramFolder(), "cinmake");
  ASSERT_EQ(std::system((cinmake + " " + dir + "/d.txt " + dir + "/d.cin").c_str()), 0);
  EXPECT_EQ(std::system(("test -s " + dir + "/d.IMG").c_str()), 0);
  const std::string dump = Output(cinmake + " --dump " + dir + "/d.cin");
  EXPECT_NE(dump.find("result 0\n"), std::string::npos) << dump;
  // The description gives the screen no size, so the reader supplies one, 320 by 240.
  EXPECT_NE(dump.find("screen id=4 rect=0,0,319,239"), std::string::npos) << dump;
  EXPECT_NE(dump.find("class=CSliderBar rect=3,0,"), std::string::npos) << dump;
  EXPECT_NE(std::system((cinmake + " " + dir + "/missing.txt " + dir + "/x.cin 2>/dev/null").c_str()), 0);
  platform::RemoveTree(dir);
}

// Runs the path rule of ImgPathFor through the real command, then checks exit codes: 0 for help, 1
// for a file that is no project, 2 for wrong use.
TEST(Command, PicturesGoBesideTheOutputAndStrangeInputIsRefused) {
  const std::string dir = platform::MakePrivateTempFolder("cinmake-cli");
  const std::string cinmake = platform::JoinPath(platform::ProgramFolder(), "cinmake");
  std::ofstream(dir + "/d.txt") << "@model CE320401\n[Screen]\nID=4\n@img ZA picture 1 1 8\n";
  ::mkdir((dir + "/sub").c_str(), 0700);
  ::mkdir((dir + "/sub.d").c_str(), 0700);
  // Output name -> where its picture file goes.
  const std::pair<const char*, const char*> cases[] = {
      {"/sub/ab", "/sub/ab.IMG"},          // no extension: added, in the output's folder
      {"/sub/p.cin", "/sub/p.IMG"},        // the extension replaced
      {"/sub.d/q", "/sub.d/q.IMG"},        // a dot in the folder is no extension
      {"/sub/.hidden", "/sub/.hidden.IMG"},  // nor is a leading dot
  };
  for (const auto& [out, img] : cases) {
    ASSERT_EQ(std::system((cinmake + " " + dir + "/d.txt " + dir + out).c_str()), 0) << out;
    EXPECT_EQ(std::system(("test -s " + dir + img).c_str()), 0) << out << " gave no " << img;
  }
  // "/sub/ab" without its last four characters is "/su": a rule that cut four characters instead
  // of an extension would write here.
  EXPECT_NE(std::system(("test -e " + dir + "/su.IMG").c_str()), 0) << "nothing lands beside the folder";

  std::ofstream(dir + "/plain.txt") << "not a project at all";
  // The echo runs after the program whatever it returned, so one string holds both message and
  // status.
  const std::string refused = Output(cinmake + " --dump " + dir + "/plain.txt 2>&1; echo status $?");
  EXPECT_NE(refused.find("is not a screen project"), std::string::npos) << refused;
  EXPECT_NE(refused.find("status 1"), std::string::npos) << refused;
  for (const char* bad : {" --help", " --bogus " , " --dump"}) {
    const std::string out = Output(cinmake + bad + " 2>&1; echo status $?");
    EXPECT_NE(out.find("usage: cinmake"), std::string::npos) << bad;
    EXPECT_NE(out.find(std::string(bad) == " --help" ? "status 0" : "status 2"), std::string::npos) << bad << out;
  }
  platform::RemoveTree(dir);
}

}  // namespace
