// The driver's readers of the panel's tables, answered from the input by a
// peer on the other end of a socket pair (see scripted_peer_fuzz_util.h):
// the curve records (request 31) asked for two elements, the alarm history
// and states (34, 35) with every status, and the password table as texts
// (56) or, when that gives nothing, as numbers (40) on a B-series panel and
// on another. Records may claim any length, counts any size.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vistell/core/debug.h"
#include "vistell/core/globals.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/globals.h"
#include "vistell/link/testing/scripted_peer_fuzz_util.h"
#include "vistell/link/virtual_comm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (ApplyTraceEnvironment(), true);  // no trace lines unless asked for
  (void)quiet;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  g_ModelId = size > 0 && (data[0] & 1) ? 0xB2801001 : 0xAE801001;
  fuzzpeer::Peer peer(fds[1], fuzzpeer::TakeScript(data, size, 16));
  {
    VirtualComm comm;
    comm.Client().Attach(fds[0]);
    for (uint16_t element : {7, 9}) {
      ReplyBuffer curve;
      const int n = comm.ReadCurve(1, element, curve.Out());
      if (n < 0 || (n > 0 && !curve)) __builtin_trap();
      if (n > 0) std::memset(curve.get(), 0, static_cast<size_t>(n));  // all of it is the caller's
    }
    for (uint32_t command : {kCmdAlarmHistory, kCmdAlarmStates}) {
      uint32_t count = 5;
      ReplyBuffer rows;
      const int n = comm.ReadAlarms(command, 1, &count, rows.Out());
      if (n > 0 && !rows) __builtin_trap();
      if (n > 0) std::memset(rows.get(), 0, static_cast<size_t>(n));
    }
    for (int panel = 0; panel < 2; ++panel) {
      char table[kPasswordTableSize + 1];
      std::memset(table, 0x5A, sizeof table);
      comm.ReadPasswordTable(table);
      if (table[kPasswordTableSize] != 0x5A) __builtin_trap();  // never past the 72 bytes
      g_ModelId = g_ModelId == 0xB2801001 ? 0xAE801001 : 0xB2801001;
    }
    comm.Client().CloseSocket();
  }
  ResetLinkGlobals();
  return 0;
}
