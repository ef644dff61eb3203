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

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vistell/link/get_cin.h"
#include "vistell/link/scramble.h"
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
      if (command == kProjectPiece) {
        pieces_.emplace_back(arg1, arg2);
        const uint32_t length = cutOnce_.erase(arg1) ? arg2 - 1 : arg2;
        // 4 key bytes, then the piece, scrambled as the panel sends it.
        payload.assign(4, 0);
        payload.insert(payload.end(), project_.begin() + arg1, project_.begin() + arg1 + length);
        ScrambleBuffer(payload.data(), payload.size(), 0);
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
  std::vector<std::pair<uint32_t, uint32_t>> pieces_;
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

}  // namespace
