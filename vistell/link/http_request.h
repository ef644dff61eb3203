// Collects one HTTP request head (and its body) byte by byte and tells when
// it is complete. The head is recognised by a small state table that marks
// its findings in the received text itself: the spaces of the request line,
// the colons and the CRs of header lines become NULs and header names are
// lower-cased, so the accessors hand out pointers into the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class HttpRequest {
 public:
  static constexpr int kComplete = 0;
  static constexpr int kBad = 1;
  static constexpr int kNeedMore = 2;

  // The record refuses (status 1) a request growing past maxBytes, or whose
  // content length would: outside input must not grow it without end.
  static constexpr size_t kDefaultMaxBytes = 64 * 1024;

  HttpRequest() = default;
  explicit HttpRequest(size_t maxBytes) : maxBytes_(maxBytes) {}

  // Takes more bytes; returns the status: 2 more needed, 1 bad, 0 complete.
  // A complete or bad request takes no more bytes.
  int Feed(const void* bytes, size_t count);
  void Reset();
  int Status() const { return status_; }

  // Results point into the record's text and stay valid until the next Feed
  // or Reset. They are meaningful once the status is 0.
  const char* Method() const { return text_.c_str(); }
  const char* Uri() const { return text_.c_str() + uriStart_; }
  // The bytes from the body start when the content length is non-zero; null
  // otherwise. At least ContentLength() bytes are there.
  const char* Body() const { return contentLength_ != 0 ? text_.c_str() + bodyStart_ : nullptr; }
  int32_t ContentLength() const { return contentLength_; }
  // The value of the first header of that name (given in lower case), or null.
  const char* HeaderValue(const char* lowerCaseName) const;

  // Positions, for tests and traces.
  size_t BodyStart() const { return bodyStart_; }
  size_t HeaderStart() const { return headerStart_; }
  size_t HeaderCount() const { return headers_.size(); }

 private:
  void Scan();
  bool SplitRequestLine();
  bool ReadContentLength();

  size_t maxBytes_ = kDefaultMaxBytes;
  std::string text_;
  size_t headerStart_ = 0;
  size_t scanned_ = 0;
  int state_ = 0;
  size_t nameStart_ = 0;
  size_t valueStart_ = 0;
  int32_t contentLength_ = 0;
  size_t bodyStart_ = 0;
  size_t uriStart_ = 0;
  std::vector<size_t> headers_;
  int status_ = kNeedMore;
};
