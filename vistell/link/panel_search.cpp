/*
 * Finds panels on the network by sending a UDP probe from each local IPv4 address and collecting
 * the answers until the time is up or the caller's stop flag is set. SearchPanels runs the loop:
 * it binds one socket per address, has SendProbes repeat the probe at intervals, and hands each
 * datagram to ParsePanelReply. An answer that parses whole joins the caller's list, once for each
 * pair of local and panel address.
 */
#include "vistell/link/panel_search.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/byte_io.h"
#include "platform/fixed_field.h"
#include "platform/timeout.h"
#include "vistell/core/debug.h"
#include "vistell/link/udp_socket.h"

const uint8_t SearchPanelsProbe[kSearchProbeSize] = {0x51, 0x4D, 0x58, 0x4E, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

// A length-prefixed text into a field of 128 (cut to 127); out null skips.
bool ReadText(platform::ByteReader& in, char* out, size_t capacity) {
  // The reader moves on by the full length even when the copy is cut, so the next text starts in
  // the right place: of 200 bytes a field of 128 keeps 127, yet all 200 are consumed.
  uint8_t length = in.U8();
  std::string_view bytes = in.Take(length);
  if (!in.ok()) return false;
  if (out) {
    // A non-null out needs a capacity of at least 1, since 0 - 1 would wrap to a huge size. The
    // calls that pass 0 pass a null out too.
    size_t n = std::min<size_t>(bytes.size(), capacity - 1);
    std::memcpy(out, bytes.data(), n);
    out[n] = '\0';
  }
  return true;
}

// A panel reached through two local addresses counts as two records, because both addresses must
// match.
bool SameAddresses(const PanelSearchRecord& a, const PanelSearchRecord& b) {
  return std::strncmp(a.localAddress, b.localAddress, sizeof(a.localAddress)) == 0 &&
         std::strncmp(a.panelAddress, b.panelAddress, sizeof(a.panelAddress)) == 0;
}

// Keeps the address it was asked to bind, as a fallback when the socket cannot tell its own.
struct SearchSocket {
  CUdpSocket socket;
  std::string address;
};

void SendProbes(std::vector<std::unique_ptr<SearchSocket>>& sockets, const SearchOptions& options, bool first) {
  for (auto& s : sockets) {
    bool failed = false;
    if (options.probeTargets.empty()) {
      failed = s->socket.SendTo(SearchPanelsProbe, kSearchProbeSize, options.panelPort, nullptr) < 0;
    } else {
      // A failed target does not stop the others, and the failures of one socket give a single
      // message.
      for (const std::string& target : options.probeTargets)
        failed |= s->socket.SendTo(SearchPanelsProbe, kSearchProbeSize, options.panelPort, target.c_str()) < 0;
    }
    if (!failed) continue;
    // Only the first round writes to the console, so a lasting failure is not printed again with
    // each repeat.
    if (first && options.consoleTexts) std::printf("Can't send ...\n");
    else if (g_DebugLevel & kDebugNetwork) DebugPrint("Can't send ...\n");
  }
}

}  // namespace

// Skips the first kSearchProbeSize bytes unread, then expects model, name, one unused text, a
// count with that many unused texts, and three little-endian 16-bit ports. The least that can
// follow the header is thus 10 bytes: three empty texts, a count of 0 and the ports. Bytes after
// the ports are ignored. The record must not be null, even for an answer that fails.
platform::ReadResult ParsePanelReply(const uint8_t* data, size_t length, PanelSearchRecord* record) {
  if (!data || length < kSearchProbeSize) return platform::ReadResult::Short();
  if (length > kPanelReplyMax) return platform::ReadResult::Refused();
  platform::ByteReader in(data + kSearchProbeSize, length - kSearchProbeSize);
  // Read into a copy: a record the caller holds changes only for a whole answer.
  PanelSearchRecord read = *record;
  bool texts = ReadText(in, read.model, sizeof(read.model)) && ReadText(in, read.name, sizeof(read.name)) &&
               ReadText(in, nullptr, 0);
  const uint8_t count = in.U8();
  for (unsigned i = 0; i < count && texts; ++i) texts = ReadText(in, nullptr, 0);
  if (!texts) return platform::ReadResult::PastEnd();
  read.servicePortA = in.U16LE();
  read.remotePort = in.U16LE();
  read.servicePortB = in.U16LE();
  if (!in.ok()) return platform::ReadResult::Short();
  *record = read;
  return platform::ReadResult::Valid();
}

std::vector<std::string> LocalIpv4Addresses(bool withLoopback) {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // getifaddrs also lists interfaces without an address, whose ifa_addr is null.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
    if ((a->ifa_flags & IFF_LOOPBACK) && !withLoopback) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) && std::find(out.begin(), out.end(), text) == out.end())
      out.emplace_back(text);
  }
  ::freeifaddrs(list);
  return out;
}

// Blocks for the whole search and adds to the list without clearing it: records already there
// count as known and towards kMaxSearchRecords.
void SearchPanels(uint32_t timeoutMs, PanelSearchList& list, const SearchOptions& options) {
  std::vector<std::string> addresses = options.localAddresses;
  // A machine without a network still finds the panels on itself, as the
  // host's own name resolves to the loopback address there.
  if (addresses.empty()) addresses = LocalIpv4Addresses();
  if (addresses.empty()) addresses = LocalIpv4Addresses(true);
  std::vector<std::unique_ptr<SearchSocket>> sockets;
  for (const std::string& address : addresses) {
    auto s = std::make_unique<SearchSocket>();
    s->address = address;
    bool bound = s->socket.Bind(options.localPort, address.c_str()) == 1;
    if (options.consoleTexts) std::printf(bound ? "Connect ... %s\n" : "Can't open ... %s\n", address.c_str());
    // An address that cannot be bound is still tried: the send may work.
    sockets.push_back(std::move(s));
  }
  if (sockets.empty()) return;

  SendProbes(sockets, options, true);
  const uint32_t start = SocketClockMs();
  uint32_t lastSend = start;
  uint8_t buffer[kPanelReplyMax];
  std::vector<pollfd> fds(sockets.size());
  for (;;) {
    uint32_t now = SocketClockMs();
    // Unsigned differences stay right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (now - start > timeoutMs) break;
    if (options.stop && options.stop->load()) break;
    if (now - lastSend > kSearchRepeatMs) {
      SendProbes(sockets, options, false);
      lastSend = now;
    }
    // Wait for an answer rather than spin: until the next probe, the end of
    // the search or a short step for the stop flag, whichever comes first.
    uint32_t untilEnd = timeoutMs - (now - start) + 1;
    // The checks above fire only past their limit, so each wait runs 1 ms beyond it. With 980 of
    // 1000 ms gone, untilEnd is 21 and the next check sees 1001; without the extra 1 the loop
    // could spin at exactly 1000. Neither subtraction can go below zero, as both use the now that
    // was just checked.
    uint32_t untilSend = kSearchRepeatMs - (now - lastSend) + 1;
    int wait = static_cast<int>(std::min({untilEnd, untilSend, uint32_t{50}}));
    for (size_t i = 0; i < sockets.size(); ++i) fds[i] = {sockets[i]->socket.Handle(), POLLIN, 0};
    int ready = 0;
    platform::WaitAtMost(static_cast<uint32_t>(wait), [&](uint32_t realMs) {
      ready = ::poll(fds.data(), fds.size(), static_cast<int>(realMs));
      // An error from poll ends the wait as well, and the check below then starts the next round.
      return ready != 0;
    });
    if (ready <= 0) continue;
    for (size_t i = 0; i < sockets.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      auto record = std::make_unique<PanelSearchRecord>();
      std::memset(record.get(), 0, sizeof(PanelSearchRecord));
      // Takes one datagram per socket and round; more of them make the next poll return at once.
      // The addresses are filled in before parsing, which works on a copy of the record and so
      // keeps them.
      int n = sockets[i]->socket.RecvFrom(buffer, sizeof(buffer), 0, nullptr, record->panelAddress,
                                          sizeof(record->panelAddress));
      if (n < 0) continue;
      if (!sockets[i]->socket.GetLocalAddress(nullptr, record->localAddress, sizeof(record->localAddress)))
        platform::CopyToField(record->localAddress, sockets[i]->address, platform::kCutToFit);
      if (!ParsePanelReply(buffer, static_cast<size_t>(n), record.get())) {
        if (g_DebugLevel & kDebugNetwork) DebugPrint("Search: unusable answer from %s\n", record->panelAddress);
        continue;
      }
      // Repeated probes bring repeated answers from the same panel; the first record stays and
      // later ones are dropped, even if their texts differ.
      bool known = std::any_of(list.begin(), list.end(), [&](const auto& r) { return SameAddresses(*r, *record); });
      if (!known && list.size() < kMaxSearchRecords) list.push_back(std::move(record));
    }
  }
}
