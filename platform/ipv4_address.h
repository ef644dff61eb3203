// IPv4 addresses as the programs read them from what a user types, and the
// one rule for where a connection to a panel may go. Every field, option
// and file that names a panel reads its text here, so that the address
// checked is the address shown and the address connected to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// "a.b.c.d": four decimal numbers of 0 to 255, one to three digits each,
// separated by single dots, and nothing else: no spaces, signs, empty parts
// or trailing dot. A leading zero is a digit like any other (010 is ten),
// as the address fields show it. The value is in host byte order, the
// first number in the most significant byte.
std::optional<uint32_t> ReadDottedAddress(std::string_view text);

// The dotted text of an address, without leading zeros ("127.0.0.10").
std::string DottedAddressText(uint32_t address);

// The text as the connection reads it: a dotted address without leading zeros,
// any other text unchanged.
std::string ConnectionText(std::string_view text);

// Whether the text is a host name to look up: labels of letters, digits
// and hyphens separated by dots (one trailing dot allowed), the last label
// beginning with a letter. No other text reaches a lookup: the system's
// lookup reads "010" as octal, "0x7f" as hexadecimal and "127.1" as
// 127.0.0.1, none of which is the address a user sees in it.
bool IsHostName(std::string_view text);

// Whether a connection to the address can reach a panel. 0.0.0.0/8 names
// this network (Linux connects 0.0.0.0 to this machine), 224.0.0.0/4 holds
// multicast groups, and 240.0.0.0/4, with the broadcast 255.255.255.255,
// is reserved: no panel has any of them.
bool IsDestinationAddress(uint32_t address);

// The first IPv4 address the system gives for a host name; false for no host
// name or no address. May wait for the system's resolver.
bool LookUpHostName(std::string_view name, uint32_t* address);

// Where a connection to the text goes: 0 with the address, or an errno
// value: EINVAL for a text that is neither a dotted address nor a host name
// with an address, EADDRNOTAVAIL for an address that no panel can have.
int DestinationAddress(std::string_view text, uint32_t* address);

}  // namespace platform
