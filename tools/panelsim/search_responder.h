// The panel's side of the panel search: answers each probe on its UDP port
// with the panel's name, model and ports, to the sender's address and port.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace panelsim {

struct SearchIdentity {
  std::string model = "PANELSIM";
  std::string name = "panelsim";
  std::string version = "1.0";
  uint16_t servicePortA = 0;
  uint16_t remotePort = 0;  // the panel protocol's port
  uint16_t servicePortB = 0;
};

// One answer datagram: "QMXN" and zeros (13 bytes), model, name, version, an
// empty list, the three ports (A, remote, B); texts cut to 255.
std::vector<uint8_t> BuildPanelReply(const SearchIdentity& identity);

class SearchResponder {
 public:
  SearchResponder() = default;
  ~SearchResponder();
  SearchResponder(const SearchResponder&) = delete;
  SearchResponder& operator=(const SearchResponder&) = delete;

  // Binds address:port (0: an ephemeral port) and answers until Stop. With
  // replyFrom, the port is shared (several panels on one host all hear a
  // broadcast to the any-address) and answers leave from replyFrom, so each
  // panel shows up under its own address.
  bool Start(const char* address, uint16_t port, SearchIdentity identity, const char* replyFrom = nullptr);
  void Stop();
  uint16_t Port() const { return port_; }
  int Answered() const { return answered_.load(); }

 private:
  void Run();

  int fd_ = -1;
  int replyFd_ = -1;
  uint16_t port_ = 0;
  std::vector<uint8_t> reply_;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::thread thread_;
};

}  // namespace panelsim
