// What the updater and its USB helper program "Download" share: the request
// block, the request codes, and the socket pair message that carries each.
// The helper inherits its end as kHelperChannelFd. The block is memory
// without a name, its descriptor sent with the first message, so no other
// program can take or block it.
#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

constexpr size_t kHelperSharedMemorySize = 0x20000;
// How long the helper may keep one transfer of the USB library waiting, in
// milliseconds: the updater gives each request a limit and the helper must
// answer inside it, or a late answer would come after the updater gave up.
constexpr char kHelperTransferVariable[] = "DOWNLOAD_TRANSFER_MS";
constexpr uint32_t kHelperAnswerMs = 6000;
// The transfer time-out for a request limit: the limit less a margin for the
// helper's own answer (half the limit, at most two seconds).
constexpr uint32_t HelperTransferMs(uint32_t answerMs) {
  const uint32_t margin = answerMs / 2 < 2000 ? answerMs / 2 : 2000;
  return answerMs - margin > 0 ? answerMs - margin : 1;
}
constexpr uint32_t kHelperDataOffset = 12;
constexpr uint32_t kHelperDataMax = 0x1FFF4;
constexpr int kHelperChannelFd = 3;
constexpr char kHelperProgramName[] = "Download";
constexpr char kUsbLibraryName[] = "libzebusb.so";

// Request codes (the window messages of the helper's contract).
constexpr uint32_t kHelperOpenDevice = 1025;
constexpr uint32_t kHelperCloseDevice = 1026;
constexpr uint32_t kHelperSend = 1027;
constexpr uint32_t kHelperReceive = 1028;
constexpr uint32_t kHelperStatus = 1029;
constexpr uint32_t kHelperQuit = 16;
// The updater's first message: the block's descriptor rides along with it.
constexpr uint32_t kHelperBlock = 17;
// The helper's first message: it has mapped the block and written its handle.
constexpr uint32_t kHelperReady = 0;

// Word offsets of the request block.
constexpr size_t kHelperDoneWord = 0;    // the helper's handle at start-up, then the done flag
constexpr size_t kHelperResultWord = 4;  // request: length; answer: result
constexpr size_t kHelperOffsetWord = 8;  // offset of the data from the block's start

// One request or answer on the socket pair: code and sequence, little-endian.
// An answer repeats its request's sequence, so a late answer is never taken
// for the answer to a later request.
constexpr size_t kHelperMessageSize = 8;

inline void PutWord(uint8_t* block, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
inline uint32_t GetWord(const uint8_t* block, size_t at) {
  return static_cast<uint32_t>(block[at]) | static_cast<uint32_t>(block[at + 1]) << 8 |
         static_cast<uint32_t>(block[at + 2]) << 16 | static_cast<uint32_t>(block[at + 3]) << 24;
}

// One message on the socket pair with room for one descriptor beside it (the
// kHelperBlock message), ready for sendmsg or recvmsg.
struct HelperMessageWithDescriptor {
  uint8_t message[kHelperMessageSize] = {};
  iovec data{message, sizeof message};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr header{};

  HelperMessageWithDescriptor() {
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
  }
  HelperMessageWithDescriptor(const HelperMessageWithDescriptor&) = delete;
  HelperMessageWithDescriptor& operator=(const HelperMessageWithDescriptor&) = delete;
};
