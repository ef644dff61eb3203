// CRC-32 and DES against known answers: the CRC's check value, DES against
// the FIPS example and against openssl with the password key, and the
// request packet against bytes written out with Python's zlib.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reflasher/crc32.h"
#include "reflasher/des.h"
#include "reflasher/testing/fake_panel.h"
#include "reflasher/update_session.h"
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
    const std::vector<uint8_t> answer = OpensslDesEncrypt(kPasswordDesKey, block);
    ASSERT_EQ(answer.size(), 8u) << "openssl gave no answer";
    const std::string expected = Hex(answer.data(), 8);
    uint8_t cipher[8], back[8];
    DesEncrypt(block, cipher);
    EXPECT_EQ(Hex(cipher, 8), expected);
    DesDecrypt(cipher, back);
    EXPECT_EQ(Hex(back, 8), Hex(block, 8));
  }
}

// An update's first request and a second one, field by field, closed by the
// CRC-32 of the 34 body bytes from offset 5 (Python's zlib.crc32).
TEST(RequestPacket, KnownAnswers) {
  const uint8_t firstOptions[8] = {0x11, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> first = CUpdateSessionDlg::BuildRequestPacket(9600, nullptr, 0, firstOptions);
  EXPECT_EQ(Hex(first.data(), first.size()),
            "484d49220000000000018025000000000000000000000000000000000000001100000000000000f069bf11");
  const uint8_t password[9] = {'p', 'a', 'n', 'e', 'l', 0, 0, 0, 0};
  const uint8_t secondOptions[8] = {0x11 | 0x10, 0, 0x03, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> second =
      CUpdateSessionDlg::BuildRequestPacket(115200, password, 0xB0000001, secondOptions);
  EXPECT_EQ(Hex(second.data(), second.size()),
            "484d492200000000000100c2010070616e656c00000000010000b00000000011000300000000005c299425");
}

}  // namespace
