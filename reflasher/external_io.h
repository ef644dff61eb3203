// The update session's link to a panel over Ethernet or USB: one small,
// uniform set of operations. CExternalEthIO runs over the link layer's TCP
// helpers and also runs the panel search; CExternalUsbIO drives the USB device
// through the helper program "Download" and its shared request block.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reflasher/helper_channel.h"
#include "vistell/link/panel_search.h"

class CTcpClientSocket;

class CExternalIO {
 public:
  virtual ~CExternalIO() = default;
  virtual int Open(const std::string& /*text*/) { return 0; }
  virtual void Close() {}
  virtual int Connect() { return 0; }
  virtual int Write(const void* /*buffer*/, uint32_t /*length*/) { return 0; }
  virtual int WriteRaw(const void* /*buffer*/, uint32_t /*length*/) { return 0; }
  virtual int WriteBlock(const void* /*buffer*/, uint32_t /*length*/) { return 0; }
  virtual int QueryStatus() { return 0; }
  virtual int Read(void* /*buffer*/, uint32_t /*capacity*/) { return 0; }
  virtual int HasTimedOut() { return 0; }
};

constexpr uint16_t kDefaultUpdatePort = 12346;
constexpr uint32_t kEthReadLimitMs = 5;
constexpr uint32_t kUpdaterSearchMs = 5000;

class CExternalEthIO : public CExternalIO {
 public:
  ~CExternalEthIO() override;
  // "host" or "host:port" (port 12346 when absent); 1 when connected.
  int Open(const std::string& text) override;
  void Close() override;
  int Connect() override { return 1; }
  int Write(const void* buffer, uint32_t length) override { return WriteRaw(buffer, length); }
  int WriteRaw(const void* buffer, uint32_t length) override;
  int WriteBlock(const void* buffer, uint32_t length) override { return WriteRaw(buffer, length); }
  int Read(void* buffer, uint32_t capacity) override { return ReadRaw(buffer, capacity); }
  // What arrives within 5 ms, at most capacity bytes; -1 when the panel
  // closed the connection or it broke.
  virtual int ReadRaw(void* buffer, uint32_t capacity);

  // Searches for panels for 5000 ms and keeps a copy of every answer.
  int RunPanelSearch(const SearchOptions& options = {}, uint32_t timeoutMs = kUpdaterSearchMs);
  const PanelSearchRecord* GetSearchResult(size_t index) const;
  size_t SearchResultCount() const { return results_.size(); }
  void ClearSearchResults() { results_.clear(); }

 private:
  CTcpClientSocket* client_ = nullptr;
  std::vector<PanelSearchRecord> results_;
};

// How long the helper may take; the defaults are the real values.
struct HelperTimings {
  uint32_t startMs = 6000;   // until the helper is ready
  uint32_t postMs = 6000;    // until an earlier, late request is out of the way
  uint32_t answerMs = kHelperAnswerMs;  // until a request is answered
  uint32_t quitMs = 2000;    // until a helper told to quit has ended
  // How long the USB library may take for one transfer; 0: a margin inside
  // answerMs. Longer only to rehearse an answer that comes late.
  uint32_t transferMs = 0;
};

class CExternalUsbIO : public CExternalIO {
 public:
  CExternalUsbIO() = default;
  ~CExternalUsbIO() override;
  CExternalUsbIO(const CExternalUsbIO&) = delete;
  CExternalUsbIO& operator=(const CExternalUsbIO&) = delete;

  int Open(const std::string& helperPath) override { return StartHelper(helperPath); }
  void Close() override { CloseDevice(); }
  int Connect() override { return OpenDevice(); }
  int Write(const void* buffer, uint32_t length) override { return SendData(buffer, length); }
  int WriteRaw(const void* buffer, uint32_t length) override { return SendData(buffer, length); }
  int WriteBlock(const void* buffer, uint32_t length) override { return SendData(buffer, length); }
  int QueryStatus() override { return RequestStatus(); }
  int Read(void* buffer, uint32_t capacity) override { return ReceiveData(buffer, capacity); }
  int HasTimedOut() override { return timedOut_ ? 1 : 0; }

  int StartHelper(const std::string& helperPath);
  int OpenDevice();
  void CloseDevice();
  int SendData(const void* buffer, uint32_t length);
  int ReceiveData(void* buffer, uint32_t capacity);
  int RequestStatus();
  void SetConnected() { connected_ = true; }
  void ReleaseHelper();

  void SetTimings(const HelperTimings& timings) { timings_ = timings; }
  // Called about every 10 ms while opening the device, a receive or a status
  // request waits for the helper; false gives the wait up at once (the
  // request then counts as unanswered), so that a Stop need not wait out a
  // transfer. Sends and the device's close are always waited for: a send
  // given up would read as a broken link.
  void SetKeepWaiting(std::function<bool()> keepWaiting) { keepWaiting_ = std::move(keepWaiting); }
  bool IsStarted() const { return started_; }
  bool IsConnected() const { return connected_; }
  pid_t HelperProcess() const { return process_; }
  // The helper ended or was killed after it had started; Read then gives -1
  // so that the session sees a lost link.
  bool HelperGone() const { return started_ && channel_ < 0; }

 protected:
  // Maps the request block (a memory file of kHelperSharedMemorySize).
  bool MapBlock(int block);
  // Where the block lies in this process (null when it cannot be mapped),
  // and its release; a helper played in-process may keep one block for all.
  virtual uint8_t* MapBlockView(int block);
  virtual void UnmapBlockView(uint8_t* view);
  // Starts on a helper that runs already, once the block is mapped: channel
  // is our end of its socket pair, process its id (or -1). The channel is
  // ours from here on, also when this fails (0).
  int AdoptHelper(int channel, pid_t process);
  // One message to the helper; false when it could not be sent (see errno).
  virtual bool PostMessage(const uint8_t* message, size_t length);
  // One message from the helper, waiting at most waitMs: its length, 0 when
  // the helper closed its end, -1 with errno EAGAIN when none came.
  virtual ssize_t TakeMessage(uint8_t* message, size_t capacity, uint32_t waitMs);
  uint8_t* Block() const { return view_; }

 private:
  // Sends one request and waits for its answer; false when it could not be
  // posted (*posted false) or was not answered in time.
  bool Request(uint32_t code, bool* posted);
  bool AwaitAnswer(uint32_t sequence, uint32_t limitMs, bool interruptible);
  bool ClaimBlock(bool interruptible);
  // Whether the wait for a request of this code may be given up.
  static bool Interruptible(uint32_t code);
  static bool HandOverBlock(int channel, int block);
  void ReapHelper(bool busy);

  HelperTimings timings_;
  std::function<bool()> keepWaiting_;
  uint8_t* view_ = nullptr;
  int channel_ = -1;
  pid_t process_ = -1;
  uint32_t helperWindow_ = 0;
  uint32_t sequence_ = 0;
  bool awaitingLate_ = false;  // a request timed out; its answer may still come
  uint32_t lateSequence_ = 0;
  bool connected_ = false;
  bool started_ = false;
  bool timedOut_ = false;
};

// True when the helper at path may be run: a regular executable file, not
// writable by others, in a folder that others cannot write to.
bool IsSafeHelperPath(const std::string& path);
