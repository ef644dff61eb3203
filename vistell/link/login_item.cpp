/*
 * Turns two panel replies into usable data. The record list is read front to back through one byte
 * reader whose failure state is sticky: once a field runs past the end, the loop stops and the
 * result reports it, while the finished records stay in the list. The account table is handed
 * whole to the shared inflater.
 */
#include "vistell/link/login_item.h"

#include "platform/byte_io.h"
#include "vistell/core/stated_inflate.h"

namespace {

// The length is checked against the bytes left before anything is copied, so a huge length fails
// the reader instead of allocating.
bool ReadText(platform::ByteReader& in, std::string& out) {
  uint32_t length = in.U32LE();
  if (!in.ok() || !in.Has(length)) {
    in.Fail();
    return false;
  }
  out.assign(reinterpret_cast<const char*>(in.current()), length);
  in.Skip(length);
  return true;
}

}  // namespace

platform::ReadResult ParseRecordList(const uint8_t* payload, size_t length, std::vector<LoginItem>& list,
                                     unsigned options) {
  platform::ByteReader in(payload, payload ? length : 0);
  in.Skip(4);
  unsigned count = in.U8();
  // Four skipped bytes and the count make five; a shorter payload holds no list at all.
  if (!in.ok()) return platform::ReadResult::Short(static_cast<uint32_t>(list.size()));
  for (unsigned i = 0; i < count && in.ok(); ++i) {
    LoginItem item;
    item.type = in.U8();
    item.id = in.U32LE();
    item.x = static_cast<int32_t>(in.U32LE());
    item.y = static_cast<int32_t>(in.U32LE());
    if (!in.ok()) break;
    std::string a, b;
    if (item.type == 0) {
      uint8_t level = in.U8();
      if (!in.ok()) break;
      item.texts.push_back(std::to_string(level));
    } else if (item.type == 1) {
      uint8_t level = in.U8();
      uint8_t enable = in.U8();
      if (!ReadText(in, a) || !ReadText(in, b)) break;
      item.texts.push_back((options & kRecordListLevelEight) ? std::string("8") : std::to_string(level));
      item.texts.push_back(std::to_string(enable));
      item.texts.push_back(a);
      item.texts.push_back(b);
    } else if (item.type == 2) {
      if (!ReadText(in, a) || !ReadText(in, b)) break;
      // Only ASCII letters count, so "1st" and an empty title both become "INPUT" under the
      // option.
      const bool letter = !a.empty() && ((a[0] >= 'A' && a[0] <= 'Z') || (a[0] >= 'a' && a[0] <= 'z'));
      if ((options & kRecordListInputTitle) && !letter) {
        a = "INPUT";
      }
      item.texts.push_back(a);
      item.texts.push_back(b);
    } else {
      // An unknown type has only its 13-byte head consumed, so the next record must follow
      // directly.
      continue;
    }
    list.push_back(std::move(item));
  }
  // Entries the caller already had in the list are counted too.
  const uint32_t taken = static_cast<uint32_t>(list.size());
  return in.ok() ? platform::ReadResult::Valid(taken) : platform::ReadResult::PastEnd(taken);
}

int InflateAccountTable(const uint8_t* payload, size_t length, uint8_t* buffer, size_t capacity) {
  size_t produced = 0;
  return InflateStated(payload, length, 1, buffer, capacity, &produced) ? static_cast<int>(produced) : 0;
}
