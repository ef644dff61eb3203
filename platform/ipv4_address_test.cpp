// The one reading of a typed address and where a connection may go.
#include "platform/ipv4_address.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(Ipv4Address, ReadsFourDecimalNumbersAndNothingElse) {
  const struct {
    const char* text;
    int64_t value;  // -1: not an address
  } cases[] = {
      {"127.0.0.1", 0x7F000001},
      {"0.0.0.0", 0},
      {"255.255.255.255", 0xFFFFFFFF},
      {"127.0.0.010", 0x7F00000A},  // a leading zero is decimal, not octal
      {"010.001.000.099", 0x0A010063},
      {"127.0.0.08", 0x7F000008},  // no octal digit rule either
      {"127.0.0.256", -1},
      {"127.0.0.999", -1},
      {"127.0.0.0010", -1},  // four digits
      {"127.0.0", -1},
      {"127.0.0.1.2", -1},
      {"127..0.1", -1},
      {".127.0.0.1", -1},
      {"127.0.0.", -1},
      {"127.0.0.1.", -1},
      {"", -1},
      {"...", -1},
      {" 127.0.0.1", -1},
      {"127.0.0.1 ", -1},
      {"127. 0.0.1", -1},
      {"+127.0.0.1", -1},
      {"127.0.0.-1", -1},
      {"127.0.0.+1", -1},
      {"0x7f.0.0.1", -1},
      {"2130706433", -1},
      {"127.1", -1},
      {"localhost", -1},
      {"1.2.3.4x", -1},
  };
  for (const auto& c : cases) {
    const std::optional<uint32_t> read = platform::ReadDottedAddress(c.text);
    if (c.value < 0) {
      EXPECT_FALSE(read) << '"' << c.text << '"';
    } else {
      ASSERT_TRUE(read) << '"' << c.text << '"';
      EXPECT_EQ(*read, static_cast<uint32_t>(c.value)) << c.text;
    }
  }
  // A text with a zero byte inside is not the address before it.
  EXPECT_FALSE(platform::ReadDottedAddress(std::string_view("127.0.0.1\0x", 11)));
}

TEST(Ipv4Address, WritesTheAddressBackAsItReads) {
  EXPECT_EQ(platform::DottedAddressText(0x7F00000A), "127.0.0.10");
  EXPECT_EQ(platform::DottedAddressText(0), "0.0.0.0");
  EXPECT_EQ(platform::DottedAddressText(0xFFFFFFFF), "255.255.255.255");
  EXPECT_EQ(platform::ConnectionText("127.0.0.010"), "127.0.0.10");
  EXPECT_EQ(platform::ConnectionText("000.000.000.000"), "0.0.0.0");
  // Texts that are no dotted address stay, for the connection to look up.
  for (const char* other : {"panel-1.example", "127.0.0.256", " 127.0.0.1", ""})
    EXPECT_EQ(platform::ConnectionText(other), other);
}

TEST(Ipv4Address, OnlyNamesReachALookup) {
  for (const char* name : {"localhost", "localhost.", "panel-1", "hmi.plant4.example", "a", "1st.floor.example"})
    EXPECT_TRUE(platform::IsHostName(name)) << name;
  // All the system's lookup reads as a number, and all no name can be.
  for (const char* other : {"127.0.0.010", "127.0.0.256", "127.1", "2130706433", "0x7f000001", "0x7f.0.0.1",
                            "1.2.3.4x", "1panel", "", ".", "..", "a..b", ".a", "-", "a b", " localhost",
                            "localhost ", "+a", "pa_nel", "panel:80", "a.b.c.", "a.b.c.."})
    EXPECT_EQ(platform::IsHostName(other), std::string(other) == "a.b.c.") << '"' << other << '"';
}

// Only the rule is asked: nothing here connects anywhere. Panels sit on
// private networks, so addresses of those ranges must stay destinations.
TEST(Ipv4Address, NoPanelHasThisNetworkAMulticastGroupOrAReservedAddress) {
  const struct {
    const char* address;
    bool destination;
  } cases[] = {
      {"0.0.0.0", false},        {"0.1.2.3", false},         {"0.255.255.255", false},
      {"1.0.0.0", true},         {"10.0.0.1", true},         {"127.0.0.1", true},
      {"127.0.0.10", true},      {"169.254.1.1", true},      {"192.168.1.255", true},
      {"223.255.255.255", true}, {"224.0.0.0", false},       {"224.0.0.1", false},
      {"239.255.255.255", false}, {"240.0.0.0", false},      {"254.1.2.3", false},
      {"255.255.255.254", false}, {"255.255.255.255", false},
  };
  for (const auto& c : cases) {
    const std::optional<uint32_t> read = platform::ReadDottedAddress(c.address);
    ASSERT_TRUE(read) << c.address;
    EXPECT_EQ(platform::IsDestinationAddress(*read), c.destination) << c.address;
  }
}

TEST(Ipv4Address, TheDestinationOfAText) {
  const struct {
    const char* text;
    int error;
    uint32_t address;
  } cases[] = {
      {"127.0.0.010", 0, 0x7F00000A},
      {"127.0.0.1", 0, 0x7F000001},
      {"0.0.0.0", EADDRNOTAVAIL, 0},
      {"255.255.255.255", EADDRNOTAVAIL, 0},
      {"224.0.0.1", EADDRNOTAVAIL, 0},
      {"240.0.0.1", EADDRNOTAVAIL, 0},
      {"127.0.0.256", EINVAL, 0},
      {"127.1", EINVAL, 0},
      {"0x7f000001", EINVAL, 0},
      {" 127.0.0.1", EINVAL, 0},
      {"", EINVAL, 0},
      // The system's own name for this machine, from its hosts file.
      {"localhost", 0, 0x7F000001},
  };
  for (const auto& c : cases) {
    uint32_t address = 0xDEADBEEF;
    EXPECT_EQ(platform::DestinationAddress(c.text, &address), c.error) << '"' << c.text << '"';
    EXPECT_EQ(address, c.error == 0 ? c.address : 0xDEADBEEF) << c.text;
  }
}

}  // namespace
