// A stand-in for the USB transfer library: the ZEBUSB exports, with
// the transfers carried over a local sequenced-packet socket (named by
// ZEBUSB_DOUBLE_SOCKET) to a fake panel. One packet is one USB transfer.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "zebusb/zebusb.h"

namespace {
int g_socket = -1;
// The library's own transfer time-out, 30 s until the caller asks for less.
std::atomic<int> g_timeoutMs{ZEBUSB_DEFAULT_TIMEOUT_MS};
}  // namespace

extern "C" {

int ZEBUSB_OpenDevice() {
  if (g_socket >= 0) return 0x20000000;
  const char* path = getenv("ZEBUSB_DOUBLE_SOCKET");
  if (!path) return 0x2000000A;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    return 0x2000000A;
  }
  g_socket = fd;
  return 0;
}

void ZEBUSB_CloseDevice() {
  if (g_socket >= 0) close(g_socket);
  g_socket = -1;
}

int ZEBUSB_GetData(unsigned char* buffer, int length) {
  if (g_socket < 0 || length <= 0) return 0;
  pollfd in{g_socket, POLLIN, 0};
  if (poll(&in, 1, g_timeoutMs.load()) <= 0) return 0;
  const ssize_t n = recv(g_socket, buffer, static_cast<size_t>(length), 0);
  return n > 0 ? static_cast<int>(n) : 0;
}

int ZEBUSB_SendData(unsigned char* buffer, int length) {
  if (g_socket < 0 || length <= 0) return 0;
  return send(g_socket, buffer, static_cast<size_t>(length), MSG_NOSIGNAL) == length ? length : 0;
}

int ZEBUSB_SetTimeout(int milliseconds) {
  if (milliseconds <= 0 || milliseconds > ZEBUSB_DEFAULT_TIMEOUT_MS) milliseconds = ZEBUSB_DEFAULT_TIMEOUT_MS;
  g_timeoutMs = milliseconds;
  return milliseconds;
}

int ZEBUSB_CheckStatus() { return 1; }
bool ZEBUSB_GetFileInInd() { return true; }
bool ZEBUSB_ReqPermit() { return true; }
bool ZEBUSB_SendFileInEnd() { return true; }
bool ZEBUSB_SendFileOutEnd() { return true; }
int ZEBUSB_EchoTest(unsigned char*) { return 0; }
int ZEBUSB_GetFileInInfo(unsigned char*) { return 0; }
int ZEBUSB_QueryMaxDataSize() { return 0; }
int ZEBUSB_GetDebugMsg(unsigned char*, int) { return 0; }
int ZEBUSB_GetFileData(unsigned char*, int) { return 0; }
int ZEBUSB_SendFileData(unsigned char*, int) { return 0; }
int ZEBUSB_SendFileInfo(unsigned char*, int) { return 0; }
}
