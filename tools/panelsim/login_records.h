// What panelsim's CE login windows and password table share: rectangles of
// windows placed by their sizes, and the head and texts of the login-item
// records that tell the viewer where each window stands and what it shows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_io.h"
#include "platform/win_types.h"
#include "vistell/syswin/window_sizes.h"

namespace panelsim::login_records {

inline RECT At(int x, int y, WindowSize s) { return {x, y, x + s.width - 1, y + s.height - 1}; }

// Inclusive on every edge, as the panel's own hit tests are.
inline bool Inside(const RECT& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

// A record's type, item number and top-left corner.
inline void Head(platform::ByteWriter& out, uint8_t type, uint32_t id, const RECT& r) {
  out.U8(type);
  out.U32LE(id);
  out.U32LE(static_cast<uint32_t>(r.left));
  out.U32LE(static_cast<uint32_t>(r.top));
}

// A text of a record: its length, then its bytes.
inline void Text(platform::ByteWriter& out, const std::string& s) {
  out.U32LE(static_cast<uint32_t>(s.size()));
  out.Bytes(s);
}

}  // namespace panelsim::login_records
