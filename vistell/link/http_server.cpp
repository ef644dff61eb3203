#include "vistell/link/http_server.h"

#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/whole_file.h"
#include "vistell/core/debug.h"
#include "vistell/core/reply_buffer.h"

namespace {

constexpr const char* kServerName = "TarnwickWebServer/0.1b";
constexpr const char* kNotFound = "404 Resource not found";
constexpr uint32_t kSweepIntervalMs = 500;

// Content types by extension, in the order they are registered: arj and rtf
// come twice and the later pair wins.
constexpr const char* kMimePairs[][2] = {
    {"doc", "application/msword"},      {"bin", "application/octet-stream"},
    {"dll", "application/octet-stream"}, {"exe", "application/octet-stream"},
    {"pdf", "application/pdf"},         {"p7c", "application/pkcs7-mime"},
    {"ai", "application/postscript"},   {"eps", "application/postscript"},
    {"ps", "application/postscript"},   {"rtf", "application/rtf"},
    {"fdf", "application/vnd.fdf"},     {"arj", "application/x-arj"},
    {"gz", "application/x-gzip"},       {"class", "application/x-java-class"},
    {"js", "application/x-javascript"}, {"lzh", "application/x-lzh"},
    {"lnk", "application/x-ms-shortcut"}, {"tar", "application/x-tar"},
    {"hlp", "application/x-winhelp"},   {"cert", "application/x-x509-ca-cert"},
    {"zip", "application/zip"},         {"cab", "application/x-compressed"},
    {"arj", "application/x-compressed"}, {"aif", "audio/aiff"},
    {"aifc", "audio/aiff"},             {"aiff", "audio/aiff"},
    {"au", "audio/basic"},              {"snd", "audio/basic"},
    {"mid", "audio/midi"},              {"rmi", "audio/midi"},
    {"mp3", "audio/mpeg"},              {"vox", "audio/voxware"},
    {"wav", "audio/wav"},               {"ra", "audio/x-pn-realaudio"},
    {"ram", "audio/x-pn-realaudio"},    {"bmp", "image/bmp"},
    {"gif", "image/gif"},               {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},              {"tif", "image/tiff"},
    {"tiff", "image/tiff"},             {"xbm", "image/xbm"},
    {"wrl", "model/vrml"},              {"htm", "text/html"},
    {"html", "text/html"},              {"c", "text/plain"},
    {"cpp", "text/plain"},              {"def", "text/plain"},
    {"h", "text/plain"},                {"txt", "text/plain"},
    {"java", "text/x-java-source"},     {"css", "text/css"},
    {"rtf", "text/richtext"},           {"rtx", "text/richtext"},
    {"mpeg", "video/mpeg"},             {"mpg", "video/mpeg"},
    {"mpe", "video/mpeg"},              {"avi", "video/msvideo"},
    {"mov", "video/quicktime"},         {"qt", "video/quicktime"},
    {"shtml", "wwwserver/html-ssi"},    {"asa", "wwwserver/isapi"},
    {"asp", "wwwserver/isapi"},         {"cfm", "wwwserver/isapi"},
    {"dbm", "wwwserver/isapi"},         {"isa", "wwwserver/isapi"},
    {"plx", "wwwserver/isapi"},         {"url", "wwwserver/isapi"},
    {"cgi", "wwwserver/isapi"},         {"php", "wwwserver/isapi"},
    {"wcgi", "wwwserver/isapi"},
};

// The text stays valid until the thread's next call.
const std::string& HttpDate() {
  // English day and month names whatever the process locale says.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  // Formatted once a second: a busy server answers many requests within one.
  thread_local time_t formattedAt = -1;
  thread_local std::string formatted;
  const time_t now = platform::CurrentTime();
  if (now == formattedAt) return formatted;
  struct tm utc {};
  gmtime_r(&now, &utc);
  char text[128];
  if (strftime_l(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc, cLocale) == 0) text[0] = '\0';
  formattedAt = now;
  formatted = text;
  return formatted;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // An answer head fits the buffer on the stack: formatted once, not measured first.
  char local[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(local, sizeof local, format, args);
  va_end(args);
  std::string out;
  if (n > 0 && static_cast<size_t>(n) < sizeof local) {
    out.assign(local, static_cast<size_t>(n));
  } else if (n > 0) {
    out.resize(static_cast<size_t>(n));
    std::vsnprintf(out.data(), out.size() + 1, format, again);
  }
  va_end(again);
  return out;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A request path names a file only from '/' and with no ".." segment.
bool IsPlainPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (size_t start = 1; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// The file a request path names, or the empty text when the path may not be
// served: it must be plain and, with every link followed, lead to a regular
// file inside the document root.
std::string ResolveInsideRoot(const std::string& root, const std::string& path) {
  if (!IsPlainPath(path)) return {};
  char rootReal[PATH_MAX];
  char fileReal[PATH_MAX];
  const std::string file = root + path;
  if (!::realpath(root.c_str(), rootReal) || !::realpath(file.c_str(), fileReal)) return {};
  const size_t rootLength = std::strlen(rootReal);
  if (std::strncmp(fileReal, rootReal, rootLength) != 0 || fileReal[rootLength] != '/') return {};
  return IsRegularFile(fileReal) ? file : std::string();
}

// The pages, scripts and pictures of a panel's web page are kilobytes; a
// file far past that is answered as not found rather than held whole in
// memory on the server's one worker.
constexpr size_t kMaxServedFileBytes = 64u << 20;

bool ReadWholeFile(const std::string& path, std::string* out) {
  return platform::ReadWholeFile(path, kMaxServedFileBytes, *out, nullptr);
}

// The not-found page as a text-mode read gives it: CR LF pairs become LF.
std::string NotFoundPage(const std::string& root) {
  std::string page;
  if (!IsRegularFile(root + "/fnf.html") || !ReadWholeFile(root + "/fnf.html", &page)) return {};
  std::string text;
  text.reserve(page.size());
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\r' && i + 1 < page.size() && page[i + 1] == '\n') continue;
    text += page[i];
  }
  return text;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// As feeding it one byte at a time would, in few calls: a head can end only
// with a '\n', so it is fed a line at a time, a body no further than its
// declared length; no byte past the request's end reaches the record.
int FeedRequest(HttpRequest& request, size_t& fed, const char* data, size_t count) {
  int status = request.Status();
  for (size_t used = 0; used < count && status == HttpRequest::kNeedMore;) {
    size_t piece = count - used;
    if (request.BodyStart() == 0) {
      const void* lineEnd = std::memchr(data + used, '\n', piece);
      if (lineEnd) piece = static_cast<size_t>(static_cast<const char*>(lineEnd) - (data + used)) + 1;
    } else {
      const size_t bodyLeft = request.BodyStart() + static_cast<size_t>(request.ContentLength()) - fed;
      if (bodyLeft < piece) piece = bodyLeft;
    }
    status = request.Feed(data + used, piece);
    used += piece;
    fed += piece;
  }
  return status;
}

thread_local std::string t_requestPeer;

// Names the client for the callback while it answers, and forgets it after.
class ScopedRequestPeer {
 public:
  explicit ScopedRequestPeer(const CSocketObject& connection) {
    char text[64] = {};
    uint16_t port = 0;
    t_requestPeer = connection.GetPeerAddress(&port, text, sizeof text) == 1 ? text : "";
  }
  ~ScopedRequestPeer() { t_requestPeer.clear(); }
};

}  // namespace

CHttpServer::CHttpServer() {
  for (const auto& pair : kMimePairs) mimeTypes_[pair[0]] = pair[1];
}

CHttpServer::~CHttpServer() { Stop(); }

int CHttpServer::Start(uint16_t port, const char* address, WebRequestCallback callback, void* context) {
  // In place before the worker starts, so no request is answered without them.
  requestCallback_ = callback;
  context_ = context;
  documentRoot_ = "public";
  defaultPage_ = "/index.htm";
  if (!CTcpServerSocket::Start(port, address, nullptr)) {
    requestCallback_ = nullptr;
    context_ = nullptr;
    documentRoot_.clear();
    defaultPage_.clear();
    return 0;
  }
  return 1;
}

void CHttpServer::Stop() {
  CTcpServerSocket::Stop();
  retirement_.AbortAndJoinAll();
  closer_.Stop();
  platform::ScopedLock hold(lock_);
  requests_.clear();
  requestCallback_ = nullptr;
  context_ = nullptr;
}

std::string CHttpServer::RequestPeerAddress() { return t_requestPeer; }

size_t CHttpServer::RequestRecordCount() {
  platform::ScopedLock hold(lock_);
  return requests_.size();
}

CTcpClientSocket* CHttpServer::NewConnectionSocket(int handle) {
  auto* connection = new CAsyncTcpClientSocket(&retirement_, &closer_);
  connection->Attach(handle);
  return connection;
}

void CHttpServer::OnEvent(int event, int32_t id) {
  const bool trace = (g_DebugLevel.load() & kDebugNetwork) != 0;
  platform::ScopedLock hold(lock_);
  const uint32_t key = static_cast<uint32_t>(id);
  if (event == kServerEventAccepted) {
    requests_[key].acceptedAt = platform::TickCount();
    if (trace) DebugPrint("ID %d accept ...\n", id);
    // A client sends its request right after connecting, so it is nearly
    // always here by now: read at once instead of waiting for readiness.
    ReadRequest(id);
    if (trace) DebugPrint("ID %d read ...\n", id);
  } else if (event == kServerEventClosed) {
    requests_.erase(key);
    if (trace) DebugPrint("ID %d closed ...\n", id);
  } else if (event == kServerEventData) {
    ReadRequest(id);
    if (trace) DebugPrint("ID %d read ...\n", id);
  }
}

void CHttpServer::ReadRequest(int32_t id) {
  auto* connection = dynamic_cast<CAsyncTcpClientSocket*>(FindConnection(id));
  if (!connection) return;
  auto found = requests_.find(static_cast<uint32_t>(id));
  if (found == requests_.end()) {
    found = requests_.emplace(static_cast<uint32_t>(id), Connection{}).first;
    found->second.acceptedAt = platform::TickCount();
  }
  Connection& record = found->second;
  char buffer[4096];
  // Whatever is queued, without waiting: the worker calls again when more comes.
  while (connection->HasHandle()) {
    const int got = connection->Receive(buffer, static_cast<int>(sizeof buffer), 0);
    if (got <= 0) break;
    const int status = FeedRequest(record.request, record.fed, buffer, static_cast<size_t>(got));
    if (status == HttpRequest::kComplete) {
      Answer(connection, record.request);
      record.request.Reset();
      record.fed = 0;
      break;
    }
    if (status == HttpRequest::kBad) {
      // Told at once and closed: a client left waiting would hold its
      // connection (and a descriptor) until the time limit.
      Refuse(connection);
      record.request.Reset();
      record.fed = 0;
      break;
    }
  }
}

void CHttpServer::BeforeWait() {
  // About to wait for sockets: the answered sockets gathered for closing are
  // closed now, not when a batch is full.
  closer_.Flush();
}

void CHttpServer::OnWalk() {
  retirement_.JoinFinished();
  CloseExpiredConnections();
}

void CHttpServer::CloseExpiredConnections() {
  const uint32_t now = platform::TickCount();
  if (now - lastSweep_ < kSweepIntervalMs) return;
  lastSweep_ = now;
  std::vector<int32_t> expired;
  for (auto& [id, record] : requests_) {
    if (now - record.acceptedAt >= kRequestTimeLimitMs) expired.push_back(static_cast<int32_t>(id));
  }
  for (int32_t id : expired) {
    auto* connection = FindConnection(id);
    // One whose answer is on its way (the writer holds the socket) is left to the walk.
    if (connection && connection->HasHandle()) DropConnection(id);
  }
}

bool CHttpServer::MakeRoom() {
  platform::ScopedLock hold(lock_);
  int32_t oldest = -1;
  uint32_t oldestAge = 0;
  const uint32_t now = platform::TickCount();
  for (auto& [id, record] : requests_) {
    auto* connection = FindConnection(static_cast<int32_t>(id));
    if (!connection || !connection->HasHandle()) continue;
    if (oldest < 0 || now - record.acceptedAt > oldestAge) {
      oldest = static_cast<int32_t>(id);
      oldestAge = now - record.acceptedAt;
    }
  }
  if (oldest < 0) return false;
  if (g_DebugLevel.load() & kDebugNetwork) DebugPrint("ID %d shed for a new connection ...\n", oldest);
  DropConnection(oldest);
  return true;
}

bool CHttpServer::StaticFile(const std::string& path, std::shared_ptr<const std::string>* content) {
  if (!IsPlainPath(path)) return false;
  const std::string name = documentRoot_ + path;
  // A kept copy is served only while the path still leads to the very file it
  // was read from, unchanged; a path made to point elsewhere is checked afresh.
  struct stat now {};
  const bool present = ::stat(name.c_str(), &now) == 0 && S_ISREG(now.st_mode);
  auto cached = fileCache_.find(name);
  if (cached != fileCache_.end()) {
    if (present && SameFile(cached->second.info, now)) {
      *content = cached->second.content;
      return true;
    }
    cacheBytes_ -= cached->second.content->size();
    fileCache_.erase(cached);
  }
  if (!present) return false;
  const std::string file = ResolveInsideRoot(documentRoot_, path);
  auto read = std::make_shared<std::string>();
  if (file.empty() || !ReadWholeFile(file, read.get())) return false;
  // Kept with the state seen before the read: a change during the read
  // makes the next request read again.
  if (read->size() == static_cast<size_t>(now.st_size) && read->size() <= kCachedFileLimit) {
    if (cacheBytes_ + read->size() > kCacheLimit) {
      fileCache_.clear();
      cacheBytes_ = 0;
    }
    fileCache_[name] = CachedFile{now, read};
    cacheBytes_ += read->size();
  }
  *content = std::move(read);
  return true;
}

void CHttpServer::Refuse(CAsyncTcpClientSocket* connection) {
  const std::string answer = Format("HTTP/1.1 400 Bad Request\r\nDate: %s\r\nServer: %s\r\nContent-Length: 0\r\n"
                                    "Connection: close\r\n\r\n",
                                    HttpDate().c_str(), kServerName);
  connection->Write(answer.data(), static_cast<int>(answer.size()), 0);
  connection->CloseWhenSent();
}

void CHttpServer::Answer(CAsyncTcpClientSocket* connection, const HttpRequest& request) {
  const char* status = "200 OK";
  const char* contentType = "text/html";
  const char* method = request.Method();
  int32_t methodCode = 0;
  std::string path;
  if (std::strcmp(method, "GET") == 0 || std::strcmp(method, "POST") == 0) {
    methodCode = method[0] == 'G' ? kWebMethodGet : kWebMethodPost;
    path = std::strcmp(request.Uri(), "/") == 0 ? defaultPage_ : request.Uri();
  } else {
    status = "501 Not Implemented";
  }
  // Every connection is closed after its answer: a client that trusted a
  // "Keep-Alive" line would send its next request into a closed socket.
  const char* connectionLine = "Connection: close";
  // The type follows the path itself: a query ("Screen.jpg?h=...") is no
  // part of the file's extension.
  const std::string file = path.substr(0, path.find('?'));
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos) {
    std::string extension = file.substr(dot + 1);
    // Every extension in the map is ASCII, so folding ASCII letters finds
    // what a locale's tolower would, without asking the locale each letter.
    for (char& c : extension) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    auto type = mimeTypes_.find(extension);
    if (type != mimeTypes_.end()) contentType = type->second.c_str();
  }
  const std::string& date = HttpDate();

  // The callback's answer; a method other than GET and POST counts as 0.
  int32_t result = methodCode == 0 ? 0 : -1;
  uint8_t* rawBody = nullptr;
  if (methodCode != 0 && requestCallback_) {
    const ScopedRequestPeer peer(*connection);
    if (methodCode == kWebMethodGet) {
      const size_t slash = path.find('/');
      const std::string text = slash == std::string::npos ? path : path.substr(slash + 1);
      result = requestCallback_(context_, text.c_str(), static_cast<int32_t>(text.size()), &rawBody, methodCode);
    } else {
      // Exactly the declared body, NUL-terminated, whatever followed it.
      const int32_t length = request.ContentLength();
      const std::string body = length > 0 ? std::string(request.Body(), static_cast<size_t>(length)) : std::string();
      result = requestCallback_(context_, body.c_str(), length, &rawBody, methodCode);
    }
  }
  const ReplyBuffer body(rawBody);
  // A length without a buffer would leave the browser waiting for bytes.
  if (result > 0 && !body) result = 0;

  // The head, and the body that follows it on the wire (sent from where it
  // lies: the callback's buffer, the kept file or the not-found page).
  std::string head;
  const void* bodyBytes = nullptr;
  size_t bodySize = 0;
  std::shared_ptr<const std::string> content;
  std::string page;
  if (result > 0) {
    head = Format("HTTP/1.1 %s\r\nDate: %s\r\nServer: %s\r\nAccept-Ranges: bytes\r\nContent-Length: %d\r\n%s\r\n"
                  "Content-Type: %s\r\n\r\n",
                  status, date.c_str(), kServerName, result, connectionLine, contentType);
    bodyBytes = body.get();
    bodySize = static_cast<size_t>(result);
  } else if (result == 0) {
    head = Format("HTTP/1.1 %s\r\nDate: %s\r\nServer: %s\r\n%s\r\n\r\n", status, date.c_str(), kServerName,
                  connectionLine);
  } else if (result < -400) {
    head = Format("HTTP/1.1 %d OK\r\nDate: %s\r\nServer: %s\r\n%s\r\n\r\n", -result, date.c_str(), kServerName,
                  connectionLine);
  } else if (methodCode == kWebMethodGet && StaticFile(path, &content)) {
    // Not handled by the callback: a GET is served from the document root.
    head = Format("HTTP/1.1 200 OK\r\nDate: %s\r\nServer: %s\r\nAccept-Ranges: bytes\r\nContent-Length: %d\r\n%s\r\n"
                  "Content-Type: %s\r\n\r\n",
                  date.c_str(), kServerName, static_cast<int>(content->size()), connectionLine, contentType);
    bodyBytes = content->data();
    bodySize = content->size();
  } else {
    // Not found; an HTTP/1.1 head without the close line promises to keep it.
    page = NotFoundPage(documentRoot_);
    head = Format("HTTP/1.1 %s\r\nContent-Length: %d\r\nContent-Type: text/html\r\nDate: %s\r\nServer: %s\r\n%s\r\n\r\n",
                  kNotFound, static_cast<int>(page.size()), date.c_str(), kServerName, connectionLine);
    bodyBytes = page.data();
    bodySize = page.size();
  }
  // The answer leaves with this send, not with the close, which another
  // thread may do whenever it gets a processor.
  connection->Write(head.data(), static_cast<int>(head.size()), bodyBytes, static_cast<int>(bodySize));
  connection->CloseWhenSent();
}
