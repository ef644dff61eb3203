// The panel's system message answer, read once for the driver and its test
// double: a 32-bit box type, then the text and the title. A part the answer's
// header gives a length for is that many bytes of text; a part of length 0 is
// a 32-bit number instead, which the caller receives behind an empty text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/read_result.h"

struct SystemMessageReply {
  uint32_t boxType = 0;
  std::string_view texts[2];  // text, title
  uint32_t numbers[2] = {};   // in place of a text of length 0
};

// Checks the whole layout before it fills out: a reply shorter than its box
// type is short, one whose parts reach past its end is past the end.
platform::ReadResult ReadSystemMessageReply(const uint8_t* payload, size_t length, uint32_t textLength,
                                            uint32_t titleLength, SystemMessageReply* out);

// Hands a read reply to the caller's buffers (capacities include the
// terminator; a text is cut to fit). A number goes to bytes 4-7 behind four
// zero bytes when the buffer has room for it. Null outputs are left alone.
void DeliverSystemMessage(const SystemMessageReply& reply, char* text, size_t textCapacity, char* title,
                          size_t titleCapacity, uint32_t* boxType);
