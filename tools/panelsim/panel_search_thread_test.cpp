// The panel search against panelsim's search answer, on loopback addresses.
#include <gtest/gtest.h>
#include <net/if.h>

#include <cstring>

#include "tools/panelsim/search_responder.h"
#include "vistell/link/panel_search.h"

namespace {

using panelsim::SearchIdentity;

// True inside a network namespace of our own: no interface but loopback.
bool PrivateNamespace() {
  // if_nameindex returns an array that ends with an entry of index 0 and has to be freed by its
  // own call. If it fails, the answer is false, so the broadcast test is skipped rather than let
  // loose on an unknown network.
  struct if_nameindex* names = ::if_nameindex();
  if (!names) return false;
  int others = 0;
  for (struct if_nameindex* n = names; n->if_index != 0; ++n) others += std::strcmp(n->if_name, "lo") != 0;
  ::if_freenameindex(names);
  return others == 0;
}

// Only the name and the remote port vary between panels. The model and the two service ports are
// fixed here, and the expectations below repeat them as literals.
SearchIdentity Identity(const char* name, uint16_t remote) {
  SearchIdentity id;
  id.name = name;
  id.model = "PT-070";
  id.remotePort = remote;
  id.servicePortA = 12346;
  id.servicePortB = 0;
  return id;
}

// Builds one good answer, then makes broken and odd ones from its first 13 bytes, the head that
// comes before the model's length byte. The record is zeroed before most parses, so a field left
// over from the previous answer cannot pass for a parsed one.
TEST(PanelReply, FieldsLandAtTheirOffsetsAndBadAnswersAreRefused) {
  SearchIdentity id = Identity("Line 3", 0);
  id.model = "0123456789";
  std::vector<uint8_t> reply = panelsim::BuildPanelReply(id);
  // The model's length byte is at 13 and its ten characters at 14 to 23, which puts the name's
  // length byte at 24.
  EXPECT_EQ(reply[24], 6);  // the name's length byte follows a 10-byte model
  PanelSearchRecord r;
  std::memset(&r, 0, sizeof(r));
  ASSERT_TRUE(ParsePanelReply(reply.data(), reply.size(), &r));
  // Reading through raw offsets pins the record's layout: moving a field fails here even where the
  // code using its name still compiles.
  const auto* raw = reinterpret_cast<const char*>(&r);
  EXPECT_STREQ(raw + 174, "0123456789");
  EXPECT_STREQ(raw + 46, "Line 3");
  EXPECT_EQ(r.servicePortA, 12346);
  EXPECT_EQ(r.remotePort, 0);  // the dialog offers 12348 then
  EXPECT_EQ(r.servicePortB, 0);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  // The three ports end the answer, two bytes each, so one byte less leaves half a port.
  std::vector<uint8_t> cut = reply;
  cut.pop_back();
  std::vector<uint8_t> listy(reply.begin(), reply.begin() + 13);
  // Three empty texts, a list of two texts ("x" and an empty one), then the ports 1, 2 and 3, low
  // byte first. They are read correctly only if the list is stepped over by its exact size.
  for (uint8_t b : std::vector<uint8_t>{0, 0, 0, 2, 1, 'x', 0, 1, 0, 2, 0, 3, 0}) listy.push_back(b);
  std::vector<uint8_t> pointsOut(reply.begin(), reply.begin() + 13);
  // The length byte claims 250 characters while the whole answer has 60 bytes.
  pointsOut.push_back(250);
  pointsOut.resize(60, 'A');
  std::vector<uint8_t> longModel(reply.begin(), reply.begin() + 13);
  longModel.push_back(150);
  longModel.resize(longModel.size() + 150, 'M');
  // Nine zero bytes complete the answer: two empty texts, an empty list and three ports. With 13 +
  // 1 + 150 + 9 = 173 bytes it stays under the size limit, so only the model's length is unusual.
  for (int i = 0; i < 9; ++i) longModel.push_back(0);
  Case cases[] = {
      {"last port cut", cut, false},
      {"list of texts skipped", listy, true},
      {"length past the end", pointsOut, false},
      {"over 200 bytes", std::vector<uint8_t>(201, 0), false},
      {"shorter than the head", std::vector<uint8_t>(12, 0), false},
      {"model longer than its field", longModel, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(&r, 0, sizeof(r));
    EXPECT_EQ(ParsePanelReply(c.bytes.data(), c.bytes.size(), &r).ok(), c.ok);
  }
  std::memset(&r, 0, sizeof(r));
  ASSERT_TRUE(ParsePanelReply(listy.data(), listy.size(), &r));
  EXPECT_EQ(r.servicePortA, 1);
  EXPECT_EQ(r.remotePort, 2);
  EXPECT_EQ(r.servicePortB, 3);
  ASSERT_TRUE(ParsePanelReply(longModel.data(), longModel.size(), &r));
  // The 150 characters are cut to 127, and the text still ends with its terminator.
  EXPECT_EQ(std::strlen(r.model), 127u);
}

// Two panels on two loopback addresses, probed by name (loopback carries no
// broadcast), on ports of our own so it runs anywhere.
TEST(PanelSearch, FindsTwoPanelsOnceEachAcrossRepeatedProbes) {
  panelsim::SearchResponder a, b;
  ASSERT_TRUE(a.Start("127.0.0.2", 0, Identity("left", 5001)));
  // The first panel takes a free port and the second reuses that number on its own address,
  // because the options hold a single panel port for both.
  ASSERT_TRUE(b.Start("127.0.0.3", a.Port(), Identity("right", 5002)));
  SearchOptions options;
  options.localAddresses = {"127.0.0.1"};
  options.probeTargets = {"127.0.0.2", "127.0.0.3"};
  options.localPort = 0;
  options.panelPort = a.Port();
  options.consoleTexts = false;
  PanelSearchList list;
  // The extra 400 ms leave time for the repeated probe to go out and be answered.
  SearchPanels(kSearchRepeatMs + 400, list, options);
  EXPECT_GE(a.Answered(), 2);  // probed twice, listed once
  ASSERT_EQ(list.size(), 2u);
  // Answers may arrive in either order, so the list is sorted before it is checked by index.
  std::sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return std::strcmp(x->name, y->name) < 0; });
  EXPECT_STREQ(list[0]->name, "left");
  EXPECT_STREQ(list[0]->panelAddress, "127.0.0.2");
  EXPECT_STREQ(list[0]->localAddress, "127.0.0.1");
  EXPECT_EQ(list[0]->remotePort, 5001);
  EXPECT_STREQ(list[1]->model, "PT-070");
  EXPECT_STREQ(list[1]->panelAddress, "127.0.0.3");
  EXPECT_EQ(list[1]->remotePort, 5002);

  // Records already listed count as known.
  SearchPanels(300, list, options);
  EXPECT_EQ(list.size(), 2u);
}

// The search as the dialog and the updater run it: a real broadcast on the
// search ports, which only a private network namespace may see. Both panels
// hear it on the shared port and answer from their own addresses.
TEST(PanelSearch, BroadcastInAPrivateNamespaceFindsEachPanelOnce) {
  if (!PrivateNamespace()) GTEST_SKIP() << "broadcasts only inside a private network namespace (scripts/netns-run)";
  EXPECT_TRUE(LocalIpv4Addresses().empty());
  // Loopback is left out of the addresses unless asked for, which is why the options below name it
  // explicitly.
  EXPECT_EQ(LocalIpv4Addresses(true), std::vector<std::string>{"127.0.0.1"});
  panelsim::SearchResponder a, b;
  ASSERT_TRUE(a.Start("0.0.0.0", kSearchPanelPort, Identity("left", 12348), "127.0.0.2"));
  ASSERT_TRUE(b.Start("0.0.0.0", kSearchPanelPort, Identity("right", 0), "127.0.0.3"));
  SearchOptions options;
  options.localAddresses = {"127.0.0.1"};
  options.consoleTexts = false;
  PanelSearchList list;
  SearchPanels(kSearchRepeatMs + 400, list, options);
  EXPECT_GE(a.Answered(), 2);
  EXPECT_GE(b.Answered(), 2);
  ASSERT_EQ(list.size(), 2u);
  std::vector<std::string> found;
  for (const auto& r : list) {
    EXPECT_STREQ(r->localAddress, "127.0.0.1");
    found.push_back(std::string(r->panelAddress) + " " + r->name);
  }
  // Pairing address and name in one text shows that each answer was listed under its own sender,
  // whichever came first.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"127.0.0.2 left", "127.0.0.3 right"}));
}

TEST(PanelSearch, StopEndsTheSearchEarly) {
  // The flag is already set when the search starts, so a 60 second search has to return within 5.
  // The options keep only a pointer to it, so it must outlive the call.
  std::atomic<bool> stop{true};
  SearchOptions options;
  options.localAddresses = {"127.0.0.1"};
  options.probeTargets = {"127.0.0.1"};
  options.localPort = 0;
  options.panelPort = 9;
  options.consoleTexts = false;
  options.stop = &stop;
  PanelSearchList list;
  auto start = std::chrono::steady_clock::now();
  SearchPanels(60000, list, options);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
