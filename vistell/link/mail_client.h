// Sends one e-mail message over SMTP: greeting, optional AUTH LOGIN, sender,
// recipients, a MIME message whose text and attachments are Base64, and QUIT.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "vistell/link/tcp_client_socket.h"

// SMTP transparency: every line of the DATA stream that begins with '.' gets
// one more '.' in front, which the receiving server removes again.
std::string SmtpStuffDots(const std::string& data);

class CRecipient {
 public:
  CRecipient(std::string address, std::string display) : address_(std::move(address)), display_(std::move(display)) {}
  virtual ~CRecipient() = default;
  const std::string& Address() const { return address_; }
  // The form written into the message's head.
  const std::string& Display() const { return display_; }

 private:
  std::string address_;
  std::string display_;
};

class CSMTPAttachment {
 public:
  virtual ~CSMTPAttachment() = default;
  // Reads the file whole and keeps its Base64 text (with line breaks, then
  // CR LF) and its name. 0 when it cannot be read or its name could not be
  // written into a header line.
  int Load(const char* path);
  const std::string& FileName() const { return fileName_; }
  const std::string& Name() const { return name_; }
  // The Base64 text followed by CR LF; Length() counts the text without it.
  const std::string& EncodedData() const { return encoded_; }
  int32_t Length() const { return length_; }

 private:
  std::string fileName_;
  std::string name_;
  std::string encoded_;
  int32_t length_ = 0;
};

class CMailBox : public CTcpClientSocket {
 public:
  // How long a reply may keep the client waiting for its next byte.
  static constexpr uint32_t kReplyTimeoutMs = 5000;

  CMailBox() = default;
  ~CMailBox() override;

  // Connects and greets; with a user and a password it logs in with AUTH
  // LOGIN after EHLO. 1 ready, 0 failed.
  int Login(const char* host, uint16_t port, const char* user, const char* password);
  // Texts with CR or LF are refused (null / 0): they would end a line early.
  CRecipient* SetSender(const char* address, const char* display);
  int AddTo(const char* address, const char* display);
  int AddCc(const char* address, const char* display);
  int AddBcc(const char* address, const char* display);
  // 0 for an empty text (the old subject stays).
  int SetSubject(const std::u16string& subject);
  // An empty text keeps the old body. The text is sent exactly as given.
  void SetBody(const std::u16string& body);
  // 0 (and nothing added) when the file cannot be attached.
  int AddAttachment(const char* path);
  // 1 when the server accepted the message.
  int Send();
  // Ends the dialogue with QUIT and closes; non-zero when the connection was
  // already dead, 0 after a close.
  int Logout();

  // The message's head and body as they go after DATA, before dot-stuffing
  // and the final dot (for tests).
  std::string BuildMessage() const;

 private:
  int AddRecipient(std::list<CRecipient>& list, const char* address, const char* display);
  bool SendText(const std::string& text);
  // Reads one whole reply, all its lines; true when its code is `expected`.
  bool ExpectReply(int expected);
  bool Command(const std::string& line, int expected) { return SendText(line) && ExpectReply(expected); }

  std::unique_ptr<CRecipient> sender_;
  std::list<CRecipient> to_;
  std::list<CRecipient> cc_;
  std::list<CRecipient> bcc_;
  std::list<CSMTPAttachment> attachments_;
  std::u16string subject_;
  std::u16string body_;
  bool hasSubject_ = false;
  bool hasBody_ = false;
};
