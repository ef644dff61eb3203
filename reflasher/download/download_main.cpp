// Download: the updater's USB helper. It maps the request block that the
// updater hands it, loads the USB transfer library from its own folder, and
// serves the requests that arrive on its inherited socket until told to quit
// or until the updater goes away.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/folders.h"
#include "reflasher/helper_channel.h"

namespace {

struct UsbLibrary {
  int (*openDevice)() = nullptr;
  void (*closeDevice)() = nullptr;
  int (*getData)(unsigned char*, int) = nullptr;
  int (*sendData)(unsigned char*, int) = nullptr;
  int (*checkStatus)() = nullptr;
  int (*setTimeout)(int) = nullptr;

  bool Complete() const { return openDevice && closeDevice && getData && sendData && checkStatus && setTimeout; }
};

template <typename F>
void Resolve(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
}

// Only the library beside this program is loaded, never a search path's.
UsbLibrary LoadUsbLibrary() {
  UsbLibrary usb;
  const std::string path = platform::JoinPath(platform::ProgramFolder(), kUsbLibraryName);
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return usb;
  Resolve(library, "ZEBUSB_OpenDevice", usb.openDevice);
  Resolve(library, "ZEBUSB_CloseDevice", usb.closeDevice);
  Resolve(library, "ZEBUSB_GetData", usb.getData);
  Resolve(library, "ZEBUSB_SendData", usb.sendData);
  Resolve(library, "ZEBUSB_CheckStatus", usb.checkStatus);
  Resolve(library, "ZEBUSB_SetTimeout", usb.setTimeout);
  if (!usb.Complete()) usb = UsbLibrary{};
  return usb;
}

// The block comes as a descriptor with the updater's first message; the
// helper maps what it was handed and looks up no name.
uint8_t* MapBlock(int channel) {
  HelperMessageWithDescriptor in;
  ssize_t n;
  do {
    n = recvmsg(channel, &in.header, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  const cmsghdr* rights = n == static_cast<ssize_t>(kHelperMessageSize) ? CMSG_FIRSTHDR(&in.header) : nullptr;
  if (!rights || rights->cmsg_level != SOL_SOCKET || rights->cmsg_type != SCM_RIGHTS ||
      rights->cmsg_len != CMSG_LEN(sizeof(int))) {
    return nullptr;
  }
  int fd;
  memcpy(&fd, CMSG_DATA(rights), sizeof fd);
  if (GetWord(in.message, 0) != kHelperBlock) {
    close(fd);
    return nullptr;
  }
  struct stat info {};
  void* view = MAP_FAILED;
  if (fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) >= kHelperSharedMemorySize) {
    view = mmap(nullptr, kHelperSharedMemorySize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  close(fd);
  return view == MAP_FAILED ? nullptr : static_cast<uint8_t*>(view);
}

// The updater that made the channel is the parent: its end, however it
// comes (a crash, a kill, its bound), ends the helper at once, not after the
// transfer under way and the requests still queued. False when the updater
// ended before that took hold.
bool EndWithTheUpdater(int channel) {
  ucred updater{};
  socklen_t size = sizeof updater;
  if (getsockopt(channel, SOL_SOCKET, SO_PEERCRED, &updater, &size) != 0) return false;
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
  return getppid() == updater.pid;
}

uint32_t TransferLimitMs() {
  const char* text = getenv(kHelperTransferVariable);
  char* end = nullptr;
  const unsigned long value = text ? strtoul(text, &end, 10) : 0;
  if (!text || *end != '\0' || value == 0 || value > 30000) return HelperTransferMs(kHelperAnswerMs);
  return static_cast<uint32_t>(value);
}

bool Answer(int channel, uint32_t code, uint32_t sequence) {
  uint8_t message[kHelperMessageSize];
  PutWord(message, 0, code);
  PutWord(message, 4, sequence);
  return send(channel, message, sizeof message, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof message);
}

// Carries out one request; the result and data offset go into the block.
void Serve(uint8_t* block, const UsbLibrary& usb, uint32_t code, bool& open) {
  int32_t result = 0;
  const uint32_t length = GetWord(block, kHelperResultWord);
  uint32_t offset = kHelperDataOffset;
  // A panel reached as a USB disk needs no open: the first transfer opens it.
  const bool transfer = code == kHelperSend || code == kHelperReceive || code == kHelperStatus;
  if (transfer && !open && usb.openDevice) open = usb.openDevice() == 0;
  switch (code) {
    case kHelperOpenDevice:
      result = usb.openDevice ? usb.openDevice() : -1;
      open = open || result == 0;
      break;
    case kHelperCloseDevice:
      if (usb.closeDevice && open) usb.closeDevice();
      open = false;
      break;
    case kHelperSend:
      if (usb.sendData && open && length <= kHelperDataMax) {
        result = usb.sendData(block + kHelperDataOffset, static_cast<int>(length));
      }
      break;
    case kHelperReceive:
      if (usb.getData && open && length <= kHelperDataMax) {
        result = usb.getData(block + kHelperDataOffset, static_cast<int>(length));
        if (result > static_cast<int32_t>(length)) result = static_cast<int32_t>(length);
      }
      break;
    case kHelperStatus:
      result = usb.checkStatus && open ? usb.checkStatus() : 0;
      break;
    default:
      result = 0;
  }
  PutWord(block, kHelperResultWord, static_cast<uint32_t>(result));
  PutWord(block, kHelperOffsetWord, offset);
  // The done flag last: the updater reads the answer only once it is set.
  __atomic_store_n(reinterpret_cast<uint32_t*>(block + kHelperDoneWord), 1u, __ATOMIC_RELEASE);
}

}  // namespace

int main() {
  struct stat channelInfo {};
  if (fstat(kHelperChannelFd, &channelInfo) != 0 || !S_ISSOCK(channelInfo.st_mode)) return 2;
  if (!EndWithTheUpdater(kHelperChannelFd)) return 5;
  uint8_t* block = MapBlock(kHelperChannelFd);
  if (!block) return 3;
  const UsbLibrary usb = LoadUsbLibrary();
  // The library would wait 30 s for a transfer, but an answer after the
  // updater gave up is lost or finds the helper still busy.
  if (usb.setTimeout) usb.setTimeout(static_cast<int>(TransferLimitMs()));
  PutWord(block, kHelperDoneWord, static_cast<uint32_t>(getpid()));
  if (!Answer(kHelperChannelFd, kHelperReady, 0)) return 4;

  bool open = false;
  for (;;) {
    uint8_t message[kHelperMessageSize];
    const ssize_t n = recv(kHelperChannelFd, message, sizeof message, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the updater went away
    if (n != static_cast<ssize_t>(kHelperMessageSize)) continue;
    const uint32_t code = GetWord(message, 0);
    if (code == kHelperQuit) break;
    Serve(block, usb, code, open);
    if (!Answer(kHelperChannelFd, code, GetWord(message, 4))) break;
  }
  if (open && usb.closeDevice) usb.closeDevice();
  munmap(block, kHelperSharedMemorySize);
  return 0;
}
