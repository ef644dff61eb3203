// The protocol client and server against each other and against panelsim's
// faults, with short time-outs. The round trips with panelsim run against
// each of its codecs: the viewer's own, and the one written apart from it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/testing/timeout_skip.h"
#include "platform/timeout.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/project_bytes.h"
#include "tools/panelsim/testing/sim_session_test_util.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/rpc_client.h"
#include "vistell/link/rpc_server.h"
#include "vistell/link/scramble.h"

namespace {

using panelsim::Fault;

// The time-out of a request meant to go unanswered or late; one the panel
// answers may take as long as a busy machine needs (it ends with the answer).
constexpr uint32_t kShortMs = 150;
constexpr uint32_t kAnsweredMs = 5000;
// Time enough for an answer that comes at once to begin on a loaded
// machine, and shorter than the wait for the rest of a cut one.
constexpr uint32_t kStartMs = 2000;
static_assert(kStartMs < CRpcClient::kAnswerGapMs);

struct Sim : ::testing::TestWithParam<panelsim::Codec> {
  void SetUp() override {
    panelsim::PanelSimConfig config;
    config.password = "1234";
    config.codec = GetParam();
    config.project = panelsim::MakeProjectFile(0xB0000001, "[Application]\r\n", GetParam());
    sim = std::make_unique<panelsim::PanelSim>(config);
    ASSERT_TRUE(sim->Listen());
    ASSERT_EQ(client.Connect(sim->Port(), "127.0.0.1"), 1);
    ASSERT_EQ(client.Login("1234"), 0);
  }
  void TearDown() override {
    client.CloseSocket();
    sim.reset();
  }
  // A request with payload; the reply payload is freed.
  int Ask(uint32_t command, uint8_t** payload = nullptr, uint32_t timeoutMs = kShortMs) {
    RpcPacketHeader h = MakeRpcHeader(command);
    RpcPacketHeader reply;
    ReplyBuffer body;
    return client.Transact(&h, nullptr, &reply, payload ? payload : body.Out(), timeoutMs);
  }
  std::unique_ptr<panelsim::PanelSim> sim;
  CRpcClient client;
};

TEST_P(Sim, LoginIsCheckedAndAnEmptyPasswordSendsTheKeyAlone) {
  CRpcClient other;
  ASSERT_EQ(other.Connect(sim->Port(), "127.0.0.1"), 1);
  EXPECT_EQ(other.Login("wrong"), 1);
  EXPECT_EQ(other.Login(""), 1);
  auto requests = sim->Requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.back().header.command, static_cast<uint32_t>(kCmdLogin));
  EXPECT_EQ(requests.back().payload.size(), 4u);
  // Unlogged connections get no data.
  uint32_t size = 0;
  other.Request(kCmdProjectSize, 0, &size, nullptr, nullptr, kShortMs);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(other.Login("1234"), 0);
  other.Request(kCmdProjectSize, 0, &size, nullptr, nullptr, kAnsweredMs);
  EXPECT_GT(size, 0u);
  other.CloseSocket();
}

// A fault armed for two replies spoils exactly two, then the panel answers
// as usual again; the login refusal counts like any other fault.
TEST_P(Sim, FaultArmedForTwoRepliesFiresTwice) {
  sim->SetFault(Fault::kRefuseLogin, 0, 2);
  EXPECT_EQ(client.Login("1234"), 1);
  EXPECT_EQ(client.Login("1234"), 1);
  EXPECT_EQ(client.Login("1234"), 0);

  sim->SetFault(Fault::kBusyPenDown, 0, 2);
  std::vector<uint32_t> statuses;
  for (int i = 0; i < 3; ++i) {
    RpcPacketHeader h = MakeRpcHeader(kCmdPenDown, 1, 10, 10);
    RpcPacketHeader reply{};
    ASSERT_EQ(client.RequestWithHeader(&h, nullptr, &reply, kAnsweredMs), 0);
    statuses.push_back(reply.arg0);
  }
  EXPECT_EQ(statuses, (std::vector<uint32_t>{2, 2, 0}));
}

TEST_P(Sim, LargeReplyArrivesWholeAndEmptyReplyLeavesThePointer) {
  std::vector<uint8_t> big(3000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
  sim->SetReply(kCmdElementVisibility, {0, 0, 0, big});
  ReplyBuffer payload;
  ASSERT_EQ(Ask(kCmdElementVisibility, payload.Out(), kAnsweredMs), 3000);
  EXPECT_EQ(std::memcmp(payload.get(), big.data(), big.size()), 0);
  uint8_t marker = 0;
  uint8_t* kept = &marker;
  EXPECT_EQ(Ask(kCmdAuxKey, &kept, kAnsweredMs), 0);
  EXPECT_EQ(kept, &marker);
}

TEST_P(Sim, StaleAndForeignRepliesAreSkippedWithTheirPayloads) {
  sim->SetFault(Fault::kStaleReply, kCmdProjectSize, 2);
  uint32_t size = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(client.Request(kCmdProjectSize, 0, &size, nullptr, nullptr, kAnsweredMs), 0);
  EXPECT_EQ(client.Request(kCmdProjectSize, 0, &size, nullptr, nullptr, kAnsweredMs), 0);
  sim->SetFault(Fault::kForeignReply, kCmdProjectSize, 1);
  EXPECT_EQ(client.Request(kCmdProjectSize, 0, &size, nullptr, nullptr, kAnsweredMs), 0);
  std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_GT(size, 0u);
  EXPECT_NE(trace.find("PKT NOT MATCH"), std::string::npos);
  EXPECT_NE(trace.find(": CMD NOT MATCH"), std::string::npos);
}

TEST_P(Sim, LateReplyGivesZeroAndIsSkippedLater) {
  sim->SetFault(Fault::kLateReply, kCmdProjectSize, 1, 2 * kShortMs);
  uint32_t size = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(client.Request(kCmdProjectSize, 0, &size, nullptr, nullptr, kShortMs), 0);
  EXPECT_EQ(size, 0u);
  uint32_t crc = 0;
  EXPECT_EQ(client.Request(kCmdProjectCrc, 0, &crc, nullptr, nullptr, 2000), 0);
  std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("HEAD ERROR"), std::string::npos);
  EXPECT_NE(trace.find("PKT NOT MATCH"), std::string::npos);
  EXPECT_NE(crc, 0u);
}

TEST_P(Sim, StreamBreakingRepliesCloseTheConnection) {
  struct Case {
    Fault fault;
    bool thenClose;
    int expected;
  };
  const Case cases[] = {
      {Fault::kBadMagic, false, 0},      // the request fails quietly, the next one sees the closed link
      {Fault::kCutHeader, false, -1},    // the rest never comes
      {Fault::kCutHeader, true, -1},
      {Fault::kCutPayload, false, -1},
      {Fault::kCutPayload, true, -1},
      {Fault::kDropConnection, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    if (!client.HasHandle()) {
      ASSERT_EQ(client.Connect(sim->Port(), "127.0.0.1"), 1);
      ASSERT_EQ(client.Login("1234"), 0);
    }
    sim->SetFault(c.fault, kCmdLoginBlockA, 1, 0, c.thenClose);
    ::testing::internal::CaptureStderr();
    uint8_t* payload = reinterpret_cast<uint8_t*>(&client);
    {
      // A cut answer's rest is waited for as long as its pieces may take,
      // longer than the skip's slice; its start is waited for in full.
      platform::ScopedTimeoutSkip skip(kStartMs);
      EXPECT_EQ(Ask(kCmdLoginBlockA, &payload, kStartMs), c.expected);
    }
    EXPECT_EQ(payload == nullptr || payload == reinterpret_cast<uint8_t*>(&client), true);
    EXPECT_FALSE(client.HasHandle());
    EXPECT_EQ(Ask(kCmdLoginBlockA), -1);
    ::testing::internal::GetCapturedStderr();
  }
}

// A pulled cable behind a switch, or a hung panel: each request ends with 0
// as a time-out does, and the third in a row closes the connection. An answer
// in between starts the count again.
TEST_P(Sim, APanelThatStopsAnsweringIsALostLinkAfterThreeSilentRequests) {
  ::testing::internal::CaptureStderr();
  uint32_t size = 0;
  sim->SetFault(Fault::kStopAnswering, 0, -1);
  EXPECT_EQ(Ask(kCmdProjectSize), 0);
  EXPECT_EQ(Ask(kCmdProjectSize), 0);
  EXPECT_TRUE(client.HasHandle());
  sim->ClearFault();
  EXPECT_EQ(client.Request(kCmdProjectSize, 0, &size, nullptr, nullptr, 5000), 0);
  EXPECT_GT(size, 0u) << "answered";

  sim->SetFault(Fault::kStopAnswering, 0, -1);
  EXPECT_EQ(Ask(kCmdProjectSize), 0);
  EXPECT_EQ(Ask(kCmdProjectSize), 0);
  EXPECT_TRUE(client.HasHandle()) << "two silences after an answer are not yet a lost link";
  EXPECT_EQ(Ask(kCmdProjectSize), 0) << "the third time-out still ends as a time-out";
  EXPECT_FALSE(client.HasHandle());
  EXPECT_EQ(Ask(kCmdProjectSize), -1) << "the next request fails as on a closed link";
  const std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("3 requests unanswered, link lost"), std::string::npos) << trace;

  // A new connection starts with a clean count.
  ASSERT_EQ(client.Connect(sim->Port(), "127.0.0.1"), 1);
  {
    platform::ScopedTimeoutSkip skip;
    const uint32_t start = platform::TimeoutTickCount();
    EXPECT_EQ(client.Login("1234"), -1) << "the hung panel answers no login";
    EXPECT_GE(platform::TimeoutTickCount() - start, 5000u) << "the login waited its whole time-out";
  }
  EXPECT_TRUE(client.HasHandle());
  sim->ClearFault();
  EXPECT_EQ(client.Login("1234"), 0);
}

// Each late answer arrives while a later request waits and is skipped as
// stale. Both ways a row forms: every request late, and one command late
// among others answered in time.
TEST_P(Sim, LateAnswersToEarlierRequestsDoNotKeepASlowPanelsLinkAlive) {
  struct Case {
    const char* what;
    uint32_t lateCommand;            // 0: every command
    std::vector<uint32_t> requests;  // the link is lost after the last
  };
  const Case cases[] = {
      {"every answer late", 0, {kCmdProjectSize, kCmdProjectCrc, kCmdPanelInfo}},
      {"the poll late, the rest in time", kCmdScreenData,
       {kCmdScreenData, kCmdProjectCrc, kCmdScreenData, kCmdProjectCrc, kCmdScreenData}},
  };
  // Its answer comes twice as late, so a client thread held off the processor
  // past its own wait does not find the answer already there.
  constexpr uint32_t kLateWaitMs = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!client.HasHandle()) {
      sim->ClearFault();
      ASSERT_EQ(client.Connect(sim->Port(), "127.0.0.1"), 1);
      ASSERT_EQ(client.Login("1234"), 0);
    }
    sim->SetFault(Fault::kLateReply, c.lateCommand, -1, 2 * kLateWaitMs);
    ::testing::internal::CaptureStderr();
    for (size_t i = 0; i < c.requests.size(); ++i) {
      EXPECT_TRUE(client.HasHandle()) << "lost after " << i << " requests";
      // An answer in time comes behind the late one, and its request waits
      // long enough for it, however slow the machine.
      const bool late = c.lateCommand == 0 || c.requests[i] == c.lateCommand;
      EXPECT_EQ(Ask(c.requests[i], nullptr, late ? kLateWaitMs : kAnsweredMs), 0);
    }
    const std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("PKT NOT MATCH"), std::string::npos) << "late answers came and were skipped";
    EXPECT_FALSE(client.HasHandle()) << trace;
    EXPECT_EQ(Ask(kCmdProjectSize), -1);
  }
}

// A stop asked from another thread ends a wait on a silent panel at once,
// and nothing after it waits again: not a request, not a new connection.
TEST_P(Sim, AStopEndsTheWaitOnASilentPanelAtOnce) {
  sim->SetFault(Fault::kStopAnswering, 0, -1);
  std::atomic<int> result{1};
  const auto start = std::chrono::steady_clock::now();
  std::thread waiting([&] { result = Ask(kCmdProjectSize, nullptr, 20000); });
  // The request reached the panel, which keeps it unanswered.
  while (sim->CountOf(kCmdProjectSize) == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  client.Stop();
  waiting.join();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.load(), -1) << "ended as on a closed link";
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(Ask(kCmdProjectSize, nullptr, 20000), -1);
  EXPECT_EQ(client.Connect(sim->Port(), "127.0.0.1"), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(RpcClient, FailedSendKeepsTheCounterAndAHeadErrorAdvancesIt) {
  CRpcClient client;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(client.Request(kCmdAuxKey, 0, nullptr, nullptr, nullptr, 10), -1);
  EXPECT_EQ(client.Sequence(), 0u);
  ::testing::internal::GetCapturedStderr();
  CTcpServerSocket quiet;  // accepts and never answers
  ASSERT_EQ(quiet.Start(0, "127.0.0.1", nullptr), 1);
  uint16_t port = 0;
  quiet.GetLocalAddress(&port, nullptr, 0);
  ASSERT_EQ(client.Connect(port, "127.0.0.1"), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(client.Request(kCmdAuxKey, 0, nullptr, nullptr, nullptr, 30), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("HEAD ERROR"), std::string::npos);
  EXPECT_EQ(client.Sequence(), 1u);
  EXPECT_TRUE(client.HasHandle());
  // A login that nobody answers is not accepted, after its whole time-out.
  platform::ScopedTimeoutSkip skip;
  const uint32_t start = platform::TimeoutTickCount();
  EXPECT_EQ(client.Login("x"), -1);
  EXPECT_GE(platform::TimeoutTickCount() - start, 5000u);
  client.CloseSocket();
}

void EchoLength(uint32_t, const uint8_t*, int length, uint8_t** reply, int* replyLength) {
  if (length == 0) return;
  *reply = AllocRpcBuffer(10);
  std::memset(*reply, 0x42, 10);
  *replyLength = 10;
}

void Status(RpcPacketHeader* header, const uint8_t*, int, uint8_t**, int*) {
  header->arg0 = 7;
  header->arg2 = header->arg1 + 1;
}

TEST(RpcServer, RepliesCarryTheRequestHeaderAndTheHandlerPayload) {
  CRPCServer server;
  ASSERT_EQ(server.Start(0, "127.0.0.1", EchoLength), 1);
  uint16_t port = 0;
  server.GetLocalAddress(&port, nullptr, 0);
  CRpcClient client;
  ASSERT_EQ(client.Connect(port, "127.0.0.1"), 1);
  RpcPacketHeader h = MakeRpcHeader(77, 1, 2, 3);
  RpcPacketHeader reply;
  EXPECT_EQ(client.Transact(&h, nullptr, &reply, nullptr, 2000), 0);
  EXPECT_EQ(reply.command, 77u);
  EXPECT_EQ(reply.arg2, 3u);
  EXPECT_EQ(reply.length, 0u);
  const uint8_t data[3] = {1, 2, 3};
  h = MakeRpcHeader(78, 0, 0, 0, 3);
  ReplyBuffer payload;
  EXPECT_EQ(client.Transact(&h, data, &reply, payload.Out(), 2000), 10);
  EXPECT_EQ(reply.length, 10u);
  EXPECT_EQ(payload.get()[9], 0x42);
  client.CloseSocket();
  server.Stop();

  ASSERT_EQ(server.Start(0, "127.0.0.1", Status), 1);
  server.GetLocalAddress(&port, nullptr, 0);
  ASSERT_EQ(client.Connect(port, "127.0.0.1"), 1);
  h = MakeRpcHeader(5, 0, 41, 0);
  EXPECT_EQ(client.Transact(&h, nullptr, &reply, nullptr, 2000), 0);
  EXPECT_EQ(reply.arg0, 7u);
  EXPECT_EQ(reply.arg2, 42u);
  client.Close();  // live connection: sends the close notice first
  EXPECT_FALSE(client.HasHandle());
}

TEST_P(Sim, ProjectPiecesAreServedScrambledInModeZero) {
  std::vector<uint8_t> project = panelsim::MakeProjectFile(0xB0000001, std::string(2500, 'x'), GetParam());
  sim->ChangeProjectOnNextLogin(project, {});
  ASSERT_EQ(client.Login("1234"), 0);
  uint32_t size = 0, model = 0;
  ASSERT_EQ(client.Request(kCmdProjectSize, 0, &size, nullptr, nullptr, 2000), 0);
  ASSERT_EQ(client.Request(kCmdModelCode, 0, &model, nullptr, nullptr, 2000), 0);
  EXPECT_EQ(size, project.size());
  EXPECT_EQ(model, 0xB0000001u);
  std::vector<uint8_t> fetched;
  while (fetched.size() < size) {
    const uint32_t piece = std::min<uint32_t>(1024, size - static_cast<uint32_t>(fetched.size()));
    uint32_t offset = static_cast<uint32_t>(fetched.size()), length = piece;
    ReplyBuffer payload;
    ASSERT_EQ(client.Request(kCmdProjectPiece, 0, &offset, &length, payload.Out(), 2000), static_cast<int>(piece + 4));
    UnscrambleBuffer(payload.get(), piece + 4, 0);
    fetched.insert(fetched.end(), payload.get() + 4, payload.get() + 4 + piece);
  }
  EXPECT_EQ(fetched, project);
  uint32_t offset = size, piece = 10;
  EXPECT_EQ(client.Request(kCmdProjectPiece, 0, &offset, &piece, nullptr, 2000), 0);

  // The picture bank is served the same way.
  sim->ChangeProjectOnNextLogin(project, std::vector<uint8_t>(1500, 0x77));
  ASSERT_EQ(client.Login("1234"), 0);
  uint32_t bankSize = 0;
  ASSERT_EQ(client.Request(kCmdBankSize, 0, &bankSize, nullptr, nullptr, 2000), 0);
  EXPECT_EQ(bankSize, 1500u);
  offset = 1024;
  piece = 476;
  ReplyBuffer payload;
  ASSERT_EQ(client.Request(kCmdBankPiece, 0, &offset, &piece, payload.Out(), 2000), 480);
  UnscrambleBuffer(payload.get(), 480, 0);
  EXPECT_EQ(payload.get()[4], 0x77);
  EXPECT_EQ(payload.get()[479], 0x77);
}

INSTANTIATE_TEST_SUITE_P(Codecs, Sim, panelsim_test::kBothCodecs, panelsim_test::CodecTestName);

}  // namespace
