// The panel search against a panel made of one UDP socket on a loopback
// address, its answer written byte by byte: 13 bytes nobody reads, the model,
// name and a third text (a length byte each), a count of texts and the texts,
// then three little-endian ports: service port A, the remote port, service
// port B. The probe goes to the panel by name (loopback has no broadcast).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "vistell/link/panel_search.h"

namespace {

class AnsweringPanel {
 public:
  AnsweringPanel(const char* address, std::vector<uint8_t> answer) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &at.sin_addr);
    socklen_t size = sizeof at;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) == 0) {
      port_ = ntohs(at.sin_port);
    }
    // Answers the first probe; waits at most 5 s for it.
    thread_ = std::thread([this] {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 5000) != 1) return;
      uint8_t probe[64];
      sockaddr_in from{};
      socklen_t fromSize = sizeof from;
      const ssize_t got = ::recvfrom(fd_, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
      if (got < 0) return;
      probe_.assign(probe, probe + got);
      ::sendto(fd_, answer_.data(), answer_.size(), 0, reinterpret_cast<sockaddr*>(&from), fromSize);
    });
  }
  ~AnsweringPanel() {
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  uint16_t Port() const { return port_; }
  // The probe it got; read after Join.
  const std::vector<uint8_t>& Probe() const { return probe_; }
  void Join() { thread_.join(); }

 private:
  std::vector<uint8_t> answer_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<uint8_t> probe_;
  std::thread thread_;
};

TEST(PanelSearchAnswer, TextsAndThreePortsLandInTheirFields) {
  std::vector<uint8_t> answer(13, 0xEE);  // not examined
  const uint8_t body[] = {
      6, 'P', 'T', '-', '0', '7', '0',  // model
      4, 'H', 'a', 'l', 'l',            // name
      2, 'x', 'y',                      // skipped
      2, 1, 'a', 3, 'b', 'c', 'd',      // two texts, skipped
      0x39, 0x30,                       // 12345: service port A
      0x40, 0x1F,                       // 8000: the remote port
      0x02, 0x01,                       // 258: service port B
  };
  answer.insert(answer.end(), body, body + sizeof body);
  AnsweringPanel panel("127.0.0.2", answer);
  ASSERT_NE(panel.Port(), 0);
  SearchOptions options;
  options.localAddresses = {"127.0.0.1"};
  options.probeTargets = {"127.0.0.2"};
  options.localPort = 0;
  options.panelPort = panel.Port();
  options.consoleTexts = false;
  PanelSearchList list;
  SearchPanels(1500, list, options);
  panel.Join();
  const uint8_t probe[13] = {'Q', 'M', 'X', 'N'};
  EXPECT_EQ(panel.Probe(), std::vector<uint8_t>(probe, probe + 13));
  ASSERT_EQ(list.size(), 1u);
  const PanelSearchRecord& r = *list[0];
  EXPECT_STREQ(r.localAddress, "127.0.0.1");
  EXPECT_STREQ(r.panelAddress, "127.0.0.2");
  EXPECT_STREQ(r.model, "PT-070");
  EXPECT_STREQ(r.name, "Hall");
  // The record as its readers take it: ports at 40, 42 and 44.
  const auto* raw = reinterpret_cast<const uint8_t*>(&r);
  EXPECT_EQ(raw[40] | raw[41] << 8, 12345);
  EXPECT_EQ(raw[42] | raw[43] << 8, 258);
  EXPECT_EQ(raw[44] | raw[45] << 8, 8000);
}

}  // namespace
