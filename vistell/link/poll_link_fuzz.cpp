// The whole poll over a connection whose panel end answers from the input (see
// scripted_peer_fuzz_util.h): the screen data with its screen records and the
// values of registered items of every size code, the login items and the remote
// lock, three polls in a row, each followed by the question whether the mirror
// is live. Answers may be stale, misnamed, cut short or end the connection.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "platform/timeout.h"
#include "vistell/core/debug.h"
#include "vistell/core/globals.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/globals.h"
#include "vistell/link/testing/poll_items_fuzz_util.h"
#include "vistell/link/testing/scripted_peer_fuzz_util.h"
#include "vistell/link/virtual_comm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (ApplyTraceEnvironment(), true);  // no trace lines unless asked for
  (void)quiet;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  // The first byte picks the series: on CE the login items open the login.
  g_ModelId = size > 0 && (data[0] & 1) ? 0xCE000010 : 0xAE801001;
  fuzzpeer::Peer peer(fds[1], fuzzpeer::TakeScript(data, size, 12));
  {
    VirtualComm comm;
    RegisterEveryKindOfItem(comm);
    comm.Client().Attach(fds[0]);
    for (int poll = 0; poll < 3; ++poll) {
      comm.Poll();
      // What the session asks on its timer, from the answers just taken.
      (void)g_SessionLink.Overlay(platform::TimeoutTickCount(), g_SessionLink.NewestPoll());
      ReplyBuffer records;
      const int n = comm.GetScreenRecords(records.Out());
      if (n < 0 || (n > 0 && !records)) __builtin_trap();
    }
    comm.Client().CloseSocket();
  }
  ResetLinkGlobals();
  return 0;
}
