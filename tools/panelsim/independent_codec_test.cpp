// The independent codec against bytes worked out by hand from the wire's
// description: packet heads of each kind, scrambled blocks with known keys,
// and a tiny project read back by gzip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "tools/panelsim/independent/packet_header.h"
#include "tools/panelsim/independent/project_writer.h"
#include "tools/panelsim/independent/scrambler.h"

namespace {

using Bytes = std::vector<uint8_t>;
using independent::PacketHeader;

struct HeaderCase {
  const char* what;
  PacketHeader header;
  Bytes wire;
};

// Eight little-endian fields: magic "QMXN", sequence, reserved, command,
// arguments 0 to 2 (argument 0 of an answer is its status), length.
const HeaderCase kAnswers[] = {
    {"login accepted", {independent::kPacketMagic, 7, 0, 36, 0, 0, 0, 0},
     {0x51, 0x4D, 0x58, 0x4E, 7, 0, 0, 0, 0, 0, 0, 0, 36, 0, 0, 0,  //
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"login refused, sequence in every byte", {independent::kPacketMagic, 0x01020304, 0, 36, 1, 0, 0, 0},
     {0x51, 0x4D, 0x58, 0x4E, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0, 36, 0, 0, 0,  //
      1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"model code in argument 1", {independent::kPacketMagic, 2, 0, 51, 0, 0xB0000001, 0, 0},
     {0x51, 0x4D, 0x58, 0x4E, 2, 0, 0, 0, 0, 0, 0, 0, 51, 0, 0, 0,  //
      0, 0, 0, 0, 0x01, 0, 0, 0xB0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"last project piece: offset 1024, 452 bytes, payload 456", {independent::kPacketMagic, 9, 0, 19, 0, 1024, 452, 456},
     {0x51, 0x4D, 0x58, 0x4E, 9, 0, 0, 0, 0, 0, 0, 0, 19, 0, 0, 0,  //
      0, 0, 0, 0, 0x00, 0x04, 0, 0, 0xC4, 0x01, 0, 0, 0xC8, 0x01, 0, 0}},
    {"busy pen down", {independent::kPacketMagic, 0xFFFFFFFF, 0, 24, 2, 300, 200, 0},
     {0x51, 0x4D, 0x58, 0x4E, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 24, 0, 0, 0,  //
      2, 0, 0, 0, 0x2C, 0x01, 0, 0, 0xC8, 0, 0, 0, 0, 0, 0, 0}},
};

TEST(IndependentCodec, AnswerHeadsAreEightLittleEndianFields) {
  for (const HeaderCase& c : kAnswers) {
    SCOPED_TRACE(c.what);
    uint8_t wire[independent::kPacketHeaderBytes] = {};
    independent::EncodeAnswerHeader(c.header, wire);
    EXPECT_EQ(Bytes(wire, wire + sizeof wire), c.wire);
  }
}

bool SameHeader(const PacketHeader& a, const PacketHeader& b) {
  return a.magic == b.magic && a.sequence == b.sequence && a.reserved == b.reserved && a.command == b.command &&
         a.arg0 == b.arg0 && a.arg1 == b.arg1 && a.arg2 == b.arg2 && a.length == b.length;
}

TEST(IndependentCodec, RequestHeadsAreReadFieldByFieldAndNeedTheMagic) {
  const HeaderCase requests[] = {
      {"pen down on screen 7 at 300, 200", {independent::kPacketMagic, 5, 0, 24, 7, 300, 200, 0},
       {0x51, 0x4D, 0x58, 0x4E, 5, 0, 0, 0, 0, 0, 0, 0, 0x18, 0, 0, 0,  //
        7, 0, 0, 0, 0x2C, 0x01, 0, 0, 0xC8, 0, 0, 0, 0, 0, 0, 0}},
      {"login with a 4-byte key and a 4-letter password", {independent::kPacketMagic, 0, 0, 36, 0, 0, 0, 8},
       {0x51, 0x4D, 0x58, 0x4E, 0, 0, 0, 0, 0, 0, 0, 0, 0x24, 0, 0, 0,  //
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0}},
      {"write item, reserved not 0", {independent::kPacketMagic, 0x00010000, 0xAABBCCDD, 20, 0, 0, 0, 27},
       {0x51, 0x4D, 0x58, 0x4E, 0, 0, 1, 0, 0xDD, 0xCC, 0xBB, 0xAA, 20, 0, 0, 0,  //
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 27, 0, 0, 0}},
  };
  for (const HeaderCase& c : requests) {
    SCOPED_TRACE(c.what);
    PacketHeader decoded;
    EXPECT_TRUE(independent::DecodeRequestHeader(c.wire.data(), &decoded));
    EXPECT_TRUE(SameHeader(decoded, c.header));
  }
  // "QMXN" backwards, or one letter off, is no request head.
  for (const Bytes& magic : {Bytes{0x4E, 0x58, 0x4D, 0x51}, Bytes{0x51, 0x4D, 0x58, 0x4F}}) {
    Bytes wire = requests[0].wire;
    std::copy(magic.begin(), magic.end(), wire.begin());
    PacketHeader decoded;
    EXPECT_FALSE(independent::DecodeRequestHeader(wire.data(), &decoded));
    EXPECT_EQ(decoded.command, 24u) << "the fields are read all the same";
  }
}

struct ScrambleCase {
  const char* what;
  int mode;
  Bytes key;
  Bytes data;       // bytes 4 to n-1 before scrambling
  Bytes scrambled;  // the whole buffer after
};

// Worked by hand. Key 01 02 03 18: sum 0x1E, rotation 0x1E % 7 + 1 = 3,
// direction bit 0x04 of the sum set (mode 1 right, mode 0 left). n = 8:
// swap partners 8/2 = 4, 8/3 = 2, 16/3 = 5, 24/4 = 6.
//   mode 1: "ABCD" right by 3: 28 48 68 88; XOR key: 29 4A 6B 90;
//           swaps: 29 03 4A 6B 01 02 18 90; 0xA5 - b: 7C A2 5B 3A A4 A3 8D 15.
//   mode 0: left by 3: 0A 12 1A 22; XOR key: 0B 10 19 3A;
//           swaps: 0B 03 10 19 01 02 18 3A (no byte-constant step).
// Key 10 20 30 01: sum 0x61, rotation 97 % 7 + 1 = 7, bit clear (mode 1
// left). n = 5: 0x81 left by 7: C0; XOR 0x10: D0; partners 2, 1, 3, 3:
// 30 20 01 10 D0; 0xA5 - b: 75 85 A4 95 D5 (0xA5 - 0xD0 wraps to 0xD5).
// The key alone (n = 4, an empty password): partners 2, 1, 2, 3 swap the
// first and third bytes only: 03 02 01 18, then A2 A3 A4 8D.
const ScrambleCase kScrambles[] = {
    {"mode 1, rotation right by 3", 1, {0x01, 0x02, 0x03, 0x18}, {'A', 'B', 'C', 'D'},
     {0x7C, 0xA2, 0x5B, 0x3A, 0xA4, 0xA3, 0x8D, 0x15}},
    {"mode 0, rotation left by 3", 0, {0x01, 0x02, 0x03, 0x18}, {'A', 'B', 'C', 'D'},
     {0x0B, 0x03, 0x10, 0x19, 0x01, 0x02, 0x18, 0x3A}},
    {"mode 1, rotation left by 7", 1, {0x10, 0x20, 0x30, 0x01}, {0x81}, {0x75, 0x85, 0xA4, 0x95, 0xD5}},
    {"mode 1, the key alone", 1, {0x01, 0x02, 0x03, 0x18}, {}, {0xA2, 0xA3, 0xA4, 0x8D}},
};

TEST(IndependentCodec, ScramblingWithAKnownKeyGivesTheBytesWorkedByHandAndUndoes) {
  for (const ScrambleCase& c : kScrambles) {
    SCOPED_TRACE(c.what);
    Bytes buffer(4, 0xEE);
    for (const uint8_t b : c.data) buffer.push_back(b);
    independent::ScrambleWithKey(buffer.data(), buffer.size(), c.mode, c.key.data());
    EXPECT_EQ(buffer, c.scrambled);
    independent::Unscramble(buffer.data(), buffer.size(), c.mode);
    Bytes plain = c.key;
    for (const uint8_t b : c.data) plain.push_back(b);
    EXPECT_EQ(buffer, plain);
  }
}

TEST(IndependentCodec, ShortBuffersStayAndRandomKeysStillUndo) {
  Bytes three = {1, 2, 3};
  independent::Scramble(three.data(), three.size(), 1);
  EXPECT_EQ(three, (Bytes{1, 2, 3}));
  independent::Unscramble(three.data(), three.size(), 0);
  EXPECT_EQ(three, (Bytes{1, 2, 3}));
  for (size_t n : {4u, 5u, 6u, 7u, 1028u}) {
    for (int mode : {0, 1}) {
      Bytes buffer(n);
      for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<uint8_t>(i * 37 + 11);
      const Bytes data(buffer.begin() + 4, buffer.end());
      independent::Scramble(buffer.data(), n, mode);
      independent::Unscramble(buffer.data(), n, mode);
      EXPECT_EQ(Bytes(buffer.begin() + 4, buffer.end()), data) << n << " bytes, mode " << mode;
    }
  }
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file unpacked by gzip, which checks the CRC and the size in the
// member's trailer; empty when it refuses the file.
Bytes UnpackedByGzip(const std::string& folder, const Bytes& file) {
  const std::string packed = folder + "/p.cin", unpacked = folder + "/p.bin";
  std::ofstream(packed, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
  const std::string command = "gzip -dc < '" + packed + "' > '" + unpacked + "'";
  if (std::system(command.c_str()) != 0) return {};
  return ReadAll(unpacked);
}

TEST(IndependentCodec, ATinyProjectIsTheHeaderThenTheTextInOneGzipMember) {
  const std::string folder = platform::MakePrivateTempFolder("independent_codec");
  ASSERT_FALSE(folder.empty());
  independent::ProjectText text;
  text.Section("Application").Key("DefaultScreen", "1").Section("Picture").Block("Size", {0x01, 0x02, 0x03});
  text.Section("Screen").Key("ID", "1");
  const std::string lines = "[Application]\r\nDefaultScreen=1\r\n[Picture]\r\nSize=3\r\n\x01\x02\x03\r\n[Screen]\r\nID=1\r\n";
  ASSERT_EQ(text.Bytes(), Bytes(lines.begin(), lines.end()));

  struct Case {
    uint16_t textOffset;
    Bytes head;  // the content up to the text
  } cases[] = {
      // "GZ", L = 30 (the text at 34), 2 unread bytes, model B0000001 little-endian, 24 unread.
      {30, {0x47, 0x5A, 30, 0, 0, 0, 0x01, 0, 0, 0xB0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0, 0, 0, 0}},
      // L = 33: three zero bytes more before the text at 37.
      {33, {0x47, 0x5A, 33, 0, 0, 0, 0x01, 0, 0, 0xB0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textOffset);
    const Bytes file = independent::ProjectFile(0xB0000001, text.Bytes(), c.textOffset);
    // ID1 ID2, deflate, no flags, no time, XFL 0, OS unknown.
    ASSERT_GE(file.size(), 18u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 10), (Bytes{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0xFF}));
    Bytes expected = c.head;
    expected.insert(expected.end(), lines.begin(), lines.end());
    EXPECT_EQ(UnpackedByGzip(folder, file), expected);
    uint32_t model = 0;
    EXPECT_TRUE(independent::ProjectModelCode(file, &model));
    EXPECT_EQ(model, 0xB0000001u);
  }
  platform::RemoveTree(folder);
}

TEST(IndependentCodec, TheModelCodeNeedsAGzipOfAWholeHeaderWithTheMagic) {
  const Bytes header = independent::ProjectContent(0xCE001234, {});
  ASSERT_EQ(header.size(), 34u);
  struct Case {
    const char* what;
    Bytes file;
    bool readable;
  } cases[] = {
      {"header alone", independent::GzipMember(header), true},
      {"one byte short", independent::GzipMember(Bytes(header.begin(), header.end() - 1)), false},
      {"no magic", independent::GzipMember(Bytes(34, 0)), false},
      {"not gzip", header, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t model = 7;
    EXPECT_EQ(independent::ProjectModelCode(c.file, &model), c.readable);
    if (c.readable) {
      EXPECT_EQ(model, 0xCE001234u);
    }
  }
}

}  // namespace
