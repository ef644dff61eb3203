#include "vistell/link/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vistell/link/testing/http_server_test_util.h"

namespace {

std::string Encode(const std::string& bytes, bool lineBreaks) {
  std::vector<char> out(Base64EncodedLength(static_cast<int32_t>(bytes.size()), lineBreaks) + 1);
  int32_t length = -1;
  EXPECT_EQ(Base64Encode(bytes.data(), static_cast<int32_t>(bytes.size()), out.data(),
                         static_cast<int32_t>(out.size()), &length, lineBreaks),
            1);
  EXPECT_EQ(static_cast<size_t>(length), std::strlen(out.data()));
  return std::string(out.data(), length);
}

std::string Decode(const std::string& text, int32_t capacity = 4096) {
  std::vector<char> out(capacity);
  int32_t n = Base64Decode(out.data(), capacity, text.c_str(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(out[n], '\0');
  return std::string(out.data(), n);
}

// python3's base64 for every file d<n> of the folder, into e<n>_0 and, with
// CR LF after every 76 characters, e<n>_1; the last line gets its break only
// when it ends with a full group.
void PythonEncodeAll(const std::string& folder) {
  std::string script =
      "import base64,glob,os,sys\n"
      "for p in glob.glob(os.path.join(sys.argv[1],'d*')):\n"
      "  d=open(p,'rb').read()\n"
      "  t=base64.b64encode(d)\n"
      "  e=os.path.join(os.path.dirname(p),'e'+os.path.basename(p)[1:])\n"
      "  open(e+'_0','wb').write(t)\n"
      "  lines=[t[i:i+76] for i in range(0,len(t),76)]\n"
      "  full=len(d)%3==0 and len(lines)>0 and len(lines[-1])==76\n"
      "  t=b'\\r\\n'.join(lines)+(b'\\r\\n' if full else b'')\n"
      "  open(e+'_1','wb').write(t)\n";
  link_test::WriteFile(folder + "/enc.py", script);
  link_test::RunCommand("python3 '" + folder + "/enc.py' '" + folder + "'");
}

TEST(Base64, MatchesPythonWithAndWithoutLineBreaks) {
  std::string folder = platform::MakePrivateTempFolder("b64");
  std::mt19937 rng(3);
  const size_t sizes[] = {0, 1, 2, 3, 56, 57, 58, 113, 114, 171, 1000};
  std::vector<std::string> inputs;
  for (size_t size : sizes) {
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    link_test::WriteFile(folder + "/d" + std::to_string(size), data);
    inputs.push_back(data);
  }
  PythonEncodeAll(folder);
  for (size_t i = 0; i < inputs.size(); ++i) {
    for (int breaks : {0, 1}) {
      std::string ours = Encode(inputs[i], breaks);
      std::string expected =
          link_test::ReadFile(folder + "/e" + std::to_string(sizes[i]) + "_" + std::to_string(breaks));
      EXPECT_EQ(ours, expected) << sizes[i] << " breaks " << breaks;
      EXPECT_EQ(Decode(ours), inputs[i]) << sizes[i] << " breaks " << breaks;
    }
  }
  platform::RemoveTree(folder);
}

TEST(Base64, EncodedLengthBound) {
  EXPECT_EQ(Base64EncodedLength(0, false), 0);
  EXPECT_EQ(Base64EncodedLength(0, true), 3);
  EXPECT_EQ(Base64EncodedLength(1, false), 4);
  EXPECT_EQ(Base64EncodedLength(3, false), 4);
  EXPECT_EQ(Base64EncodedLength(57, true), 81);
  EXPECT_EQ(Encode(std::string(57, 'x'), true).size(), 78u);
  EXPECT_EQ(Encode(std::string(58, 'x'), true).size(), 82u);
  EXPECT_EQ(Encode("a", false), "YQ==");
  EXPECT_EQ(Encode("ab", false), "YWI=");
  EXPECT_EQ(Encode("abc", false), "YWJj");
}

TEST(Base64, EncodeNeverWritesPastItsCapacity) {
  const std::string data = "abcdef";  // "YWJjZGVm": 8 characters and the NUL
  char out[16];
  std::memset(out, '#', sizeof out);
  int32_t length = -1;
  EXPECT_EQ(Base64Encode(data.data(), 6, out, 8, &length, false), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[1], '#');
  EXPECT_EQ(Base64Encode(data.data(), 6, out, 9, &length, false), 1);
  EXPECT_STREQ(out, "YWJjZGVm");
  EXPECT_EQ(out[9], '#');
}

TEST(Base64, DecodeNeverWritesPastItsCapacity) {
  char out[8];
  std::memset(out, '#', sizeof out);
  // "abcdef" needs 7 bytes with the NUL; 5 bytes hold four and the NUL.
  EXPECT_EQ(Base64Decode(out, 5, "YWJjZGVm", 0), 4);
  EXPECT_STREQ(out, "abcd");
  EXPECT_EQ(out[5], '#');
  EXPECT_EQ(Base64Decode(out, 0, "YWJj", 0), 0);
  EXPECT_EQ(Base64Decode(out, sizeof out, nullptr, 0), 0);
  EXPECT_EQ(out[0], '\0');
}

TEST(Base64, DecodeQuirksOfUnpaddedAndInvalidText) {
  // The given length is honoured: nothing past it is read.
  EXPECT_EQ(Decode(std::string("YWJjZGVm", 6)), Decode("YWJjZG"));
  // Unpadded "YWI" ("ab"): the missing character yields one byte more.
  std::string unpadded = Decode("YWI");
  ASSERT_EQ(unpadded.size(), 3u);
  EXPECT_EQ(unpadded.substr(0, 2), "ab");
  // A character outside the alphabet spoils its group.
  EXPECT_NE(Decode("Y*Jj"), "abc");
  // A trailing line break adds nothing.
  EXPECT_EQ(Decode("YWJj\r\n"), "abc");
  EXPECT_EQ(Decode(""), "");
}

}  // namespace
