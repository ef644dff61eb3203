/*
 * Speaks the client side of SMTP over the TCP socket base class, in lockstep: a command goes out,
 * and its whole reply must carry the expected code before the next one is sent. The caller logs
 * in, sets sender, recipients, subject, body and attachments in any order, then sends and logs
 * out. Those settings only collect in the object; the message text is built from them during the
 * send. Addresses, display texts and attachment names with line breaks are refused on entry,
 * because they are later pasted into command and header lines.
 */
#include "vistell/link/mail_client.h"

#include <errno.h>
#include <locale.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "vistell/link/base64.h"

namespace {

constexpr const char* kBoundary = "#BOUNDARY#";
// Ends the wait for a server that keeps sending without ever finishing a reply.
constexpr size_t kMaxReplyBytes = 64 * 1024;
// Keeps the encoded length within 32 bits.
constexpr std::streamoff kMaxAttachmentBytes = 512LL << 20;
// Waiting in short slices lets the reply timeout be checked again between them.
constexpr int kWaitSliceMs = 100;

// A null text counts as having no line break, so an omitted display text passes.
bool HasLineBreak(const char* text) { return text && (std::strchr(text, '\r') || std::strchr(text, '\n')); }
bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// Returns an empty string when encoding fails.
std::string EncodeBase64(const std::string& bytes, bool lineBreaks) {
  const int32_t count = static_cast<int32_t>(bytes.size());
  std::vector<char> text(static_cast<size_t>(Base64EncodedLength(count, lineBreaks)) + 1);
  int32_t length = 0;
  if (!Base64Encode(bytes.data(), count, text.data(), static_cast<int32_t>(text.size()), &length, lineBreaks)) return {};
  return std::string(text.data(), static_cast<size_t>(length));
}

// "ddd dd MMM yyyy" and "HH':'mm':'ss tt" of the current UTC time, in English.
std::string DateLine() {
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  time_t now = platform::CurrentTime();
  struct tm utc {};
  gmtime_r(&now, &utc);
  char text[64];
  if (strftime_l(text, sizeof text, "DATE: %a %d %b %Y %H:%M:%S %p\r\n", &utc, cLocale) == 0) return "DATE: \r\n";
  return text;
}

std::string JoinDisplays(const std::list<CRecipient>& list) {
  std::string joined;
  for (const CRecipient& r : list) {
    if (!joined.empty()) joined += ',';
    joined += r.Display();
  }
  return joined;
}

// The code of a complete reply (the last line has a space or nothing after
// its three digits), or -1 while lines are missing.
int ReplyCode(const std::string& reply) {
  size_t start = 0;
  for (size_t end; (end = reply.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = reply.substr(start, end - start);
    // "250-SIZE" announces further lines and is passed over, while "250 OK" ends the reply and
    // yields 250.
    if (line.size() >= 4 && line[3] == '-') continue;
    int code = 0;
    for (size_t i = 0; i < 3; ++i) {
      // A malformed line gives 0, which matches no expected code, so the caller fails at once
      // instead of waiting for the timeout.
      if (i >= line.size() || line[i] < '0' || line[i] > '9') return 0;
      code = code * 10 + (line[i] - '0');
    }
    return code;
  }
  return -1;
}

}  // namespace

// A line starts at the beginning of the data or after CR LF; a lone LF does not count. For
// example, ".a", CR LF, ".b" becomes "..a", CR LF, "..b".
std::string SmtpStuffDots(const std::string& data) {
  std::string out;
  out.reserve(data.size() + 16);
  bool lineStart = true;
  for (size_t i = 0; i < data.size(); ++i) {
    if (lineStart && data[i] == '.') out += '.';
    out += data[i];
    lineStart = data[i] == '\n' && i > 0 && data[i - 1] == '\r';
  }
  return out;
}

int CSMTPAttachment::Load(const char* path) {
  if (!path) return 0;
  const char* slash = std::strrchr(path, '/');
  const std::string fileName = slash ? slash + 1 : path;
  if (fileName.empty() || HasLineBreak(fileName)) return 0;
  // Opening at the end makes the first position read the file size; the later seek returns to the
  // start.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return 0;
  const std::streamoff size = in.tellg();
  // At the 512 MiB limit the Base64 text is about 683 MiB before line breaks, still well inside a
  // signed 32-bit length.
  if (size < 0 || size > kMaxAttachmentBytes) return 0;
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return 0;
  encoded_ = EncodeBase64(bytes, true);
  // Taken before the CR LF is added, so the length covers the Base64 text alone.
  length_ = static_cast<int32_t>(encoded_.size());
  encoded_ += "\r\n";
  fileName_ = fileName;
  const size_t dot = fileName.rfind('.');
  // Only the last extension goes: "log.tar.gz" becomes "log.tar".
  name_ = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  return 1;
}

CMailBox::~CMailBox() = default;

// The mailbox owns the returned recipient; setting another sender destroys it, and older pointers
// then dangle.
CRecipient* CMailBox::SetSender(const char* address, const char* display) {
  if (!address || !*address || HasLineBreak(address) || HasLineBreak(display)) return nullptr;
  sender_ = std::make_unique<CRecipient>(address, display ? display : "");
  return sender_.get();
}

int CMailBox::AddRecipient(std::list<CRecipient>& list, const char* address, const char* display) {
  if (!address || !*address || HasLineBreak(address) || HasLineBreak(display)) return 0;
  list.emplace_back(address, display ? display : "");
  return 1;
}

int CMailBox::AddTo(const char* address, const char* display) { return AddRecipient(to_, address, display); }
int CMailBox::AddCc(const char* address, const char* display) { return AddRecipient(cc_, address, display); }
int CMailBox::AddBcc(const char* address, const char* display) { return AddRecipient(bcc_, address, display); }

int CMailBox::SetSubject(const std::u16string& subject) {
  if (subject.empty()) return 0;
  subject_ = subject;
  hasSubject_ = true;
  return 1;
}

void CMailBox::SetBody(const std::u16string& body) {
  if (body.empty()) return;
  body_ = body;
  hasBody_ = true;
}

int CMailBox::AddAttachment(const char* path) {
  CSMTPAttachment attachment;
  if (!attachment.Load(path)) return 0;
  attachments_.push_back(std::move(attachment));
  return 1;
}

// The socket may take only part of the text, so the rest is offered again until all is sent or a
// send fails.
bool CMailBox::SendText(const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    const int n = CTcpClientSocket::Send(text.data() + sent, static_cast<int>(text.size() - sent));
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// The reply buffer is local, so bytes arriving after the final line are lost to the next call.
// This is why a command must wait until the previous reply has been read.
bool CMailBox::ExpectReply(int expected) {
  std::string reply;
  uint32_t lastByte = platform::TickCount();
  int code;
  while ((code = ReplyCode(reply)) < 0) {
    // The unsigned difference stays right when the tick counter wraps. Each received chunk
    // restarts the timeout, so it limits silence and not the total time.
    if (platform::TickCount() - lastByte > kReplyTimeoutMs || reply.size() > kMaxReplyBytes) return false;
    const int ready = WaitReadable(Handle(), kWaitSliceMs);
    if (ready < 0) return false;
    if (ready == 0) continue;
    char buffer[1024];
    const int n = Receive(buffer, sizeof buffer, 1);
    if (n < 0) return false;
    if (n > 0) {
      reply.append(buffer, static_cast<size_t>(n));
      lastByte = platform::TickCount();
    }
  }
  if (code != expected) {
    // Only a complete reply with the wrong code is noted here as a protocol error.
    NoteError(EPROTONOSUPPORT);
    return false;
  }
  return true;
}

int CMailBox::Login(const char* host, uint16_t port, const char* user, const char* password) {
  if (!host || HasLineBreak(host)) return 0;
  if (!Connect(port, host)) return 0;
  if (!ExpectReply(220)) {
    Close();
    return 0;
  }
  const std::string name = host;
  if (user && password) {
    if (!SendText("EHLO " + name + "\r\n")) return 0;
    if (ExpectReply(250)) {
      // A HELO after the log-in would start the session over and could
      // drop the authentication, so none follows.
      if (!Command("AUTH LOGIN\r\n", 334)) return 0;
      if (!Command(EncodeBase64(user, false) + "\r\n", 334)) return 0;
      if (!Command(EncodeBase64(password, false) + "\r\n", 235)) return 0;
      return 1;
    }
  }
  // Reached without credentials, or when the server refused EHLO; this path sends no AUTH.
  if (!SendText("HELO " + name + "\r\n")) return 0;
  if (!ExpectReply(250)) {
    Close();
    return 0;
  }
  return 1;
}

// Bcc recipients are left out of the head, so the others cannot see them; they appear only in the
// RCPT commands. Attachments decide the layout: without them the body is the whole content, with
// them it becomes the first part between boundary lines.
std::string CMailBox::BuildMessage() const {
  std::string m = DateLine();
  if (sender_) m += "FROM: " + sender_->Display() + "\r\n";
  m += "To: " + JoinDisplays(to_) + "\r\n";
  m += "Cc: " + JoinDisplays(cc_) + "\r\n";
  if (hasSubject_) m += "Subject: =?utf-8?B?" + EncodeBase64(WideToUtf8(subject_), false) + "?=\r\n";
  const bool multipart = !attachments_.empty();
  m += multipart ? "MIME-Version: 1.0\r\nContent-type: multipart/mixed; boundary=\"#BOUNDARY#\"\r\n"
                 : "MIME-Version: 1.0\r\nContent-type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n";
  m += "\r\n";
  if (multipart) {
    m += std::string("\r\n--") + kBoundary +
         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  }
  if (hasBody_) m += EncodeBase64(WideToUtf8(body_), true);
  for (const CSMTPAttachment& a : attachments_) {
    m += std::string("\r\n\r\n--") + kBoundary + "\r\nContent-Type: application/octet-stream; name=" + a.Name() +
         "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=" + a.FileName() +
         "\r\n\r\n";
    // The stored CR LF is left off because the next delimiter brings its own line break.
    m.append(a.EncodedData(), 0, static_cast<size_t>(a.Length()));
  }
  // The closing delimiter, so readers know the last part is complete.
  if (multipart) m += std::string("\r\n--") + kBoundary + "--";
  return m;
}

// The order of commands is fixed by SMTP: sender, recipients, then data. A single refused
// recipient ends the send before DATA, so nobody receives the message.
int CMailBox::Send() {
  if (!sender_ || (to_.empty() && cc_.empty() && bcc_.empty())) return 0;
  if (!Command("MAIL FROM: <" + sender_->Address() + ">\r\n", 250)) return 0;
  for (const auto* list : {&to_, &cc_, &bcc_}) {
    for (const CRecipient& r : *list) {
      if (!Command("RCPT TO: <" + r.Address() + ">\r\n", 250)) return 0;
    }
  }
  if (!Command("DATA\r\n", 354)) return 0;
  // Stuffed as transmitted: the recipient gets exactly the message built.
  if (!Command(SmtpStuffDots(BuildMessage()) + "\r\n.\r\n", 250)) return 0;
  return 1;
}

int CMailBox::Logout() {
  if (const int dead = IsDead()) return dead;
  // The reply to QUIT is awaited but its result does not matter, as the connection is closed
  // either way.
  if (SendText("QUIT\r\n")) ExpectReply(221);
  Close();
  return 0;
}
