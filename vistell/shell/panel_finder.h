// The panel search as the connection dialog sees it. The link layer's
// SearchPanels fills the same rows; an adapter over it only has to copy its
// records into PanelRecord. Tests use a double.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

// One answering panel; 8-bit texts in fields of the search record's sizes.
struct PanelRecord {
  char localAddress[20] = {};  // the PC interface the answer came on
  char panelAddress[20] = {};  // the sender of the answer, dotted IPv4
  uint16_t servicePortA = 0;
  uint16_t servicePortB = 0;
  uint16_t remotePort = 0;  // the panel protocol's port; 0 when it gave none
  char name[128] = {};
  char model[128] = {};
};

class PanelFinder {
 public:
  virtual ~PanelFinder() = default;
  // Searches for timeoutMs and returns the panels that answered, in order.
  // Runs on a worker thread; may return early once stop is set.
  virtual std::vector<PanelRecord> Search(uint32_t timeoutMs, const std::atomic<bool>& stop) = 0;
};
