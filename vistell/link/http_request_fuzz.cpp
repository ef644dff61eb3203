// Feeds outside bytes to the request parser in pieces whose sizes come from
// the input itself, then reads every result as the server would.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vistell/link/http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HttpRequest request(4096);
  size_t pos = 0;
  int status = HttpRequest::kNeedMore;
  while (pos < size && status == HttpRequest::kNeedMore) {
    const size_t piece = 1 + data[pos] % 16;
    const size_t take = piece < size - pos ? piece : size - pos;
    status = request.Feed(data + pos, take);
    pos += take;
  }
  if (status == HttpRequest::kComplete) {
    volatile size_t sink = std::strlen(request.Method()) + std::strlen(request.Uri());
    for (const char* name : {"content-length", "connection", "host", ""}) {
      if (const char* value = request.HeaderValue(name)) sink = sink + std::strlen(value);
    }
    if (const char* body = request.Body()) {
      for (int32_t i = 0; i < request.ContentLength(); ++i) sink = sink + static_cast<unsigned char>(body[i]);
    }
    (void)sink;
  }
  request.Reset();
  request.Feed(data, size);
  return 0;
}
