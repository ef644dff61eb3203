// The login-item list of the panel (reply of request 84): the panel's login,
// level-list and keyboard windows, each with its texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/read_result.h"

struct LoginItem {
  uint8_t type = 0;  // 0 level list, 1 account rows, 2 keyboard
  uint32_t id = 0;
  int32_t x = 0;
  int32_t y = 0;
  std::vector<std::string> texts;
};

// Options of the login windows; the poll uses none.
constexpr unsigned kRecordListLevelEight = 0x1;  // type 1: level text "8" (security login on)
constexpr unsigned kRecordListInputTitle = 0x2;  // type 2: title "INPUT" unless it starts with a letter

// Appends one LoginItem per record of type 0, 1 or 2; taken() is the list's
// size. Stops at the first record that does not fit in the payload (past the
// end; the records before it stay), or reads nothing from a payload without
// its count (short).
platform::ReadResult ParseRecordList(const uint8_t* payload, size_t length, std::vector<LoginItem>& list, unsigned options);

// The CE account table (reply of request 83): one byte, the inflated size
// (32-bit), then zlib data. Inflates into buffer when the stated size fits
// in capacity, never past the stated size; returns the bytes produced, or 0
// when the reply is short, states more than the buffer holds, or does not
// inflate within its stated size.
int InflateAccountTable(const uint8_t* payload, size_t length, uint8_t* buffer, size_t capacity);
