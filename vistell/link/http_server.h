// The embedded HTTP/1.1 server through which browsers watch and operate the
// mirrored panel: static files from the folder "public", everything dynamic
// from one callback of the application. Each connection gets one answer and
// is closed.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "vistell/link/http_request.h"
#include "vistell/link/queued_connection.h"
#include "vistell/link/tcp_server_socket.h"

constexpr int32_t kWebMethodGet = 1;
constexpr int32_t kWebMethodPost = 2;

// The application's answer to a request. text: for GET the path without its
// leading '/' (query included), for POST the body; both NUL-terminated. A
// body goes in *body as an AllocRpcBuffer buffer, which the server then owns.
// Result: > 0 the body's length; 0 no body; -1 to -400 not handled (a GET is
// served from the document root); below -400 the negated status code.
using WebRequestCallback = int32_t (*)(void* context, const char* text, int32_t length, uint8_t** body,
                                       int32_t method);

class CHttpServer : public CTcpServerSocket {
 public:
  // A connection whose request is not whole this long after its accept is
  // closed at the worker's next walk, so idle or trickling clients cannot
  // pile up.
  static constexpr uint32_t kRequestTimeLimitMs = 10000;

  CHttpServer();
  ~CHttpServer() override;

  // Listens on port (address null: every interface) and answers with the
  // callback; 1 started, 0 when the socket or its worker could not be set up.
  int Start(uint16_t port, const char* address, WebRequestCallback callback, void* context);
  // Stops the worker, closes every connection (answers still being delivered
  // are cut off) and forgets the callback.
  void Stop();

  void OnEvent(int event, int32_t id) override;
  CTcpClientSocket* NewConnectionSocket(int handle) override;

  // The connections that have a request record (for tests).
  size_t RequestRecordCount();

  // The dotted address of the client whose request the calling thread is
  // answering: meaningful inside the callback, empty elsewhere.
  static std::string RequestPeerAddress();

 private:
  struct Connection {
    HttpRequest request;
    uint32_t acceptedAt = 0;
    size_t fed = 0;  // bytes given to request since it was last reset
  };

  // Small static files kept in memory, by the name under the document root.
  // Shared with the answers that send it, so a hit copies nothing.
  struct CachedFile {
    struct stat info;
    std::shared_ptr<const std::string> content;
  };
  static constexpr size_t kCachedFileLimit = 256 * 1024;
  static constexpr size_t kCacheLimit = 8 * 1024 * 1024;

  void ReadRequest(int32_t id);
  // The content of the document-root file a GET path names; false when the
  // path may not be served or the file cannot be read.
  bool StaticFile(const std::string& path, std::shared_ptr<const std::string>* content);
  void Answer(CAsyncTcpClientSocket* connection, const HttpRequest& request);
  void Refuse(CAsyncTcpClientSocket* connection);
  void CloseExpiredConnections();
  // Closes the connection that has waited longest for its request.
  bool MakeRoom() override;
  void OnWalk() override;
  void BeforeWait() override;

  WebRequestCallback requestCallback_ = nullptr;
  void* context_ = nullptr;
  std::map<std::string, std::string> mimeTypes_;
  std::map<uint32_t, Connection> requests_;
  std::string documentRoot_;
  std::string defaultPage_;
  WriterRetirement retirement_;
  DescriptorCloser closer_;
  uint32_t lastSweep_ = 0;
  std::map<std::string, CachedFile> fileCache_;  // lock_ held
  size_t cacheBytes_ = 0;
};
