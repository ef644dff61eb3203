// Driving the program's web view from a test: a loopback port for it to
// listen on, and the password's digest text that its page sends to log in.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "vistell/link/sha1.h"

namespace e2e {

// A loopback port nobody listens on just now.
inline uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// What the page sends as "pwd" when it logs in; the answer is the token.
inline std::string DigestTextOf(const std::string& password) {
  SHA1 sha;
  sha.Reset();
  sha.AddText(password.c_str());
  char text[kSha1DigestTextSize] = {};
  EXPECT_TRUE(sha.GetDigestText(text));
  return text;
}

}  // namespace e2e
