// CRC-32 and DES against known answers: the CRC's check value, and DES
// against the FIPS example and against openssl with the password key.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "reflasher/crc32.h"
#include "reflasher/des.h"
#include "reflasher/updater_constants.h"

namespace {

std::string Hex(const uint8_t* bytes, size_t n) {
  std::string text;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(two, sizeof two, "%02x", bytes[i]);
    text += two;
  }
  return text;
}

// openssl's DES-ECB of one block with the given key, as hexadecimal text.
std::string OpensslDes(const uint8_t key[8], const uint8_t block[8]) {
  std::string command = "printf '";
  for (int i = 0; i < 8; ++i) {
    char octal[8];
    snprintf(octal, sizeof octal, "\\%03o", block[i]);
    command += octal;
  }
  command += "' | openssl enc -des-ecb -nopad -provider legacy -provider default -K " + Hex(key, 8) +
             " 2>/dev/null | od -An -tx1 | tr -d ' \\n'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[128];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pipe) pclose(pipe);
  return out;
}

TEST(Crc32, KnownAnswers) {
  CCrc32 crc;
  EXPECT_EQ(crc.Compute("123456789", 9), 0xCBF43926u);
  uint32_t out = 1;
  crc.Compute("", 0, &out);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(crc.Compute("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
}

TEST(Des, FipsExample) {
  const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  const uint8_t plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  CDesBlockCipher des(key);
  uint8_t cipher[8], back[8];
  des.Encrypt(plain, cipher);
  EXPECT_EQ(Hex(cipher, 8), "85e813540f0ab405");
  des.Decrypt(cipher, back);
  EXPECT_EQ(Hex(back, 8), Hex(plain, 8));
}

TEST(Des, PasswordKeyMatchesOpenssl) {
  const uint8_t blocks[][8] = {{'1', '2', '3', '4', '5', '6', '7', '8'},
                               {'a', 'b', 'c', 0, 0, 0, 0, 0},
                               {0, 0, 0, 0, 0, 0, 0, 0},
                               {0xFF, 0x80, 0x7F, 0x01, 0xFE, 0x10, 0xEF, 0x55}};
  for (const auto& block : blocks) {
    const std::string expected = OpensslDes(kPasswordDesKey, block);
    ASSERT_EQ(expected.size(), 16u) << "openssl gave no answer";
    uint8_t cipher[8], back[8];
    DesEncrypt(block, cipher);
    EXPECT_EQ(Hex(cipher, 8), expected);
    DesDecrypt(cipher, back);
    EXPECT_EQ(Hex(back, 8), Hex(block, 8));
  }
}

}  // namespace
