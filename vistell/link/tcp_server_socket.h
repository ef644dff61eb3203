// A listening TCP socket with one worker thread that accepts connections and
// reports them, by connection id, to a callback and to OnEvent.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "vistell/link/tcp_client_socket.h"

class CTcpServerSocket;

// Server events.
constexpr int kServerEventData = 1;       // data can be read on the connection
constexpr int kServerEventAccepted = 16;  // the connection was accepted
constexpr int kServerEventClosed = 32;    // the connection was closed (already gone)

using ServerEventCallback = void (*)(CTcpServerSocket* server, int event, int32_t id);

class CTcpServerSocket : public CSocketObject {
 public:
  CTcpServerSocket() = default;
  // Stops a worker that still runs. A derived class whose OnEvent or
  // NewConnectionSocket the worker may call must Stop in its own destructor.
  ~CTcpServerSocket() override;

  // Listens on address (null: any) and port and starts the worker; 1 on success.
  int Start(uint16_t port, const char* address, ServerEventCallback callback);
  int StartThread();
  // Stops the worker, closes the listening socket and every connection.
  void Stop();
  void StopThread();

  // The connection object for id, or null. The object stays valid while the
  // caller runs inside an event of this server (the worker holds the lock).
  CTcpClientSocket* FindConnection(int32_t id);
  int ConnectionCount();
  int32_t AddConnection(int handle);
  void FireEvent(int event, int32_t id);
  bool IsRunning() const { return !stopped_.load(); }

  virtual void OnEvent(int event, int32_t id);
  virtual CTcpClientSocket* NewConnectionSocket(int handle);

  // The most connections kept at once: the connection limit less one, and
  // fewer when the process may open fewer descriptors, so that a crowd of
  // clients can never take the descriptors the rest of the program needs.
  int ConnectionCap() const;

  // The process-wide id counter, for tests of the wrap-around.
  static void SetConnectionIdCounter(int32_t value);

 protected:
  // A connection the readiness wait named, or one the walk looks at itself
  // (events 0: its readiness is tested afresh).
  struct Ready {
    int32_t id;
    int fd;
    uint32_t events;
  };

  int32_t NextConnectionId() REQUIRES(lock_);
  void ServerThreadProc();
  // The periodic walk: the connections the wait named, those parked or not
  // watched, and those that lost their descriptor, in id order.
  void WalkConnections(std::vector<Ready>& ready);
  // Between walks: only the connections the wait named, in id order.
  void WalkReady(std::vector<Ready>& ready);
  // In id order, each connection once.
  static void SortById(std::vector<Ready>& ready);
  // Handles one connection of a walk; caller holds lock_.
  void Visit(const Ready& entry) REQUIRES(lock_);
  // Puts a connection under the readiness wait, or back once its last readiness
  // was handled; one the wait cannot take is left to the walks. Holds lock_.
  void Watch(int32_t id, CTcpClientSocket* connection, bool again);
  // Accepts every connection waiting on the listening socket.
  void AcceptPending();
  void Admit(int fd);
  // Asked when a new connection finds the server full or no descriptor
  // left: a server may close one of its connections (DropConnection) to make
  // room and say so. The base class keeps what it has.
  virtual bool MakeRoom() { return false; }
  // Called by the worker after each periodic walk, with the lock held.
  virtual void OnWalk() {}
  // Called by the worker before it waits for sockets (it may not wait long).
  virtual void BeforeWait() {}
  // Closes the server's end of a connection when it is forgotten or the
  // server stops. The base class uses the connection's own Close; a server
  // whose connection class says goodbye to its peer there (and waits for an
  // answer) closes without it, since its peer is no client of its own.
  virtual void CloseConnection(CTcpClientSocket* connection);
  // Called by Start with the listening socket before it listens: options set
  // here hold for every connection accepted from it.
  virtual void PrepareListener(int) {}
  // Reports the connection closed, then closes, deletes and forgets it.
  // Not from inside an event of the walk.
  void DropConnection(int32_t id);
  // Closes, deletes and forgets every connection.
  void DropConnections();
  // Reports the connection closed, closes and forgets it; the next entry.
  std::map<int32_t, CTcpClientSocket*>::iterator Forget(std::map<int32_t, CTcpClientSocket*>::iterator it)
      REQUIRES(lock_);

  ServerEventCallback callback_ = nullptr;
  platform::CriticalSection lock_;
  std::map<int32_t, CTcpClientSocket*> connections_ GUARDED_BY(lock_);
  int connectionLimit_ = 65535;
  // Descriptors left to the rest of the program, set by Start.
  std::atomic<int> descriptorCap_{65535};
  // While no descriptor was left, the listening socket rests until then.
  uint32_t acceptPausedUntil_ = 0;
  bool acceptPaused_ = false;
  // Wake-ups left that accept one connection only (see AcceptPending).
  int quietWakes_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopped_{true};
  std::thread worker_;
  // epoll, not poll(): poll is handed every descriptor at every wait. Each
  // connection is armed for one report at a time, so a wake costs what is
  // ready, not what is open, and a connection forgotten while its socket
  // lives on elsewhere reports at most once more.
  int poller_ = -1;
  bool listenerArmed_ = false;
  // Connections whose data the handler left unread: not armed until the
  // next walk, so an idle handler costs no CPU.
  std::set<int32_t> parked_;
  // Connections the readiness set could not take (or not yet): looked at by
  // every walk, as all connections once were.
  std::set<int32_t> unwatched_;
};
