// The driver contract against the real link: VirtualComm talking to panelsim
// over loopback, the panel answering, refusing, answering garbled or
// dropping the connection on command; and the shared double held to the same table.
#include <gtest/gtest.h>

#include <set>

#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/testing/sim_session_test_util.h"
#include "vistell/core/globals.h"
#include "vistell/core/testing/driver_contract.h"
#include "vistell/core/testing/panel_driver_double.h"
#include "vistell/link/globals.h"
#include "vistell/link/scramble.h"
#include "vistell/link/virtual_comm.h"

namespace {

const char* kDescription = R"(@model AE320401
[Application]
DefaultScreen=1
[Screen]
ID=1
)";

std::string Lines(const std::vector<std::string>& faults) {
  std::string out;
  for (const std::string& f : faults) out += f + "\n";
  return out;
}

// Each test gets a fresh panelsim and a VirtualComm already logged in to it. The globals are reset
// before the connection is made and again after it is gone, so neither an earlier test nor this
// one can leak settings into the next.
struct DriverContractTest : ::testing::Test {
  void SetUp() override {
    ResetCoreGlobals();
    ResetLinkGlobals();
    ASSERT_TRUE(panelsim_test::StartSim(kDescription, panelsim_test::WithPassword("1"), sim));
    ASSERT_TRUE(panelsim_test::ConnectTo(*sim, link, "1"));
    g_ModelId = 0;  // a panel outside the B series: "%x" password cells
  }
  void TearDown() override {
    // The link lets go first, while the simulator still exists to see the connection close.
    link.Disconnect();
    sim.reset();
    ResetLinkGlobals();
    ResetCoreGlobals();
  }

  // Answers go to panelsim as sent, password replies scrambled as a panel's.
  void Arrange(const ContractRow& row, PanelCondition condition) {
    // What the previous row set up has to go before the reconnect, which would otherwise run into
    // its fault. Arrange is not told which row came before, so it clears the commands of the whole
    // table.
    sim->ClearFault();
    for (const ContractRow& any : DriverContract())
      for (const auto& answer : any.answers) sim->ClearReply(answer.first);
    // A lost-link row leaves no connection, so each row starts by making one. A failed ASSERT
    // leaves only this function: the test is marked failed, but the contract run goes on.
    ASSERT_EQ(1, link.Control(0, nullptr)) << "reconnect";
    g_SessionLink.Open();
    for (const auto& [command, answer] : row.answers) {
      const PanelAnswer a = AnswerUnder(answer, condition);
      panelsim::CannedReply reply;
      reply.status = a.status;
      reply.arg1 = a.arg1;
      reply.arg2 = a.arg2;
      reply.payload = a.payload;
      if (command == panel_request::kPasswordTexts || command == panel_request::kPasswordNumbers)
        ScrambleBuffer(reply.payload.data(), reply.payload.size(), 1);
      sim->SetReply(command, reply);
    }
    // Faults come last, once the reconnect is through. The other conditions set none and differ
    // only in the answer that AnswerUnder picked above.
    if (condition == PanelCondition::kGarbled) sim->SetFault(panelsim::Fault::kBadMagic, 0, -1);
    if (condition == PanelCondition::kLinkLost) sim->SetFault(panelsim::Fault::kDropConnection, 0, -1);
    // Drops whatever was recorded so far, the reconnect's traffic included, so that Received()
    // shows just what the row's own call sent.
    sim->ClearRequests();
  }
  std::vector<PanelRequest> Received() {
    std::vector<PanelRequest> out;
    for (const panelsim::RecordedRequest& r : sim->Requests())
      out.push_back({r.header.command, r.header.arg0, r.header.arg1, r.header.arg2, r.payload});
    return out;
  }

  std::unique_ptr<panelsim::PanelSim> sim;
  VirtualComm link;
};

TEST_F(DriverContractTest, TheRealLinkAnswersAsTheContractSays) {
  ContractSubject subject;
  subject.name = "VirtualComm";
  subject.driver = &link;
  subject.arrange = [this](const ContractRow& row, PanelCondition condition) { Arrange(row, condition); };
  subject.received = [this] { return Received(); };
  subject.linkLost = [] { return g_SessionLink.Lost(); };
  const std::vector<std::string> faults = RunDriverContract(subject);
  EXPECT_TRUE(faults.empty()) << Lines(faults);
}

TEST_F(DriverContractTest, TheSharedDoubleAnswersAsTheContractSays) {
  PanelDriverDouble panel(false);
  const std::vector<std::string> faults = RunDriverContract(DoubleSubject("PanelDriverDouble", panel));
  EXPECT_TRUE(faults.empty()) << Lines(faults);
}

// Every request the double knows is a row, so none goes unchecked.
TEST_F(DriverContractTest, EveryOperationOfTheDoubleIsInTheContract) {
  // A set, because several rows may send the same command; count() is then 0 or 1.
  std::set<std::string> covered;
  PanelDriverDouble panel(false);
  ContractSubject subject = DoubleSubject("PanelDriverDouble", panel);
  for (const ContractRow& row : DriverContract()) {
    subject.arrange(row, PanelCondition::kAnswers);
    row.call(panel);
    for (const PanelRequest& r : panel.sent) covered.insert(std::to_string(r.command));
  }
  // This list is kept by hand: a request added to the double needs its number here as well as a
  // row in the contract, or this test cannot miss it.
  for (uint32_t command : {17u, 18u, 26u, 30u, 31u, 32u, 33u, 34u, 35u, 37u, 38u, 40u, 41u, 42u, 44u, 45u, 46u, 47u,
                           56u, 58u, 64u, 65u, 72u, 73u, 82u, 83u, 84u, 85u, 86u, 87u, 88u, 89u})
    EXPECT_EQ(1u, covered.count(std::to_string(command))) << "request " << command;
}

}  // namespace
