// The driver's requests whose answers the panel shapes, each answered from
// the input by a peer on a socket pair (scripted_peer_fuzz_util.h): answers
// echo the request or name another, carry any status and arguments, and may
// promise more payload than follows.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "vistell/core/debug.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/testing/scripted_peer_fuzz_util.h"
#include "vistell/link/virtual_comm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (ApplyTraceEnvironment(), true);  // no trace lines unless asked for
  (void)quiet;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  fuzzpeer::Peer peer(fds[1], fuzzpeer::TakeScript(data, size, 24));
  {
    VirtualComm comm;
    comm.Client().Attach(fds[0]);
    char text[256], title[128];
    uint32_t type = 0;
    comm.ReadSystemMessage(text, sizeof(text), title, sizeof(title), &type);
    // The smallest buffers a caller may pass: the texts still end in them.
    comm.ReadSystemMessage(text, 1, title, 7, &type);
    ReplyBuffer reply;
    comm.ReadElementVisibility(reply.Out());
    reply.Reset(nullptr);
    comm.ReadImage(-5, 0, 799, 479, reply.Out());
    reply.Reset(nullptr);
    comm.ReadElementImage(3, 7, 10, 20, 30, 40, reply.Out());
    reply.Reset(nullptr);
    comm.ReadHistoryCurveEnable(3, 7, reply.Out());
    reply.Reset(nullptr);
    comm.ReadHistoryCurveLimits(3, 7, reply.Out());
    reply.Reset(nullptr);
    comm.ReadLoginBlockA(reply.Out());
    reply.Reset(nullptr);
    uint32_t info = 0, firmware = 0, word = 0;
    comm.ReadPanelInfo(&info, &firmware);
    comm.Control(1, &word);
    comm.Control(2, &word);
    const uint8_t record[kLoginWindowPositionSize] = {1, 2, 3};
    comm.SendWindowPosition(record);
    comm.SendLoginWindowPosition(record);
    comm.Client().CloseSocket();
  }
  return 0;
}
