#include "vistell/link/http_request.h"

#include <cstring>

namespace {

constexpr int kAnyByte = 256;
constexpr int kHeadComplete = 11;
constexpr int kMalformed = 12;

enum Flag : int {
  kLower = 0x01,
  kToNul = 0x02,
  kHeaderStart = 0x04,
  kNameStart = 0x08,
  kValueStart = 0x10,
  kListHeader = 0x20,
  kBodyStart = 0x40,
};

struct Transition {
  int state;
  int byte;
  int next;
  int flags;
};

// Searched in order: the first row with the current state and this byte (or
// any byte) applies; no row means the head is malformed.
constexpr Transition kTable[] = {
    {0, '\r', 1, kToNul},                                   // end of the request line
    {0, kAnyByte, 0, 0},                                    //
    {1, '\n', 2, 0},                                        //
    {2, '\r', 3, 0},                                        // empty line: no headers
    {2, kAnyByte, 4, kLower | kHeaderStart | kNameStart},   // first header name
    {3, '\n', kHeadComplete, kBodyStart},                   //
    {4, ':', 5, kToNul},                                    // end of the name
    {4, kAnyByte, 4, kLower},                               //
    {5, ' ', 6, 0},                                         // exactly one space required
    {6, kAnyByte, 7, kValueStart},                          //
    {7, '\r', 8, kToNul | kListHeader},                     // end of the value
    {7, kAnyByte, 7, 0},                                    //
    {8, '\n', 9, 0},                                        //
    {9, '\r', 10, 0},                                       // empty line ends the head
    {9, kAnyByte, 4, kLower | kNameStart},                  // next header name
    {10, '\n', kHeadComplete, kBodyStart},                  //
    {12, kAnyByte, 12, 0},                                  //
};

const Transition* FindRow(int state, int byte) {
  for (const Transition& row : kTable) {
    if (row.state == state && (row.byte == byte || row.byte == kAnyByte)) return &row;
  }
  return nullptr;
}

}  // namespace

void HttpRequest::Reset() {
  text_.clear();
  headerStart_ = scanned_ = nameStart_ = valueStart_ = bodyStart_ = uriStart_ = 0;
  state_ = 0;
  contentLength_ = 0;
  headers_.clear();
  status_ = kNeedMore;
}

int HttpRequest::Feed(const void* bytes, size_t count) {
  if (status_ != kNeedMore) return status_;
  if (count > maxBytes_ - text_.size()) {
    status_ = kBad;
    return status_;
  }
  text_.append(static_cast<const char*>(bytes), count);
  if (state_ < kHeadComplete) Scan();
  if (state_ == kMalformed) {
    status_ = kBad;
  } else if (state_ == kHeadComplete) {
    if (contentLength_ < 0 || static_cast<size_t>(contentLength_) > maxBytes_ - bodyStart_) {
      status_ = kBad;
    } else if (text_.size() - bodyStart_ >= static_cast<size_t>(contentLength_)) {
      status_ = SplitRequestLine() ? kComplete : kBad;
    }
  }
  return status_;
}

void HttpRequest::Scan() {
  for (size_t p = scanned_; p < text_.size(); ++p) {
    // Bytes above 0x7F match only the any-byte rows.
    const int byte = static_cast<signed char>(text_[p]);
    const Transition* row = FindRow(state_, byte);
    if (!row) {
      state_ = kMalformed;
      break;
    }
    if (row->flags & kLower) {
      char& c = text_[p];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (row->flags & kToNul) text_[p] = '\0';
    if (row->flags & kHeaderStart) headerStart_ = p;
    if (row->flags & kNameStart) nameStart_ = p;
    if (row->flags & kValueStart) valueStart_ = p;
    if (row->flags & kBodyStart) bodyStart_ = p + 1;
    if (row->flags & kListHeader) headers_.push_back(nameStart_);
    state_ = row->next;
    if (state_ == kHeadComplete) {
      if (!ReadContentLength()) state_ = kMalformed;
      break;  // the body bytes are never scanned
    }
  }
  scanned_ = text_.size();
}

// As atoi reads it (blanks, a sign, digits), but a value beyond 32 bits is
// refused instead of wrapping.
bool HttpRequest::ReadContentLength() {
  const char* value = HeaderValue("content-length");
  contentLength_ = 0;
  if (!value) return true;
  const char* p = value;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + (*p - '0');
    if (n > INT32_MAX) return false;
  }
  contentLength_ = static_cast<int32_t>(negative ? -n : n);
  return true;
}

// The request line is cut at its first two spaces; the search runs over the
// whole text, so a request line with a single space borrows a header's space.
bool HttpRequest::SplitRequestLine() {
  const size_t first = text_.find(' ');
  if (first == std::string::npos) return false;
  const size_t second = text_.find(' ', first + 1);
  if (second == std::string::npos) return false;
  text_[first] = '\0';
  text_[second] = '\0';
  uriStart_ = first + 1;
  return true;
}

const char* HttpRequest::HeaderValue(const char* lowerCaseName) const {
  const size_t length = std::strlen(lowerCaseName);
  for (size_t name : headers_) {
    if (std::strcmp(text_.c_str() + name, lowerCaseName) == 0) return text_.c_str() + name + length + 2;
  }
  return nullptr;
}
