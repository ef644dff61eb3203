// The contract of the panel driver: for every request the runtime makes,
// what the panel sees, and what the operation returns and writes into its
// outputs when the panel answers, refuses (answers with a non-zero status),
// answers garbled (without the protocol's mark), or the connection breaks. The expected values are written
// out by hand from the protocol's rules; the real driver against a panel and
// every test double must give exactly these.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vistell/core/hmi_driver.h"
#include "vistell/core/testing/panel_answer.h"

enum class PanelCondition { kAnswers, kRefuses, kGarbled, kLinkLost };
inline constexpr std::array<PanelCondition, 4> kPanelConditions = {
    PanelCondition::kAnswers, PanelCondition::kRefuses, PanelCondition::kGarbled, PanelCondition::kLinkLost};
const char* PanelConditionName(PanelCondition condition);

struct ContractOutcome {
  int result = 0;
  std::string outputs;  // the outputs as "name=hex" words; "-" for no buffer handed over
  bool linkLost = false;
  bool operator==(const ContractOutcome&) const = default;
};

struct ContractRow {
  const char* operation;
  // What the panel answers to each request of the operation when it
  // answers; a refusal is the same answer with status 1.
  std::vector<std::pair<uint32_t, PanelAnswer>> answers;
  // The first request the panel receives.
  PanelRequest request;
  // Calls the operation with outputs preset to 0xEE bytes and reports them.
  std::function<ContractOutcome(CHmiDriver&)> call;
  // By condition, in the order of kPanelConditions.
  std::array<ContractOutcome, 4> expected;
};

std::vector<ContractRow> DriverContract();

// The answer under a condition: a refusal carries status 1.
PanelAnswer AnswerUnder(const PanelAnswer& answer, PanelCondition condition);

std::string HexOf(const void* bytes, size_t count);
std::string DescribeRequest(const PanelRequest& request);
std::string DescribeOutcome(const ContractOutcome& outcome);

// A driver under the contract and the panel behind it.
struct ContractSubject {
  const char* name;
  CHmiDriver* driver;
  // Makes the panel answer the row's requests under the condition, mends a
  // broken connection and forgets what was received and noted before.
  std::function<void(const ContractRow&, PanelCondition)> arrange;
  // The requests the panel received since arrange.
  std::function<std::vector<PanelRequest>()> received;
  // Whether the operation noted a lost link.
  std::function<bool()> linkLost;
};

// Every row under every condition; one line for each difference.
std::vector<std::string> RunDriverContract(const ContractSubject& subject);

class PanelDriverDouble;
// The subject for the shared double (or a test's subclass of it).
ContractSubject DoubleSubject(const char* name, PanelDriverDouble& driver);
