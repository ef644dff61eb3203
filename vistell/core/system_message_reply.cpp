/*
 * Splits reading a system message reply from handing it out. The reader fills a local reply and
 * copies it to the caller once the whole layout has fitted; delivery then picks text or number for
 * each part by whether its text is empty. The texts are views into the payload, so the payload
 * must stay alive until delivery is done.
 */
#include "vistell/core/system_message_reply.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_io.h"
#include "platform/fixed_field.h"

namespace {

void NumberBehindEmptyText(char* out, size_t capacity, uint32_t number) {
  if (!out || capacity == 0) return;
  // With a capacity of 6, four bytes are zeroed and the last two stay untouched.
  std::memset(out, 0, std::min<size_t>(capacity, 4));
  if (capacity >= 8) platform::StoreU32LE(reinterpret_cast<uint8_t*>(out) + 4, number);
}

}  // namespace

platform::ReadResult ReadSystemMessageReply(const uint8_t* payload, size_t length, uint32_t textLength,
                                            uint32_t titleLength, SystemMessageReply* out) {
  platform::ByteReader in(payload, payload ? length : 0);
  SystemMessageReply reply;
  reply.boxType = in.U32LE();
  if (!in.ok()) return platform::ReadResult::Short();
  const uint32_t lengths[2] = {textLength, titleLength};
  for (int i = 0; i < 2; ++i) {
    if (lengths[i] > 0) reply.texts[i] = in.Take(lengths[i]);
    else reply.numbers[i] = in.U32LE();
  }
  // One check covers both parts, as nothing reaches the caller before it.
  if (!in.ok()) return platform::ReadResult::PastEnd();
  if (out) *out = reply;
  return platform::ReadResult::Valid();
}

void DeliverSystemMessage(const SystemMessageReply& reply, char* text, size_t textCapacity, char* title,
                          size_t titleCapacity, uint32_t* boxType) {
  if (boxType) *boxType = reply.boxType;
  char* outs[2] = {text, title};
  const size_t capacities[2] = {textCapacity, titleCapacity};
  for (int i = 0; i < 2; ++i) {
    if (!reply.texts[i].empty()) platform::CopyToField(outs[i], capacities[i], reply.texts[i], platform::kCutToFit);
    else NumberBehindEmptyText(outs[i], capacities[i], reply.numbers[i]);
  }
}
