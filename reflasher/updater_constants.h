// Constants the updater shares with the panel firmware and with the tool that
// builds firmware packages. They are this build's own choice: a panel (and any
// package) must use exactly these values to work with it.
#pragma once

#include <cstdint>

// Every byte of a package's text tail is combined by exclusive-or with this.
// The high bit is set so that no ASCII character of the tail turns into the
// zero byte that ends the text.
constexpr uint8_t kPackageTailMask = 0xC5;

// The DES key that enciphers the panel password; the panel deciphers with the
// same key. It is the default of the update session's passwordKey setting.
constexpr uint8_t kPasswordDesKey[8] = {0x4B, 0x6F, 0x72, 0x76, 0x61, 0x2D, 0x51, 0x4D};
