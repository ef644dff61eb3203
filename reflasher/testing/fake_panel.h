// A panel for the updater's tests: it answers the handshake, the packet
// protocol of newer panels or the command protocol of older ones, and keeps
// what it received. It runs on its own thread over one carrier: TCP on
// loopback, a pseudo-terminal, or the socket behind the USB double.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/mutex.h"

class PanelCarrier {
 public:
  virtual ~PanelCarrier() = default;
  // Waits for the updater to connect (TCP, USB); true when it did.
  virtual bool Accept(int /*timeoutMs*/) { return true; }
  // Bytes read (>0), 0 on time-out, -1 when the updater is gone.
  virtual int Read(uint8_t* buffer, size_t capacity, int timeoutMs) = 0;
  virtual bool Write(const void* data, size_t length) = 0;
  // The line's bit rate as the updater set it (serial only).
  virtual uint32_t LineRate() { return 0; }
  // The panel goes away: the connection closes, the line hangs up.
  virtual void HangUp() {}
};

// TCP on 127.0.0.1, on a free port.
std::unique_ptr<PanelCarrier> MakeTcpCarrier(uint16_t* port);
// A pseudo-terminal pair; *devicePath is the end the updater opens.
std::unique_ptr<PanelCarrier> MakePtyCarrier(std::string* devicePath);
// A sequenced-packet socket at socketPath for the USB double; *peer is set to
// the connecting process (the helper) once connected.
std::unique_ptr<PanelCarrier> MakeUsbCarrier(const std::string& socketPath, std::atomic<pid_t>* peer);

struct FakePanelConfig {
  bool newer = true;  // answers "$" with "ACK$"
  uint32_t modelCode = 0xB0000001;
  std::vector<uint32_t> rates = {9600, 19200, 38400, 57600, 115200};
  uint8_t panelPassword[9] = {'p', 'a', 'n', 'e', 'l', 0, 0, 0, 0};
  // Non-empty: the enciphered password block the panel accepts.
  std::vector<uint8_t> acceptedPassword;
  bool refuse = false;          // option bit 0x80
  bool badInfoCrc = false;      // the information packet's CRC is wrong
  bool askControl = false;      // answers the second request with "ACKCTRL" first
  int nakBlock = -1;            // this block is answered "NAK" once
  int stopAtBlock = -1;         // this block is answered "STOP"
  bool silentAfterHandshake = false;
  int hangUpAtBlock = -1;       // this block arrives, then the panel goes away unanswered
  int hangUpAfterBlock = -1;    // this block is answered "ACK", then the panel goes away
  int lateBlock = -1;           // this block is answered lateMs late
  uint32_t lateMs = 0;
  size_t infoStallAt = SIZE_MAX;  // the text stops after this many bytes
  std::string infoText;         // information sessions: the text
  size_t infoPiece = 100;
  size_t blockSize = 8192;      // the data bytes of a block on this carrier
  uint32_t settleMs = 0;        // pause before answering after a rate change
  // Older panels.
  uint8_t modelKey[3] = {0x12, 0x30, 0x00};
  std::vector<uint32_t> olderRates = {9600, 38400, 19200};
  bool sendRateValues = true;   // the rates follow the announcement (serial)
  bool rejectPasswordOnce = false;
  bool usbProbe = false;        // answers "?" with "ACK?"
};

struct FakePanelLog {
  std::vector<std::vector<uint8_t>> requests;  // the 43-byte requests
  std::vector<uint32_t> requestLineRates;      // the line rate as each request arrived
  std::vector<uint8_t> stream;                 // the T transfer bytes (packet) or the image (command)
  uint32_t announcedTotal = 0;                 // T, or the command image size
  std::vector<uint32_t> blockLengths;          // data bytes of each block received, resends included
  uint32_t transferLineRate = 0;
  int dollars = 0;
  size_t bytesReceived = 0;                    // every byte that came from the updater
  std::vector<std::vector<uint8_t>> passwords;  // the command protocol's password blocks
  std::vector<uint8_t> rateCode;               // the 4 bytes after "BAUD"
  uint32_t afterRateCode = 0;
  uint32_t rateCodeLineRate = 0;
  bool sawBaud = false;
  bool sawEndCode = false;
  bool sawControlZero = false;
  bool textAcknowledged = false;
  bool finished = false;
  std::string failure;  // what went wrong on the panel's side
};

class FakePanel {
 public:
  FakePanel(std::unique_ptr<PanelCarrier> carrier, FakePanelConfig config);
  ~FakePanel();
  void Start();
  void Stop();
  FakePanelLog Log() const;
  // The blocks refused so far, without copying the log.
  int Refusals() const { return refusals_.load(); }

 private:
  void Run();
  void RunNewer();
  void RunOlder();
  bool Fill(size_t n, int timeoutMs = 20000);
  std::vector<uint8_t> Take(size_t n);
  bool Send(const void* data, size_t length);
  bool SkipUntil(const char* marker);
  // Whether the request's CRC matches its body.
  static bool RequestIntact(const std::vector<uint8_t>& request);
  // Sleeps ms, or less when Stop comes first; false then.
  bool PauseUnlessStopped(uint32_t ms);
  void Fail(const std::string& what);
  bool ReceiveBlocks(uint32_t total, bool commandProtocol);

  std::unique_ptr<PanelCarrier> carrier_;
  FakePanelConfig config_;
  std::vector<uint8_t> pending_;
  std::atomic<bool> stop_{false};
  std::atomic<int> refusals_{0};
  std::thread thread_;
  mutable platform::Mutex logLock_;
  FakePanelLog log_ GUARDED_BY(logLock_);
};

// The DES encryption of one block by the openssl command (empty on failure):
// the known answer the updater's password cipher is held against.
std::vector<uint8_t> OpensslDesEncrypt(const uint8_t key[8], const uint8_t block[8]);
