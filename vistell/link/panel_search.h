// Finding the panels on the local networks: a UDP probe from every IPv4 address
// of the PC every 3000 ms, one record per answering panel and address.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/read_result.h"

constexpr uint16_t kSearchLocalPort = 12347;  // probes go out from, answers come in on
constexpr uint16_t kSearchPanelPort = 12346;  // panels listen for the probe here
constexpr size_t kSearchProbeSize = 13;
constexpr size_t kPanelReplyMax = 200;
constexpr uint32_t kSearchRepeatMs = 3000;
// Shown in place of a port the panel left at 0.
constexpr uint16_t kDefaultServicePortA = 12346;
constexpr uint16_t kDefaultServicePortB = 12349;
constexpr uint16_t kDefaultRemotePort = 12348;
// Every answer from a new sender makes a record; past this many a flood of
// forged answers is ignored rather than filling memory.
constexpr size_t kMaxSearchRecords = 1024;

// "QMXN" and nine zero bytes.
extern const uint8_t SearchPanelsProbe[kSearchProbeSize];

// The record as the connection dialog and the updater read it: 302 bytes.
struct PanelSearchRecord {
  char localAddress[20];  // the PC interface the answer came on, dotted
  char panelAddress[20];  // the answer's sender, dotted
  uint16_t servicePortA;
  uint16_t servicePortB;
  uint16_t remotePort;  // the panel protocol's port; 0 when the panel gave none
  char name[128];
  char model[128];
};
static_assert(sizeof(PanelSearchRecord) == 302);
static_assert(offsetof(PanelSearchRecord, servicePortA) == 40);
static_assert(offsetof(PanelSearchRecord, servicePortB) == 42);
static_assert(offsetof(PanelSearchRecord, remotePort) == 44);
static_assert(offsetof(PanelSearchRecord, name) == 46);
static_assert(offsetof(PanelSearchRecord, model) == 174);

// Reads a panel's answer (bytes 0 to 12 are not examined) into the texts and
// ports of record, which the caller zero-filled. Texts longer than their
// field are cut to 127 characters. Short when the answer ends before its
// head or its last port, past the end when a text's length runs past it,
// refused when it is longer than an answer can be; record is then untouched.
platform::ReadResult ParsePanelReply(const uint8_t* data, size_t length, PanelSearchRecord* record);

struct SearchOptions {
  // Local addresses to search from; empty: every IPv4 address of the
  // interfaces that are up, loopback excepted.
  std::vector<std::string> localAddresses;
  // Where the probe goes; empty: the broadcast address. Tests on loopback
  // name their panels here, since loopback carries no broadcast.
  std::vector<std::string> probeTargets;
  uint16_t localPort = kSearchLocalPort;
  uint16_t panelPort = kSearchPanelPort;
  // Ends the search early when set.
  const std::atomic<bool>* stop = nullptr;
  // The updater prints its own texts; the dialog's search prints these.
  bool consoleTexts = true;
};

using PanelSearchList = std::vector<std::unique_ptr<PanelSearchRecord>>;

// Searches for timeoutMs and appends a record for every new pair of local
// address and panel address; records already in the list count as known.
void SearchPanels(uint32_t timeoutMs, PanelSearchList& list, const SearchOptions& options = {});

// The dotted IPv4 addresses of interfaces up, loopback only when asked.
std::vector<std::string> LocalIpv4Addresses(bool withLoopback = false);
