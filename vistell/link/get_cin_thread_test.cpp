// The project upload against a small panel on loopback that answers the
// upload's requests as the panel protocol has them: a 32-byte header of
// eight little-endian words (magic "QMXN", sequence, reserved, command,
// three arguments, payload length), the reply echoing sequence and command
// with its status in the first argument.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testing/private_mount.h"
#include "vistell/link/get_cin.h"
#include "vistell/link/scramble.h"
#include "vistell/link/testing/hand_panel.h"
#include "vistell/link/testing/scripted_peer_fuzz_util.h"

namespace {

// The login (36) is accepted as any other request.
constexpr uint32_t kCloseNotice = 16, kModel = 51, kProjectSize = 17, kProjectPiece = 19;

uint32_t Word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void PutWord(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The panel: one connection on a loopback port, served on a thread of its
// own; every wait is bounded so that a client that stops talking ends it.
class UploadPanel {
 public:
  explicit UploadPanel(std::string project) : project_(std::move(project)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
      return;
    }
    port_ = ntohs(at.sin_port);
  }
  ~UploadPanel() {
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  // The piece at this offset comes back one byte short the first time.
  void CutOnceAt(uint32_t offset) { cutOnce_.insert(offset); }
  // Answers to this command come ms late (sooner when the client hangs up).
  void DelayReplies(uint32_t command, int ms) { delays_[command] = ms; }
  // Any thread: the pieces asked for, and whether the close notice came.
  int PiecesAsked() const { return piecesAsked_.load(); }
  bool HeardCloseNotice() const { return heardCloseNotice_.load(); }
  void Start() { thread_ = std::thread([this] { Serve(); }); }
  void Join() { thread_.join(); }
  int Port() const { return port_; }
  // (offset, size) of every piece asked for, in order.
  const std::vector<std::pair<uint32_t, uint32_t>>& Pieces() const { return pieces_; }

 private:
  void Serve() {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    const timeval bound{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    for (;;) {
      uint8_t head[32];
      if (!fuzzpeer::ReadAll(fd, head, sizeof head)) break;
      std::vector<uint8_t> body(Word(head + 28));
      if (!body.empty() && !fuzzpeer::ReadAll(fd, body.data(), body.size())) break;
      const uint32_t command = Word(head + 12), arg1 = Word(head + 20), arg2 = Word(head + 24);
      uint32_t result1 = 0;
      std::vector<uint8_t> payload;
      if (command == kModel) result1 = 0;  // a model without a picture bank
      if (command == kProjectSize) result1 = static_cast<uint32_t>(project_.size());
      if (command == kCloseNotice) heardCloseNotice_ = true;
      if (command == kProjectPiece) {
        pieces_.emplace_back(arg1, arg2);
        ++piecesAsked_;
        const uint32_t length = cutOnce_.erase(arg1) ? arg2 - 1 : arg2;
        // 4 key bytes, then the piece, scrambled as the panel sends it.
        payload.assign(4, 0);
        payload.insert(payload.end(), project_.begin() + arg1, project_.begin() + arg1 + length);
        ScrambleBuffer(payload.data(), payload.size(), 0);
      }
      if (const auto delay = delays_.find(command); delay != delays_.end()) {
        pollfd hangUp{fd, POLLRDHUP, 0};
        ::poll(&hangUp, 1, delay->second);
      }
      std::vector<uint8_t> reply;
      PutWord(reply, 0x4E584D51);  // "QMXN"
      PutWord(reply, Word(head + 4));
      PutWord(reply, 0);
      PutWord(reply, command);
      PutWord(reply, 0);  // status: done
      PutWord(reply, result1);
      PutWord(reply, 0);
      PutWord(reply, static_cast<uint32_t>(payload.size()));
      reply.insert(reply.end(), payload.begin(), payload.end());
      if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) break;
      if (command == kCloseNotice) break;
    }
    ::close(fd);
  }

  std::string project_;
  int listener_ = -1;
  int port_ = 0;
  std::set<uint32_t> cutOnce_;
  std::map<uint32_t, int> delays_;
  std::vector<std::pair<uint32_t, uint32_t>> pieces_;
  std::atomic<int> piecesAsked_{0};
  std::atomic<bool> heardCloseNotice_{false};
  std::thread thread_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GetCinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/get-cin-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
};

std::string Project(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return bytes;
}

// 2500 bytes come in pieces of 1024, 1024 and 452; a piece one byte short
// is not taken but asked for again at the same offset.
TEST_F(GetCinTest, PiecesOfAtMost1024AndAShortOneIsAskedAgain) {
  const std::string project = Project(2500);
  UploadPanel panel(project);
  ASSERT_NE(panel.Port(), 0);
  panel.CutOnceAt(1024);
  panel.Start();
  const std::string target = folder_ + "/panel.cin";
  CGetCin upload;
  EXPECT_EQ(upload.Upload("127.0.0.1", panel.Port(), target.c_str(), "pw"), 1);
  panel.Join();
  EXPECT_EQ(panel.Pieces(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1024}, {1024, 1024}, {1024, 1024},
                                                                        {2048, 452}}));
  EXPECT_EQ(ReadFile(target), project);
  EXPECT_EQ(upload.ProgressDone(), 2500u);
  EXPECT_EQ(upload.ProgressTotal(), 2500u);
  // Only the project is in its folder: no temporary file is left.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++entries;
  EXPECT_EQ(entries, 1);
}

// Cancels once the panel was asked for a piece, and notes when.
class CancelAtFirstPiece : public UploadProgress {
 public:
  explicit CancelAtFirstPiece(const UploadPanel& panel) : panel_(panel) {}
  void SetProgress(uint32_t, uint32_t) override {}
  bool IsCancelled() override {
    if (panel_.PiecesAsked() == 0) return false;
    if (!cancelled_) cancelledAt_ = std::chrono::steady_clock::now();
    cancelled_ = true;
    return true;
  }
  std::chrono::steady_clock::time_point CancelledAt() const { return cancelledAt_; }

 private:
  const UploadPanel& panel_;
  bool cancelled_ = false;
  std::chrono::steady_clock::time_point cancelledAt_;
};

// The close notice is waited for at most half a second; a panel that answers
// in time still hears it.
TEST_F(GetCinTest, ItsEndWaitsNeitherForALatePieceNorForALateCloseNotice) {
  const struct {
    const char* name;
    int pieceDelayMs, noticeDelayMs;
    bool cancel;
    int result;
    std::optional<bool> hearsNotice;  // unset: either way
  } cases[] = {
      {"cancelled, the panel answering in time", 50, 50, true, 0, true},
      {"cancelled, the panel answering 3 s late", 3000, 3000, true, 0, std::nullopt},
      {"done, the close notice answered 3 s late", 0, 3000, false, 1, true},
  };
  // A request of the link waits 5 s: an end that waits out a 3 s answer
  // takes far longer than this.
  constexpr long long kPromptMs = 1500;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UploadPanel panel(Project(20 * 1024));
    ASSERT_NE(panel.Port(), 0);
    panel.DelayReplies(kProjectPiece, c.pieceDelayMs);
    panel.DelayReplies(kCloseNotice, c.noticeDelayMs);
    panel.Start();
    const std::string target = folder_ + "/panel.cin";
    CancelAtFirstPiece cancel(panel);
    UploadProgress* progress = c.cancel ? &cancel : nullptr;
    CGetCin upload;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.result, upload.Upload("127.0.0.1", panel.Port(), target.c_str(), "pw", progress));
    const auto from = c.cancel ? cancel.CancelledAt() : start;
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count();
    EXPECT_LT(ms, kPromptMs);
    panel.Join();
    if (c.hearsNotice) {
      EXPECT_EQ(*c.hearsNotice, panel.HeardCloseNotice());
    }
    EXPECT_EQ(c.result == 1, std::filesystem::exists(target));
    std::filesystem::remove(target);
  }
}

// The upload only just starting: the panel is asked nothing, and the transfer
// ends at once rather than after the login's wait.
TEST_F(GetCinTest, AnEndAskedBeforeTheLinkIsAttachedStillEndsTheTransfer) {
  // The login waits 5 s: an end that missed the link takes far longer.
  constexpr long long kPromptMs = 2500;
  for (const bool ownConnection : {true, false}) {
    SCOPED_TRACE(ownConnection ? "on a connection of its own" : "on the caller's connection");
    handpanel::HandPanel panel([](uint32_t, int) { return handpanel::Step{handpanel::How::kNever}; });
    ASSERT_NE(panel.Port(), 0);
    const std::string target = folder_ + "/panel.cin";
    CGetCin upload;
    upload.EndTransfer(0, 0);
    const auto start = std::chrono::steady_clock::now();
    int result = -1;
    if (ownConnection) {
      result = upload.Upload("127.0.0.1", panel.Port(), target.c_str(), "pw");
    } else {
      CRpcClient connection;
      ASSERT_EQ(connection.Connect(panel.Port(), "127.0.0.1"), 1);
      result = upload.UploadOn(connection, target.c_str(), "pw");
    }
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(0, result);
    EXPECT_LT(ms, kPromptMs);
    EXPECT_TRUE(panel.Commands().empty());
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

}  // namespace

// As a connect (a host past 50 characters) or a login (a password past 19
// bytes) fails: cut, the host would be another host and the password another
// password. 50 characters and 19 bytes are carried.
TEST_F(GetCinTest, AHostOrPasswordLongerThanItCarriesFailsBeforeConnecting) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at));
  ASSERT_EQ(0, ::listen(listener, 4));
  ASSERT_EQ(0, ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size));
  const int port = ntohs(at.sin_port);
  const std::string target = folder_ + "/panel.cin";
  const std::string name51 = "panel-" + std::string(40, 'a') + ".test";
  ASSERT_EQ(51u, name51.size());
  const struct {
    std::string host, password;
    StringId errorId;
  } cases[] = {
      {"127.0.0.1", "abcdefghijklmnopqrst", StringId::kUploadFailedWrongPassword},
      {"127.0.0.1", "abcdefghijklmnopqr\xE9\xE9", StringId::kUploadFailedWrongPassword},
      {name51, "pw", StringId::kNetworkConnectionFailed},
      {name51 + "123456789", "pw", StringId::kNetworkConnectionFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + " " + c.password);
    CGetCin upload;
    EXPECT_EQ(upload.Upload(c.host.c_str(), port, target.c_str(), c.password.c_str()), 0);
    EXPECT_EQ(upload.ErrorId(), c.errorId);
    EXPECT_FALSE(std::filesystem::exists(target));
  }
  EXPECT_LT(::accept(listener, nullptr, nullptr), 0) << "the upload connected";
  EXPECT_EQ(errno, EAGAIN);
  ::close(listener);

  UploadPanel panel(Project(100));
  ASSERT_NE(panel.Port(), 0);
  panel.Start();
  CGetCin upload;
  EXPECT_EQ(upload.Upload("127.0.0.1", panel.Port(), target.c_str(), "abcdefghijklmnopqrs"), 1);
  panel.Join();
}

// The name the machine knows comes from a hosts file of the test's own, in a
// mount namespace of its own.
TEST_F(GetCinTest, AHostNameOfFiftyCharactersReachesThePanelItNames) {
  const std::string name50 = "panel-" + std::string(39, 'a') + ".test";
  ASSERT_EQ(50u, name50.size());
  const std::string hosts = folder_ + "/hosts";
  std::ofstream(hosts) << "127.0.0.1 localhost " << name50 << "\n";
  const std::string target = folder_ + "/panel.cin";
  const platform::PrivateMountRun run = platform::RunInPrivateMounts([&] {
    if (::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) return std::string("no hosts mount");
    UploadPanel panel(Project(100));
    if (panel.Port() == 0) return std::string("no panel");
    panel.Start();
    CGetCin upload;
    const int done = upload.Upload(name50.c_str(), panel.Port(), target.c_str(), "abcdefghijklmnopqrs");
    panel.Join();
    const std::optional<StringId> error = upload.ErrorId();
    return "uploaded " + std::to_string(done) + (error ? ", error " + std::to_string(static_cast<int>(*error)) : "");
  });
  if (!run.skipped.empty()) GTEST_SKIP() << "no mount namespace here: " << run.skipped;
  EXPECT_EQ("uploaded 1", run.report);
  EXPECT_TRUE(std::filesystem::exists(target));
}
