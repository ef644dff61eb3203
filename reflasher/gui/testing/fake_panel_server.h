// A fake panel that takes any number of TCP connections on one loopback
// port, or of USB double connections on one local socket, one after the
// other or side by side, and answers each as the fake panel of the updater's
// tests does: the main dialog's information session and its update session
// reach the same panel. Optionally it also answers the panel search with
// that port as its firmware-update port.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "reflasher/testing/fake_panel.h"

namespace panelsim {
class SearchResponder;
}

// A fault of the link under one connection (0: the main dialog's
// information session, 1: its update session), for what the panel's
// protocol alone cannot show: a panel that goes quiet or away.
struct LinkFault {
  enum Kind {
    kNone,
    kDrop,       // the panel closes the connection
    kStall,      // the panel keeps reading but sends nothing more
    kTextStall,  // the panel announces its information text and sends none of it
    kSlow,       // each answer after the handshake comes delayMs late
    kDamage,     // what comes from the updater arrives damaged: each block fails its CRC
  };
  Kind kind = kNone;
  int connection = 1;
  // kDrop, kStall, kDamage: strikes once this many bytes came from the updater.
  size_t afterBytes = 0;
  int delayMs = 0;
};

class FakePanelServer {
 public:
  explicit FakePanelServer(FakePanelConfig config, LinkFault fault = {});
  ~FakePanelServer();
  FakePanelServer(const FakePanelServer&) = delete;
  FakePanelServer& operator=(const FakePanelServer&) = delete;

  // Listens on 127.0.0.1:port (0: a free port).
  bool Start(uint16_t port = 0);
  // Listens as the panel's USB device: the USB double, pointed at socketPath
  // by ZEBUSB_DOUBLE_SOCKET, connects once per opened device.
  bool StartUsb(const std::string& socketPath);
  // Answers probes on searchPort with the panel's name and model.
  bool AnswerSearch(uint16_t searchPort, const char* name, const char* model);
  void Stop();
  uint16_t Port() const { return port_; }
  int Connections() const;
  std::vector<FakePanelLog> Logs() const;
  // The blocks refused so far over all connections.
  int Refusals() const;

 private:
  void Run();

  FakePanelConfig config_;
  LinkFault fault_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::string socketPath_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable platform::Mutex lock_;
  std::vector<std::unique_ptr<FakePanel>> panels_ GUARDED_BY(lock_);
  std::unique_ptr<panelsim::SearchResponder> responder_;
};
