// What a reader of outside bytes answers: whether the whole record was read,
// and if not, which way it fell short; with the number of entries it took.
// Every reader of a panel's replies answers with this, so a caller tells a cut
// reply from one whose count runs past its end without a code of its own.
#pragma once

#include <cstdint>

#include "platform/byte_io.h"

namespace platform {

enum class ReadStatus : uint8_t {
  kValid,      // read whole; what it carries was taken
  kShort,      // shorter than its fixed part
  kPastEnd,    // a count or length inside it reaches past its end
  kRefused,    // well formed, but more than the reader has room for, or a value it cannot take
};

class [[nodiscard]] ReadResult {
 public:
  constexpr ReadResult() = default;
  constexpr explicit ReadResult(ReadStatus status, uint32_t taken = 0) : status_(status), taken_(taken) {}

  static constexpr ReadResult Valid(uint32_t taken = 0) { return ReadResult(ReadStatus::kValid, taken); }
  static constexpr ReadResult Short(uint32_t taken = 0) { return ReadResult(ReadStatus::kShort, taken); }
  static constexpr ReadResult PastEnd(uint32_t taken = 0) { return ReadResult(ReadStatus::kPastEnd, taken); }
  static constexpr ReadResult Refused(uint32_t taken = 0) { return ReadResult(ReadStatus::kRefused, taken); }
  // Valid when the reader never ran out of bytes, short when it did.
  static ReadResult Of(const ByteReader& in, uint32_t taken = 0) { return in.ok() ? Valid(taken) : Short(taken); }

  constexpr bool ok() const { return status_ == ReadStatus::kValid; }
  constexpr explicit operator bool() const { return ok(); }
  constexpr ReadStatus status() const { return status_; }
  // The entries (records, samples, events) the reader stored; a reader that
  // keeps what came before a cut says so here, whatever its status.
  constexpr uint32_t taken() const { return taken_; }

 private:
  ReadStatus status_ = ReadStatus::kValid;
  uint32_t taken_ = 0;
};

}  // namespace platform
