// Payload scrambling of the panel protocol: the login, the password table and
// the project pieces travel with a 4-byte random key in front of the data.
#pragma once

#include <cstddef>
#include <cstdint>

// In place; bytes 0-3 receive the key, the rest is the data. Buffers shorter
// than 4 bytes are left alone. Mode 1 for logins and tables, 0 for project pieces.
void ScrambleBuffer(uint8_t* buffer, size_t length, int mode);
// Undoes ScrambleBuffer of the same mode; the key ends up back in bytes 0-3.
void UnscrambleBuffer(uint8_t* buffer, size_t length, int mode);
