// A socket driven by window messages: its network events and host-name
// lookups arrive as messages on a hidden helper window of the thread that
// uses it, and the message loop (platform::PumpMessages) hands each one to
// the object's handler operations on that thread.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/message_window.h"
#include "platform/mutex.h"

// Event bits of AsyncSelect and of the event word of a socket message.
constexpr uint32_t FD_READ = 1;
constexpr uint32_t FD_WRITE = 2;
constexpr uint32_t FD_OOB = 4;
constexpr uint32_t FD_ACCEPT = 8;
constexpr uint32_t FD_CONNECT = 16;
constexpr uint32_t FD_CLOSE = 32;
// Reported as a read, whether or not bytes wait (TriggerEvent's own word).
constexpr uint32_t kAsyncEventForcedRead = 0x8000;

constexpr uint32_t kAsyncLookupMessage = platform::WM_USER + 1;
constexpr uint32_t kAsyncSocketMessageBase = platform::WM_USER + 2;

class CAsyncSocketObject;

class CAsyncSocketObjectHelperWindow {
 public:
  static constexpr const char* kClassName = "CAsyncSocketObject Helper Window";
  static constexpr size_t kTableStep = 512;
  static constexpr size_t kTableMax = 48126;

  CAsyncSocketObjectHelperWindow();
  virtual ~CAsyncSocketObjectHelperWindow();

  platform::MessageWindow& Window() { return window_; }
  // A free slot for the object, or -1 when the table is full.
  int TakeSlot(CAsyncSocketObject* object);
  void FreeSlot(int slot);
  size_t TableSize() const { return table_.size(); }
  size_t Used() const { return used_; }

 private:
  int64_t Procedure(uint32_t message, uint64_t wParam, int64_t lParam);

  platform::MessageWindow window_;
  std::vector<CAsyncSocketObject*> table_;
  size_t used_ = 0;
  size_t next_ = 0;
};

// Objects live on one thread: the thread that creates, uses and destroys
// them, and whose message loop delivers their notices.
class CAsyncSocketObject {
 public:
  CAsyncSocketObject() = default;
  virtual ~CAsyncSocketObject();
  CAsyncSocketObject(const CAsyncSocketObject&) = delete;
  CAsyncSocketObject& operator=(const CAsyncSocketObject&) = delete;

  virtual int Accept(CAsyncSocketObject* socket, sockaddr* address, socklen_t* length);
  virtual int Close();
  virtual int ConnectAddress(const sockaddr* address, socklen_t length);
  // A dotted address connects at once; a name is looked up first and
  // connected when the lookup ends (1 then, with the error EWOULDBLOCK).
  virtual int Connect(const char16_t* host, uint16_t port);
  virtual int Receive(void* buffer, int size, int flags);
  virtual int Send(const void* data, int length, int flags);
  virtual void OnAccept(int error);
  virtual void OnClose(int error);
  virtual void OnConnect(int error);
  virtual void OnReceive(int error);
  virtual void OnSend(int error);
  virtual void OnMessage(int socket, uint32_t eventWord);

  int Create(uint16_t port, int type, uint32_t events, const char16_t* address);
  int Attach(int handle, uint32_t events);
  int Detach();
  int AsyncSelect(uint32_t events);
  int Bind(uint16_t port, const char16_t* address);
  int Listen(int backlog);
  int Shutdown(int how);
  int IOCtl(unsigned long command, int* argument);
  int GetPeerName(char* text, size_t capacity, uint16_t* port);
  int GetSockName(char* text, size_t capacity, uint16_t* port);
  int GetSockOpt(int level, int name, void* value, socklen_t* length);
  int SetSockOpt(int level, int name, const void* value, socklen_t length);
  // The calling thread's last socket error (an errno value).
  int GetLastError();
  int TriggerEvent(uint32_t event);

  int Handle() const { return socket_; }
  int Slot() const { return slot_; }
  // The helper window of this object's thread (null before it joined one).
  CAsyncSocketObjectHelperWindow* Helper() const;

  // Called by the helper window when the lookup with this id ended.
  void LookupDone(uint32_t error);
  uint64_t LookupId() const { return lookup_ ? lookup_->id : 0; }

  // An entry of the process-wide list of helper windows, one per thread.
  struct RegistryEntry;

 private:
  struct Lookup {
    uint64_t id = 0;
    platform::Mutex mutex;
    bool cancelled GUARDED_BY(mutex) = false;
    int error GUARDED_BY(mutex) = 0;
    std::vector<uint8_t> buffer GUARDED_BY(mutex);  // the first address found, sockaddr_in
    std::thread thread;
  };
  bool JoinHelper();
  void LeaveHelper();
  bool TakeSlot();
  void FreeSlot();
  // Turns poll() readiness into the socket's event messages.
  void OnReady(short revents);
  void Rearm(uint32_t events);
  void EndLookup();

  int socket_ = -1;
  int slot_ = -1;
  uint32_t events_ = 0;
  std::unique_ptr<Lookup> lookup_;
  uint16_t connectPort_ = 0;
  RegistryEntry* helper_ = nullptr;
  bool listening_ = false;
  bool connecting_ = false;
};
