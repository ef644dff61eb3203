/*
 * Turns typed text into an IPv4 address in host byte order and decides whether a connection may go
 * there. DestinationAddress tries the strict dotted reading first, then a name lookup, and puts
 * either result through the same range check. No state is kept between calls.
 */
#include "platform/ipv4_address.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace platform {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<uint32_t> ReadDottedAddress(std::string_view text) {
  uint32_t address = 0;
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i == text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
    const size_t start = i;
    // At most three digits are taken, so value stays at or below 999. In 127.0.0.0010 the fourth
    // digit is left over and the end check refuses it.
    unsigned value = 0;
    while (i < text.size() && IsDigit(text[i]) && i - start < 3) value = value * 10 + unsigned(text[i++] - '0');
    if (i == start || value > 255) return std::nullopt;
    address = address << 8 | value;
  }
  if (i != text.size()) return std::nullopt;
  return address;
}

std::string DottedAddressText(uint32_t address) {
  return std::to_string(address >> 24) + '.' + std::to_string(address >> 16 & 0xFF) + '.' +
         std::to_string(address >> 8 & 0xFF) + '.' + std::to_string(address & 0xFF);
}

std::string ConnectionText(std::string_view text) {
  const std::optional<uint32_t> address = ReadDottedAddress(text);
  return address ? DottedAddressText(*address) : std::string(text);
}

bool IsHostName(std::string_view text) {
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  if (text.empty()) return false;
  size_t labelStart = 0;
  // Runs one step past the end so that the last label is checked for emptiness too; labelStart
  // then still points at that label.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.') {
      if (i == labelStart) return false;
      if (i != text.size()) labelStart = i + 1;
      continue;
    }
    const char c = text[i];
    if (!IsLetter(c) && !IsDigit(c) && c != '-') return false;
  }
  return IsLetter(text[labelStart]);
}

bool IsDestinationAddress(uint32_t address) {
  const uint32_t first = address >> 24;
  return first != 0 && first < 224;
}

bool LookUpHostName(std::string_view name, uint32_t* address) {
  if (!IsHostName(name)) return false;
  addrinfo hints{};
  // Only IPv4 results, which the sockaddr_in cast below relies on.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(std::string(name).c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return true;
}

int DestinationAddress(std::string_view text, uint32_t* address) {
  uint32_t found = 0;
  if (const std::optional<uint32_t> dotted = ReadDottedAddress(text))
    found = *dotted;
  else if (!LookUpHostName(text, &found))
    return EINVAL;
  // A looked-up name is held to the same rule, and *address stays untouched on every failure.
  if (!IsDestinationAddress(found)) return EADDRNOTAVAIL;
  *address = found;
  return 0;
}

}  // namespace platform
