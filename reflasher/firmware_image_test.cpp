// Image preparation: the image's own CRC, and the headers of each model kind
// built byte by byte from their description (CRCs from zlib).
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#include "platform/folders.h"
#include "reflasher/firmware_image.h"

namespace {

// Appends zlib's CRC-32 high byte first. Using zlib instead of CCrc32 keeps the expected value
// independent of the code under test.
std::vector<uint8_t> WithBigEndianCrc(std::vector<uint8_t> image) {
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, image.data(), static_cast<uInt>(image.size())));
  for (int shift = 24; shift >= 0; shift -= 8) image.push_back(static_cast<uint8_t>(crc >> shift));
  return image;
}

// Gives each test its own folder with a 17-byte file: three filler bytes and a 14-byte image that
// ends in its CRC. The file has no text tail, because PrepareFirmwareImage takes offset and size
// from the record it is handed.
class ImageTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::MakePrivateTempFolder("imgtest");
    image_ = WithBigEndianCrc({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    std::vector<uint8_t> file = {0xEE, 0xEE, 0xEE};  // the image lies at offset 3
    file.insert(file.end(), image_.begin(), image_.end());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test opens it.
    std::ofstream(Path(), std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                  static_cast<std::streamsize>(file.size()));
    record_.imageOffset = 3;
    record_.imageSize = static_cast<uint32_t>(image_.size());
  }
  void TearDown() override { platform::RemoveTree(folder_); }
  std::string Path() const { return folder_ + "/Firmware.bin"; }

  // Only the version in record_ is replaced, so a changed imageSize carries over to later calls in
  // the same test.
  ImagePrepResult Prepare(uint32_t model, bool flag, const std::string& version, std::vector<uint8_t>& out,
                          bool command = false) {
    record_.version = version;
    ImagePrepRequest request;
    request.packagePath = Path();
    request.record = &record_;
    request.modelCode = model;
    request.imageHeaderFlag = flag;
    request.commandProtocol = command;
    return PrepareFirmwareImage(request, out);
  }

  std::string folder_;
  std::vector<uint8_t> image_;
  FirmwareTypeRecord record_;
};

TEST(ModelKind, FromTheFirstHexDigit) {
  EXPECT_EQ(ModelKindOf(0xA1234567), 1);
  EXPECT_EQ(ModelKindOf(0xB0000001), 2);
  EXPECT_EQ(ModelKindOf(0x0FFFFFFF), 0);
  EXPECT_EQ(ModelKindOf(0xC0000000), 0);
}

TEST_F(ImageTest, ImageCrcIsBigEndian) {
  EXPECT_EQ(CheckImageCrc(image_.data(), image_.size()), 1);
  std::vector<uint8_t> little = image_;
  // Only the stored word is turned round; the data stays the same, so the byte order alone makes
  // the check fail.
  std::reverse(little.end() - 4, little.end());
  EXPECT_EQ(CheckImageCrc(little.data(), little.size()), 0);
}

TEST_F(ImageTest, KindOneWithoutFlagIsTheStoredImage) {
  std::vector<uint8_t> out;
  // With the flag off the header length is 0 and the version is never split, so a text without a
  // "." passes.
  ASSERT_EQ(Prepare(0xA0000001, false, "no dot needed", out), ImagePrepResult::kOk);
  EXPECT_EQ(out, image_);
}

TEST_F(ImageTest, KindOneShortHeader) {
  std::vector<uint8_t> out;
  ASSERT_EQ(Prepare(0xA0000001, true, "1.0900", out), ImagePrepResult::kOk);
  // The minor text is "0900": its characters 1 and 2 stand at bytes 4 and 5, its characters 0 and
  // 3 at bytes 10 and 11. The image size is 14, ten data bytes and four of CRC.
  const std::vector<uint8_t> header = {'F', 'W', 12, 0, '9', '0', 0x01, 0x00, 0x00, 0xA0, '0', '0', 14, 0, 0, 0};
  ASSERT_EQ(out.size(), 16 + image_.size());
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 16), header);
  EXPECT_TRUE(std::equal(image_.begin(), image_.end(), out.begin() + 16));
  // Characters missing behind the "." are "0" in this form.
  ASSERT_EQ(Prepare(0xA0000001, true, "3.7", out), ImagePrepResult::kOk);
  // "3.7" has only minor character 0, which lands at byte 10; the other three are filled in.
  EXPECT_EQ(out[4], '0');
  EXPECT_EQ(out[5], '0');
  EXPECT_EQ(out[10], '7');
  EXPECT_EQ(out[11], '0');
}

TEST_F(ImageTest, KindTwoLongHeader) {
  std::vector<uint8_t> out;
  ASSERT_EQ(Prepare(0xB0000001, false, "2.1", out), ImagePrepResult::kOk);
  // Kind 2 gets its header although the flag is false. Missing minor characters are zero bytes
  // here, not '0', and the one-character major "2" is followed by a zero byte. Bytes 14 to 17 stay
  // zero until the CRC has been computed over all 24.
  std::vector<uint8_t> header = {'F', 'W', 20, 0, 0, 0, 0x01, 0x00, 0x00, 0xB0, '1', 0,
                                 '2', 0,   0,  0, 0, 0, 0,    0,    14,   0,    0,   0};
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, header.data(), 24));
  for (int i = 0; i < 4; ++i) header[14 + i] = static_cast<uint8_t>(crc >> (8 * i));
  ASSERT_EQ(out.size(), 24 + image_.size());
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 24), header);
  EXPECT_TRUE(std::equal(image_.begin(), image_.end(), out.begin() + 24));

  // Two major characters as they are; none gives a zero byte and "0"; the
  // header CRC follows every change.
  ASSERT_EQ(Prepare(0xB0000001, false, "12.3456", out), ImagePrepResult::kOk);
  EXPECT_EQ(std::string(out.begin() + 12, out.begin() + 14), "12");
  EXPECT_EQ(std::string(out.begin() + 4, out.begin() + 6), "45");
  // The top byte is widened first, because shifting it by 24 as an int could reach the sign bit.
  const uint32_t first = out[14] | out[15] << 8 | out[16] << 16 | static_cast<uint32_t>(out[17]) << 24;
  // Only the major part differs from the call before, so a different CRC shows that it covers
  // bytes 12 and 13.
  ASSERT_EQ(Prepare(0xB0000001, false, ".3456", out), ImagePrepResult::kOk);
  EXPECT_EQ(out[12], 0);
  EXPECT_EQ(out[13], '0');
  const uint32_t second = out[14] | out[15] << 8 | out[16] << 16 | static_cast<uint32_t>(out[17]) << 24;
  EXPECT_NE(first, second);
}

TEST_F(ImageTest, Failures) {
  std::vector<uint8_t> out;
  EXPECT_EQ(Prepare(0xB0000001, false, "21", out), ImagePrepResult::kFailed);   // no "."
  EXPECT_EQ(Prepare(0xA0000001, true, "21", out), ImagePrepResult::kFailed);    // no "."
  EXPECT_EQ(Prepare(0xC0000001, true, "2.1", out), ImagePrepResult::kFailed);   // no layout for kind 0
  // Offset 3 plus size 15 ends at 18, one past the 17-byte file, so the range check refuses it.
  record_.imageSize += 1;                                                       // beyond the file
  EXPECT_EQ(Prepare(0xB0000001, false, "2.1", out), ImagePrepResult::kFailed);
  // Size 13 lies inside the file again, but the last four bytes read are now the data byte 10 and
  // three CRC bytes, so the CRC check refuses it.
  record_.imageSize -= 2;                                                       // CRC no longer at the end
  EXPECT_EQ(Prepare(0xB0000001, false, "2.1", out), ImagePrepResult::kFailed);
  EXPECT_TRUE(out.empty());
  ImagePrepRequest none;
  // The record is still null here: an existing file gives kFailed, an absent one kNoPackage,
  // because the file is opened first.
  none.packagePath = Path();
  EXPECT_EQ(PrepareFirmwareImage(none, out), ImagePrepResult::kFailed);
  none.packagePath = folder_ + "/absent.bin";
  EXPECT_EQ(PrepareFirmwareImage(none, out), ImagePrepResult::kNoPackage);
}

TEST_F(ImageTest, OlderPanelsGetTheStoredImage) {
  std::vector<uint8_t> out;
  ASSERT_EQ(Prepare(0, false, "whatever", out, true), ImagePrepResult::kOk);
  EXPECT_EQ(out, image_);
}

}  // namespace
