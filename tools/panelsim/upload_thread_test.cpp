// The project upload against panelsim: the files match what the panel holds,
// and every way it can fail leaves no file and at most one message.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

#include "platform/folders.h"
#include "platform/ui_services.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/project_bytes.h"
#include "tools/panelsim/testing/sim_session_test_util.h"
#include "vistell/core/message_box.h"
#include "vistell/link/get_cin.h"

namespace {

std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> out(size);
  for (auto& b : out) b = static_cast<uint8_t>(gen());
  return out;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Cancels as soon as some of the project has arrived.
struct CancelWhenStarted : UploadProgress {
  void SetProgress(uint32_t total, uint32_t done) override {
    if (done > 0 && done < total) cancel = true;
    ++updates;
  }
  bool IsCancelled() override { return cancel; }
  bool cancel = false;
  int updates = 0;
};

struct Upload : ::testing::Test {
  void SetUp() override {
    folder = platform::MakePrivateTempFolder("upload");
    ASSERT_FALSE(folder.empty());
    target = platform::JoinPath(folder, "p.cin");
    platform::SetUiServices(&ui);
  }
  void TearDown() override {
    platform::SetUiServices(nullptr);
    sim.reset();
    platform::RemoveTree(folder);
  }
  void Serve(uint32_t model, size_t textSize, size_t bankSize) {
    panelsim::PanelSimConfig config;
    config.password = "1234";
    std::vector<uint8_t> text = Noise(textSize, 7);
    for (auto& c : text) c = static_cast<uint8_t>('A' + c % 26);
    config.project = panelsim::MakeProjectFile(model, std::string(text.begin(), text.end()));
    config.bank = Noise(bankSize, 9);
    project = config.project;
    bank = config.bank;
    sim = std::make_unique<panelsim::PanelSim>(config);
    ASSERT_TRUE(sim->Listen());
  }
  bool FolderEmpty() const {
    std::string command = "test -z \"$(ls -A '" + folder + "')\"";
    return std::system(command.c_str()) == 0;
  }

  platform::RecordingUiServices ui;
  std::string folder, target;
  std::unique_ptr<panelsim::PanelSim> sim;
  std::vector<uint8_t> project, bank;
};

TEST_F(Upload, ProjectAndBankArriveByteForByteInPiecesOfAtMost1024) {
  Serve(0xB0000001, 60000, 5000);
  CGetCin get;
  ASSERT_EQ(get.Upload("127.0.0.1", sim->Port(), target.c_str(), "1234"), 1);
  EXPECT_EQ(ReadAll(target), project);
  EXPECT_EQ(ReadAll(platform::JoinPath(folder, "p.IMG")), bank);
  EXPECT_EQ(std::system(("gzip -t '" + target + "'").c_str()), 0);
  EXPECT_TRUE(ui.Boxes().empty());
  // The bank's pieces walk the file: 0, 1024, ... and the last one is short.
  std::vector<std::pair<uint32_t, uint32_t>> pieces;
  for (const auto& r : sim->Requests())
    if (r.header.command == kCmdBankPiece) pieces.emplace_back(r.header.arg1, r.header.arg2);
  std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0, 1024}, {1024, 1024}, {2048, 1024}, {3072, 1024}, {4096, 904}};
  EXPECT_EQ(pieces, expected);
  EXPECT_EQ(get.ProgressDone(), 5000u);
  EXPECT_EQ(get.ProgressTotal(), 5000u);
}

TEST_F(Upload, PictureBankOnlyWhenTheModelCodeAsksForIt) {
  for (uint32_t model : {0x80000000u, 0x02000000u, 0x01FFFFFFu}) {
    SCOPED_TRACE(model);
    Serve(model, 100, 300);
    CGetCin get;
    ASSERT_EQ(get.Upload("127.0.0.1", sim->Port(), target.c_str(), "1234"), 1);
    EXPECT_EQ(Exists(platform::JoinPath(folder, "p.IMG")), ModelHasPictureBank(model));
    EXPECT_EQ(sim->CountOf(kCmdBankSize) > 0, ModelHasPictureBank(model));
    platform::RemoveTree(folder);
    platform::MakeFolders(folder);
  }
}

TEST_F(Upload, NoBankOnThePanelStillSucceeds) {
  Serve(0xB0000001, 100, 0);
  CGetCin get;
  EXPECT_EQ(get.Upload("127.0.0.1", sim->Port(), target.c_str(), "1234"), 1);
  EXPECT_TRUE(Exists(target));
  EXPECT_FALSE(Exists(platform::JoinPath(folder, "p.IMG")));
}

TEST_F(Upload, FailuresShowOneMessageAndLeaveNoFile) {
  struct Case {
    const char* name;
    std::optional<StringId> error;
    std::function<void(panelsim::PanelSim&)> arrange;
    const char* password;
  };
  std::vector<Case> cases = {
      {"wrong password", StringId::kUploadFailedWrongPassword, nullptr, "nope"},
      // No answer to the log-in is no refusal: the link failed.
      {"log-in unanswered", StringId::kNetworkConnectionFailed,
       [](panelsim::PanelSim& s) { s.SetFault(panelsim::Fault::kDropConnection, kCmdLogin, 1); }, "1234"},
      {"empty project", StringId::kUploadFailed,
       [](panelsim::PanelSim& s) { s.SetReply(kCmdProjectSize, {0, 0, 0, {}}); }, "1234"},
      // A piece that always comes back three bytes short is asked again, but
      // not for ever; a failed piece shows nothing (the caller reports it).
      {"short piece", std::nullopt,
       [](panelsim::PanelSim& s) { s.SetReply(kCmdProjectPiece, {0, 0, 0, std::vector<uint8_t>(1024 + 3, 1)}); },
       "1234"},
      // The bank fails after the project was written: the upload fails and
      // takes its project file with it.
      {"bank cut off", std::nullopt,
       [](panelsim::PanelSim& s) { s.SetFault(panelsim::Fault::kDropConnection, kCmdBankPiece, 1); }, "1234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(0xB0000001, 3000, 3000);
    if (c.arrange) c.arrange(*sim);
    platform::RecordingUiServices local;
    platform::SetUiServices(&local);
    CGetCin get;
    EXPECT_EQ(get.Upload("127.0.0.1", sim->Port(), target.c_str(), c.password), 0);
    EXPECT_EQ(get.ErrorId(), c.error);
    ASSERT_EQ(local.Boxes().size(), c.error ? 1u : 0u);
    if (c.error) {
      EXPECT_EQ(local.Boxes()[0].text, LoadStringById(*c.error));
    }
    EXPECT_TRUE(FolderEmpty());
    platform::SetUiServices(&ui);
  }
  EXPECT_LE(sim->CountOf(kCmdProjectPiece), 100u);
}

TEST_F(Upload, ShortPieceIsAskedAgainAtTheSameOffset) {
  Serve(0x01000000, 3000, 0);
  panelsim::CannedReply shortPiece{0, 0, 0, std::vector<uint8_t>(1024 + 3, 1)};
  shortPiece.times = 2;
  sim->SetReply(kCmdProjectPiece, shortPiece);
  CGetCin get;
  EXPECT_EQ(get.Upload("127.0.0.1", sim->Port(), target.c_str(), "1234"), 1);
  EXPECT_EQ(ReadAll(target), project);
  auto requests = sim->Requests();
  std::vector<uint32_t> offsets;
  for (const auto& r : requests)
    if (r.header.command == kCmdProjectPiece) offsets.push_back(r.header.arg1);
  ASSERT_GE(offsets.size(), 4u);
  EXPECT_EQ(offsets[0], 0u);
  EXPECT_EQ(offsets[1], 0u);
  EXPECT_EQ(offsets[2], 0u);
  EXPECT_EQ(offsets[3], 1024u);
}

TEST_F(Upload, ConnectFailureShowsTheNetworkMessage) {
  Serve(0x01000000, 100, 0);
  uint16_t port = sim->Port();
  sim.reset();
  CGetCin get;
  EXPECT_EQ(get.Upload("127.0.0.1", port, target.c_str(), "1234"), 0);
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(get.ErrorId(), StringId::kNetworkConnectionFailed);
}

TEST_F(Upload, CancelLeavesNoFileAndNoMessage) {
  Serve(0xB0000001, 200000, 0);
  sim->SetFault(panelsim::Fault::kLateReply, kCmdProjectPiece, -1, 20);
  CancelWhenStarted progress;
  CGetCin get;
  EXPECT_EQ(get.Upload("127.0.0.1", sim->Port(), target.c_str(), "1234", &progress), 0);
  EXPECT_TRUE(get.Cancelled());
  EXPECT_TRUE(FolderEmpty());
  EXPECT_TRUE(ui.Boxes().empty());
  EXPECT_GT(progress.updates, 0);
}

// The test program run again as a child for one test, with `variable` set
// in its environment; true when the child passed.
bool RunTestInChild(const char* variable) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::string self = "/proc/self/exe";
  char* argv[] = {self.data(), filter.data(), nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(variable) + "=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Holds this process's address space to what it maps now plus `headroom`.
bool LimitAddressSpace(size_t headroom) {
  std::ifstream status("/proc/self/status");
  std::string line;
  size_t usedKb = 0;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) usedKb = std::strtoull(line.c_str() + 7, nullptr, 10);
  if (usedKb == 0) return false;
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = usedKb * 1024 + headroom;
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

// The transfer holds what arrived, not what was promised, and a size above
// what the reader could ever open fails at once. The cases run in a child
// with 160 MB of address space to spare, so taking the announced size up
// front (4 GB, or 240 MB for a panel that then stops) ends the child.
TEST_F(Upload, AnnouncedSizesAreNotTakenOnTrust) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer maps shadow memory for every mapping, several times its
  // size: an address-space limit measures that, not the upload.
  GTEST_SKIP() << "address-space limit not meaningful under ThreadSanitizer";
#endif
  constexpr char kChild[] = "VISTELL_UPLOAD_LIMITED_CHILD";
  if (!std::getenv(kChild)) {
    EXPECT_TRUE(RunTestInChild(kChild)) << "the upload under a limited address space failed or ended abnormally";
    return;
  }
  ASSERT_TRUE(LimitAddressSpace(size_t{160} << 20));
  constexpr uint32_t kBigThenStop = 240u << 20;
  struct Case {
    const char* name;
    uint32_t sizeCommand;
    uint32_t size;
    std::optional<StringId> error;
    uint32_t pieceCommand;
  } cases[] = {
      {"project of 4 GB", kCmdProjectSize, 0xFFFFFFFFu, StringId::kUploadFailed, kCmdProjectPiece},
      {"project one byte above the limit", kCmdProjectSize, kUploadMaxProjectBytes + 1, StringId::kUploadFailed,
       kCmdProjectPiece},
      // The panel holds 3000 bytes: two pieces come, then it refuses.
      {"project big, then the panel stops", kCmdProjectSize, kBigThenStop, std::nullopt, kCmdProjectPiece},
      {"bank of 4 GB", kCmdBankSize, 0xFFFFFFFFu, StringId::kUploadFailed, kCmdBankPiece},
      {"bank big, then the panel stops", kCmdBankSize, kBigThenStop, std::nullopt, kCmdBankPiece},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(0xB0000001, 3000, 3000);
    sim->SetReply(c.sizeCommand, {0, c.size, 0, {}});
    platform::RecordingUiServices local;
    platform::SetUiServices(&local);
    CGetCin get;
    EXPECT_EQ(get.Upload("127.0.0.1", sim->Port(), target.c_str(), "1234"), 0);
    EXPECT_EQ(get.ErrorId(), c.error);
    ASSERT_EQ(local.Boxes().size(), c.error ? 1u : 0u);
    if (c.error) {
      EXPECT_EQ(local.Boxes()[0].text, LoadStringById(StringId::kUploadFailed));
      EXPECT_EQ(sim->CountOf(c.pieceCommand), 0u);
    } else {
      EXPECT_GE(sim->CountOf(c.pieceCommand), 3u);
    }
    EXPECT_TRUE(FolderEmpty());
    platform::SetUiServices(&ui);
  }
}

// The demo project, stored by each of panelsim's codecs (the independent
// one writes its own header and gzip member), uploaded by the viewer: the
// file arrives as the panel stores it, and the viewer's reader makes of it
// exactly what it makes of the file cinmake wrote from the same description
// (all but the stored file's own size and checksum).
struct DemoUpload : Upload, ::testing::WithParamInterface<panelsim::Codec> {};

std::string WithoutFileLine(const std::string& dump) {
  EXPECT_EQ(dump.rfind("file ", 0), 0u) << dump;
  return dump.substr(dump.find('\n') + 1);
}

TEST_P(DemoUpload, TheViewerLoadsTheProjectThePanelHolds) {
  std::ifstream in(std::string(VISTELL_SOURCE_DIR) + "/data/demo/demo.txt");
  const std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  cinmake::Project source;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject(description, source, error)) << error;
  panelsim::PanelSimConfig config;
  config.password = "1234";
  config.codec = GetParam();
  config.project = panelsim_test::StoredProject(source, GetParam());
  sim = std::make_unique<panelsim::PanelSim>(config);
  ASSERT_TRUE(sim->Listen());
  EXPECT_EQ(sim->ModelCode(), source.model);

  CGetCin get;
  ASSERT_EQ(get.Upload("127.0.0.1", sim->Port(), target.c_str(), "1234"), 1);
  EXPECT_EQ(ReadAll(target), config.project);
  const std::string written = platform::JoinPath(folder, "source.cin");
  ASSERT_TRUE(cinmake::WriteProject(source, written, error)) << error;
  std::string loaded, expected;
  ASSERT_EQ(cinmake::DumpProject(target, {}, loaded), 0) << loaded;
  ASSERT_EQ(cinmake::DumpProject(written, {}, expected), 0) << expected;
  EXPECT_NE(loaded.find("\nscreen "), std::string::npos) << loaded;
  EXPECT_EQ(WithoutFileLine(loaded), WithoutFileLine(expected));
}

INSTANTIATE_TEST_SUITE_P(Codecs, DemoUpload, panelsim_test::kBothCodecs, panelsim_test::CodecTestName);

TEST(UploadPaths, PictureBankPathReplacesTheLastFourCharacters) {
  EXPECT_EQ(PictureBankPathFor("/tmp/a.b/p.cin"), "/tmp/a.b/p.IMG");
  EXPECT_EQ(PictureBankPathFor("x.CIN"), "x.IMG");
}

}  // namespace
