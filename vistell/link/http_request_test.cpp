#include "vistell/link/http_request.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int FeedAll(HttpRequest& r, const std::string& bytes) { return r.Feed(bytes.data(), bytes.size()); }

// Byte by byte, as the server feeds it: the split must not matter.
int FeedBytewise(HttpRequest& r, const std::string& bytes) {
  int status = HttpRequest::kNeedMore;
  for (char c : bytes) status = r.Feed(&c, 1);
  return status;
}

TEST(HttpRequest, RequestLineAndHeaders) {
  for (auto feed : {FeedAll, FeedBytewise}) {
    HttpRequest r;
    const std::string head = "GET /a/b.htm?x=1 HTTP/1.1\r\nHost: here\r\nContent-Length: 0\r\nX-Two:  sp\r\n\r\n";
    ASSERT_EQ(feed(r, head), HttpRequest::kComplete);
    EXPECT_STREQ(r.Method(), "GET");
    EXPECT_STREQ(r.Uri(), "/a/b.htm?x=1");
    EXPECT_STREQ(r.HeaderValue("host"), "here");
    EXPECT_STREQ(r.HeaderValue("content-length"), "0");
    EXPECT_STREQ(r.HeaderValue("x-two"), " sp");  // the second space belongs to the value
    EXPECT_EQ(r.HeaderValue("Host"), nullptr);     // names are looked up in lower case
    EXPECT_EQ(r.Body(), nullptr);
    EXPECT_EQ(r.HeaderStart(), 27u);  // behind "GET /a/b.htm?x=1 HTTP/1.1\r\n"
    EXPECT_EQ(r.BodyStart(), head.size());
    EXPECT_EQ(r.HeaderCount(), 3u);
  }
}

TEST(HttpRequest, NoHeaders) {
  HttpRequest r;
  ASSERT_EQ(FeedAll(r, "PUT / HTTP/1.0\r\n\r\n"), HttpRequest::kComplete);
  EXPECT_STREQ(r.Method(), "PUT");
  EXPECT_EQ(r.BodyStart(), 18u);
  EXPECT_EQ(r.HeaderCount(), 0u);
}

TEST(HttpRequest, BodyFollowsContentLength) {
  HttpRequest r;
  ASSERT_EQ(FeedAll(r, "POST /x HTTP/1.1\r\ncontent-LENGTH: 10\r\n\r\nabcd"), HttpRequest::kNeedMore);
  ASSERT_EQ(FeedAll(r, "efghij"), HttpRequest::kComplete);
  EXPECT_EQ(r.ContentLength(), 10);
  EXPECT_EQ(std::string(r.Body(), 10), "abcdefghij");
  // A complete request takes no more bytes.
  EXPECT_EQ(FeedAll(r, "more"), HttpRequest::kComplete);

  HttpRequest longer;
  EXPECT_EQ(FeedAll(longer, "POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\nabcdef"), HttpRequest::kComplete);
}

TEST(HttpRequest, MalformedHeads) {
  struct Case {
    const char* text;
    int status;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost:x\r\n\r\n", HttpRequest::kBad},              // no space after the colon
      {"GET / HTTP/1.1\rX\n\r\n", HttpRequest::kBad},                        // CR not followed by LF
      {"GET / HTTP/1.1\n\n", HttpRequest::kNeedMore},                        // lone LF is not a line end
      {"GET/\r\n\r\n", HttpRequest::kBad},                                   // fewer than two spaces
      {"GET / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", HttpRequest::kBad},   // negative length
      {"GET / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", HttpRequest::kBad},
      {"GET / HTTP/1.1\r\nContent-Length: 70000\r\n\r\n", HttpRequest::kBad},  // beyond the size limit
  };
  for (const Case& c : cases) {
    HttpRequest r;
    EXPECT_EQ(FeedAll(r, c.text), c.status) << c.text;
  }
  HttpRequest r;
  ASSERT_EQ(FeedAll(r, "GET / HTTP/1.1\rX"), HttpRequest::kBad);
  EXPECT_EQ(FeedAll(r, "\n\r\n"), HttpRequest::kBad);  // stays bad until Reset
  r.Reset();
  EXPECT_EQ(FeedAll(r, "GET / HTTP/1.1\r\n\r\n"), HttpRequest::kComplete);
}

TEST(HttpRequest, HeaderQuirks) {
  // An empty value starts at its own CR and runs on through the next line,
  // which is then not listed as a header of its own.
  HttpRequest r;
  ASSERT_EQ(FeedAll(r, "GET / HTTP/1.1\r\nA: \r\nB: 2\r\n\r\n"), HttpRequest::kComplete);
  EXPECT_STREQ(r.HeaderValue("a"), "\r\nB: 2");
  EXPECT_EQ(r.HeaderValue("b"), nullptr);

  // The first of two equal headers wins.
  HttpRequest twice;
  ASSERT_EQ(FeedAll(twice, "GET / HTTP/1.1\r\nX: 1\r\nX: 2\r\n\r\n"), HttpRequest::kComplete);
  EXPECT_STREQ(twice.HeaderValue("x"), "1");

  // A request line with one space borrows the space after a header's colon.
  HttpRequest oneSpace;
  ASSERT_EQ(FeedAll(oneSpace, "GET /p\r\nHost: h\r\n\r\n"), HttpRequest::kComplete);
  EXPECT_STREQ(oneSpace.Method(), "GET");
  EXPECT_STREQ(oneSpace.Uri(), "/p");
}

TEST(HttpRequest, SizeLimit) {
  HttpRequest r(64);
  EXPECT_EQ(FeedAll(r, "GET /" + std::string(40, 'a')), HttpRequest::kNeedMore);
  EXPECT_EQ(FeedAll(r, std::string(40, 'a')), HttpRequest::kBad);
}

}  // namespace
