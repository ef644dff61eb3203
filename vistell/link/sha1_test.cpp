#include "vistell/link/sha1.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "vistell/link/testing/http_server_test_util.h"

namespace {

std::string DigestText(const std::string& message) {
  SHA1 sha;
  sha.AddBytes(message.data(), message.size());
  char text[kSha1DigestTextSize];
  EXPECT_TRUE(sha.GetDigestText(text));
  return text;
}

// The usual 40-digit digest from sha1sum.
std::string Sha1sum(const std::string& message) {
  std::string folder = platform::MakePrivateTempFolder("sha1");
  std::string path = platform::JoinPath(folder, "m.bin");
  link_test::WriteFile(path, message);
  std::string out = link_test::RunCommand("sha1sum '" + path + "'");
  platform::RemoveTree(folder);
  return out.substr(0, 40);
}

TEST(Sha1, MatchesSha1sumAcrossBlockBoundaries) {
  std::mt19937 rng(7);
  for (size_t size : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 70000}) {
    std::string message(size, '\0');
    for (char& c : message) c = static_cast<char>(rng());
    std::string expected = Sha1sum(message);
    ASSERT_EQ(expected.size(), 40u);
    // Every word of these digests has its top digit set, so the short form
    // is the usual one; otherwise compare word by word.
    uint32_t words[5];
    SHA1 sha;
    sha.AddBytes(message.data(), message.size());
    ASSERT_TRUE(sha.GetDigest(words));
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(words[i], std::stoul(expected.substr(8 * i, 8), nullptr, 16)) << "size " << size;
    }
  }
}

TEST(Sha1, DigestTextDropsLeadingZerosDownToFourDigits) {
  EXPECT_EQ(DigestText("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // First word 0x0000048d: four digits with a zero in front.
  EXPECT_EQ(DigestText("vistell-78226"), "048d90b35e77b43173cbc79da52f70ec66e2");
  // Second word 0x000055aa: no zeros in front at all.
  EXPECT_EQ(DigestText("vistell-138396"), "6a5ebd1755aa37e7207cfa17b15fa7585813");
}

TEST(Sha1, PiecewiseFeedingEqualsOneFeed) {
  SHA1 sha;
  sha.AddText("ab").AddText('c');
  char text[kSha1DigestTextSize];
  ASSERT_TRUE(sha.GetDigestText(text));
  EXPECT_STREQ(text, "a9993e364706816aba3e25717850c26c9cd0d89d");
  // A second call gives the same words.
  ASSERT_TRUE(sha.GetDigestText(text));
  EXPECT_STREQ(text, "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1, BytesAfterTheDigestCorruptUntilReset) {
  SHA1 sha;
  sha.AddText("abc");
  char text[kSha1DigestTextSize] = "untouched";
  ASSERT_TRUE(sha.GetDigestText(text));
  sha.AddText("more");
  char again[kSha1DigestTextSize] = "untouched";
  EXPECT_FALSE(sha.GetDigestText(again));
  EXPECT_STREQ(again, "untouched");
  sha.Reset();
  sha.AddText("abc");
  ASSERT_TRUE(sha.GetDigestText(again));
  EXPECT_STREQ(again, text);
}

}  // namespace
