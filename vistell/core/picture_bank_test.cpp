#include "vistell/core/picture_bank.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/byte_io.h"
#include "platform/folders.h"
#include "platform/testing/watchdog.h"
#include "vistell/core/debug.h"
#include "vistell/core/globals.h"
#include "vistell/gfx/gfx_picture_format.h"

namespace {

std::vector<uint8_t> Picture(uint16_t w, uint16_t h, uint8_t bits, size_t total) {
  std::vector<uint8_t> r(total, 0x5A);
  platform::StoreU16BE(r.data(), w);
  platform::StoreU16BE(r.data() + 2, h);
  r[4] = bits;
  std::fill(r.begin() + 5, r.begin() + 12, 0);  // opaque, plain rows
  return r;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// One .IMG record: tag, unpacked size, packed size, zlib stream.
std::vector<uint8_t> ImgRecord(const char* tag, const std::vector<uint8_t>& content) {
  uLongf packed = compressBound(content.size());
  std::vector<uint8_t> z(packed);
  compress(z.data(), &packed, content.data(), content.size());
  z.resize(packed);
  platform::ByteWriter w;
  if (tag) w.Bytes(tag, 2);
  w.U32LE(static_cast<uint32_t>(content.size()));
  w.U32LE(static_cast<uint32_t>(z.size()));
  w.Bytes(z.data(), z.size());
  return w.Release();
}

TEST(PictureBank, BlockRecordsAreKeyedByOffsetAndPadded) {
  std::vector<uint8_t> data;
  Append(data, Picture(10, 10, 16, 212));
  Append(data, Picture(10, 10, 16, 212));
  data.push_back('\r');
  data.push_back('\n');
  data.push_back('X');
  CPrivateAVISBitmap bank;
  ProjectCursor cursor(data.data(), data.size());
  EXPECT_EQ(bank.ReadPictureBlocks(cursor, 424), 0);
  EXPECT_EQ(cursor.pos, 426u);
  EXPECT_EQ(bank.Keys(), (std::vector<int32_t>{0, 212}));
  EXPECT_EQ(bank.Find(212)->GetLength(), 212u);
  // 9 x 3 at one bit: rows of 2 bytes, 18 bytes rounded up to 20.
  EXPECT_EQ(PictureBlockRowBytes(9, 1), 2u);
  std::vector<uint8_t> small = Picture(9, 3, 1, 20);
  Append(small, {'\r', '\n'});
  CPrivateAVISBitmap one;
  ProjectCursor c2(small.data(), small.size());
  EXPECT_EQ(one.ReadPictureBlocks(c2, 20), 0);
  EXPECT_EQ(one.Find(0)->GetLength(), 20u);
}

TEST(PictureBank, BadBitsOrOversizedRecordKeepsEarlierPicturesAndSkipsTheBlock) {
  std::vector<uint8_t> data;
  Append(data, Picture(2, 2, 8, 16));
  Append(data, Picture(2, 2, 3, 16));  // 3 bits a pixel is not a format
  Append(data, Picture(2, 2, 8, 16));
  Append(data, {'\r', '\n'});
  CPrivateAVISBitmap bank;
  ProjectCursor cursor(data.data(), data.size());
  EXPECT_EQ(bank.ReadPictureBlocks(cursor, 48), 0);
  EXPECT_EQ(bank.Keys(), (std::vector<int32_t>{0}));
  EXPECT_EQ(cursor.pos, 50u);
  // A picture bigger than the block that holds it is not taken.
  std::vector<uint8_t> big = Picture(100, 100, 16, 40);
  Append(big, {'\r', '\n'});
  CPrivateAVISBitmap other;
  ProjectCursor c2(big.data(), big.size());
  EXPECT_EQ(other.ReadPictureBlocks(c2, 40), 0);
  EXPECT_EQ(other.Count(), 0u);
  // Zero size moves by 2; a size beyond the data is an error, not a read past it.
  ProjectCursor c3(big.data(), big.size());
  EXPECT_EQ(other.ReadPictureBlocks(c3, 0), 0);
  EXPECT_EQ(c3.pos, 2u);
  ProjectCursor c4(big.data(), big.size());
  EXPECT_EQ(other.ReadPictureBlocks(c4, 1000), -1);
  EXPECT_TRUE(c4.truncated);
  ProjectCursor c5(big.data(), big.size());
  EXPECT_EQ(other.ReadPictureBlocks(c5, -5), -1);
}

TEST(PictureBank, ImgRecordsGoToTheBankOfTheirType) {
  std::vector<uint8_t> file;
  std::vector<uint8_t> pic = Picture(4, 2, 8, 20);
  Append(file, ImgRecord("ZA", pic));
  const size_t second = file.size();
  Append(file, ImgRecord("ZB", Picture(1, 1, 16, 14)));
  Append(file, ImgRecord("ZF", {1, 2, 3}));  // font records are not pictures
  CPrivateAVISBitmap pictures, backgrounds, fonts;
  EXPECT_EQ(pictures.LoadImgBytes(file.data(), file.size(), kImgPicture).taken(), 1u);
  EXPECT_EQ(backgrounds.LoadImgBytes(file.data(), file.size(), kImgBackground).taken(), 1u);
  EXPECT_EQ(fonts.LoadImgBytes(file.data(), file.size(), kImgFont).taken(), 1u);
  EXPECT_EQ(pictures.Keys(), (std::vector<int32_t>{0}));
  EXPECT_EQ(std::vector<uint8_t>(pictures.GetPicture(0), pictures.GetPicture(0) + 20), pic);
  EXPECT_EQ(backgrounds.Keys(), (std::vector<int32_t>{static_cast<int32_t>(second)}));
  EXPECT_EQ(fonts.Find(static_cast<int32_t>(ImgRecord("ZA", pic).size() + ImgRecord("ZB", Picture(1, 1, 16, 14)).size()))->GetLength(), 3u);
}

TEST(PictureBank, DamagedImgRecordsAreDroppedNeverOverread) {
  std::vector<uint8_t> file = ImgRecord("ZA", Picture(50, 50, 16, 40));  // promises 5000 bytes, holds 28
  Append(file, ImgRecord("ZA", Picture(1, 1, 8, 14)));
  std::vector<uint8_t> bad = ImgRecord("ZA", Picture(1, 1, 8, 14));
  bad[12] ^= 0xFF;  // zlib stream no longer unpacks
  const size_t badAt = file.size();
  Append(file, bad);
  Append(file, ImgRecord("ZA", Picture(1, 1, 8, 16)));
  file.erase(file.end() - 3, file.end());  // last record cut short
  CPrivateAVISBitmap bank;
  EXPECT_EQ(bank.LoadImgBytes(file.data(), file.size(), kImgPicture).status(), platform::ReadStatus::kPastEnd);
  EXPECT_EQ(bank.Count(), 1u);
  EXPECT_EQ(bank.Find(static_cast<int32_t>(badAt)), nullptr);
  EXPECT_EQ(bank.GetPicture(12345), nullptr);
}

// A file cut anywhere keeps the pictures of the records before the cut and
// says that it ran short; only the whole file is read whole.
TEST(PictureBank, CutImgFileKeepsTheRecordsBeforeTheCut) {
  std::vector<uint8_t> file = ImgRecord("ZA", Picture(1, 1, 8, 14));
  const size_t second = file.size();
  Append(file, ImgRecord("ZA", Picture(2, 1, 8, 16)));
  const struct {
    const char* name;
    size_t size;
    platform::ReadStatus status;
    uint32_t taken;
  } cases[] = {
      {"whole", file.size(), platform::ReadStatus::kValid, 2},
      {"last byte missing", file.size() - 1, platform::ReadStatus::kPastEnd, 1},
      {"second head cut", second + 5, platform::ReadStatus::kPastEnd, 1},
      {"second tag alone", second + 2, platform::ReadStatus::kPastEnd, 1},
      {"first head cut", 9, platform::ReadStatus::kPastEnd, 0},
      {"empty", 0, platform::ReadStatus::kValid, 0},
  };
  for (const auto& c : cases) {
    CPrivateAVISBitmap bank;
    const platform::ReadResult r = bank.LoadImgBytes(file.data(), c.size, kImgPicture);
    EXPECT_EQ(r.status(), c.status) << c.name;
    EXPECT_EQ(r.taken(), c.taken) << c.name;
    EXPECT_EQ(bank.Count(), c.taken) << c.name;
    CPrivateAVISBitmap selected;
    EXPECT_EQ(selected.LoadImgBytesSelected(file.data(), c.size, kImgPicture, {0, 1}).status(), c.status) << c.name;
  }
  // The project loader hears of the cut through the project trace.
  const std::string dir = platform::MakePrivateTempFolder("bank");
  const std::string path = dir + "/cut.IMG";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size() - 1));
  const uint32_t level = g_DebugLevel.load();
  g_DebugLevel = level | kDebugProject;
  testing::internal::CaptureStderr();
  CPrivateAVISBitmap bank;
  EXPECT_EQ(bank.LoadImgFile(path, kImgPicture), 0);
  const std::string trace = testing::internal::GetCapturedStderr();
  g_DebugLevel = level;
  EXPECT_EQ(bank.Count(), 1u);
  EXPECT_NE(trace.find(path + ": runs past its end, 1 taken"), std::string::npos) << trace;
  platform::RemoveTree(dir);
}

// A 1-bit picture whose flag byte says its rows are byte-reversed 32-bit words
// is drawn from whole words a row; a record without them is not stored.
TEST(PictureBank, ReversedWordPicturesNeedWholeWordRows) {
  std::vector<uint8_t> shortRows = Picture(40, 2, 1, 12 + 10);  // plain rows: 5 bytes each
  shortRows[5] = 0x02;
  std::vector<uint8_t> wordRows = Picture(40, 2, 1, 12 + 16);
  wordRows[5] = 0x02;
  EXPECT_EQ(GfxGetPictureStoredBytes(wordRows.data()), 16);
  EXPECT_FALSE(IsPictureRecordComplete(shortRows.data(), shortRows.size()));
  EXPECT_TRUE(IsPictureRecordComplete(wordRows.data(), wordRows.size()));
  std::vector<uint8_t> file = ImgRecord("ZT", shortRows);
  const size_t second = file.size();
  Append(file, ImgRecord("ZT", wordRows));
  CPrivateAVISBitmap texts;
  EXPECT_EQ(texts.LoadImgBytes(file.data(), file.size(), kImgText).taken(), 1u);
  EXPECT_EQ(texts.Keys(), (std::vector<int32_t>{static_cast<int32_t>(second)}));
  // A project block counts plain rows (24 bytes here), so the picture's words
  // are not all in it: it is skipped and the picture behind it still stored.
  std::vector<uint8_t> block = Picture(40, 2, 1, 24);
  block[5] = 0x02;
  Append(block, Picture(2, 2, 8, 16));
  Append(block, {'\r', '\n'});
  CPrivateAVISBitmap bank;
  ProjectCursor cursor(block.data(), block.size());
  EXPECT_EQ(bank.ReadPictureBlocks(cursor, 40), 0);
  EXPECT_EQ(bank.Keys(), (std::vector<int32_t>{24}));
}

TEST(PictureBank, BmpIsConvertedTopDownWithoutPadding) {
  platform::ByteWriter w;
  w.Bytes("BM", 2);
  w.Zeros(16);
  w.U32LE(3);   // width
  w.U32LE(2);   // height
  w.U16LE(1);
  w.U16LE(24);  // bits
  w.U32LE(0);   // compression
  w.Zeros(54 - w.size());
  for (int row = 0; row < 2; ++row) {  // bottom row first, 12-byte rows
    for (int i = 0; i < 9; ++i) w.U8(static_cast<uint8_t>(row * 16 + i));
    w.Zeros(3);
  }
  std::vector<uint8_t> record;
  ASSERT_TRUE(ConvertBmpPicture(w.bytes().data(), w.size(), record));
  ASSERT_EQ(record.size(), 36u);
  EXPECT_EQ(platform::LoadU16BE(record.data()), 3);
  EXPECT_EQ(platform::LoadU16BE(record.data() + 2), 2);
  EXPECT_EQ(record[4], 24);
  EXPECT_EQ(record[12], 16);  // top row is the file's last
  EXPECT_EQ(record[21], 0);
  // Sizes that do not fit the image, or rows stored top-down, are not converted.
  std::vector<uint8_t> cut(w.bytes().begin(), w.bytes().end() - 1);
  EXPECT_FALSE(ConvertBmpPicture(cut.data(), cut.size(), record));
  std::vector<uint8_t> topDown = w.bytes();
  platform::StoreU32LE(topDown.data() + 22, static_cast<uint32_t>(-2));
  EXPECT_FALSE(ConvertBmpPicture(topDown.data(), topDown.size(), record));
  // Inside an .IMG file the converted record is what the bank keeps.
  std::vector<uint8_t> file = ImgRecord("ZA", w.bytes());
  CPrivateAVISBitmap bank;
  EXPECT_TRUE(bank.LoadImgBytes(file.data(), file.size(), kImgPicture));
  ASSERT_NE(bank.Find(0), nullptr);
  EXPECT_EQ(bank.Find(0)->GetLength(), 36u);
}

TEST(PictureBank, SelectedRecordsAreKeyedByTheirIndex) {
  std::vector<uint8_t> file;
  for (int i = 0; i < 50; ++i) {
    Append(file, ImgRecord(i % 2 ? "ZB" : "ZA", Picture(1, 1, 8, 14)));
  }
  CPrivateAVISBitmap bank;
  EXPECT_EQ(bank.LoadImgBytesSelected(file.data(), file.size(), kImgPicture, {3, 24, 46}).taken(), 2u);
  EXPECT_EQ(bank.Keys(), (std::vector<int32_t>{3, 24}));
}

TEST(PictureBank, UntaggedRecordsOfOldCeProjects) {
  std::vector<uint8_t> file = ImgRecord(nullptr, Picture(1, 1, 8, 14));
  const size_t untagged = file.size();
  Append(file, ImgRecord("ZA", Picture(1, 1, 8, 14)));
  ResetCoreGlobals();
  g_ModelId = 0xCE000010;
  g_ProjectFirmware = 0x30079;
  CPrivateAVISBitmap old;
  EXPECT_TRUE(old.LoadImgBytes(file.data(), file.size(), kImgPicture));
  EXPECT_EQ(old.Keys(), (std::vector<int32_t>{static_cast<int32_t>(untagged)}));
  // From 0x3007A the same bytes read as a tagged record of an unknown type,
  // two bytes longer, and the walk falls out of step.
  g_ProjectFirmware = 0x3007A;
  size_t size = 0;
  std::vector<uint8_t> content;
  EXPECT_FALSE(ReadImgRecord(file.data(), file.size(), size, content, kImgPicture));
  g_ProjectFirmware = 0x30079;
  EXPECT_FALSE(ReadImgRecord(file.data(), file.size(), size, content, kImgPicture));
  EXPECT_EQ(size, untagged);
  ResetCoreGlobals();
  ResetProjectGlobals();
}

TEST(PictureBank, MissingFileLoadsNothingAndFileLoadsLikeBytes) {
  CPrivateAVISBitmap bank;
  EXPECT_EQ(bank.LoadImgFile("/nonexistent/none.IMG", kImgPicture), 0);
  EXPECT_EQ(bank.Count(), 0u);
  const std::string dir = platform::MakePrivateTempFolder("bank");
  const std::string path = dir + "/p.IMG";
  std::vector<uint8_t> file = ImgRecord("ZA", Picture(2, 1, 8, 16));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  bank.LoadImgFile(path, kImgPicture);
  bank.LoadImgFile(path, kImgPicture);  // a second picture under a present key is dropped
  EXPECT_EQ(bank.Count(), 1u);
  platform::RemoveTree(dir);
}

// Only a regular file is read: a device, pipe or folder in its place loads
// nothing, at once, and the trace says why.
TEST(PictureBank, WhatIsNoFileLoadsNothingAtOnce) {
  platform::ScopedWatchdog watchdog(std::chrono::seconds(20), "loading picture files that are no files");
  const std::string dir = platform::MakePrivateTempFolder("bank");
  const std::string fifo = dir + "/fifo.IMG";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const uint32_t level = g_DebugLevel.load();
  g_DebugLevel = level | kDebugProject;
  for (const std::string& path : {std::string("/dev/zero"), fifo, dir}) {
    testing::internal::CaptureStderr();
    CPrivateAVISBitmap bank, selected;
    EXPECT_EQ(bank.LoadImgFile(path, kImgPicture), 0);
    EXPECT_EQ(selected.LoadImgFileSelected(path, kImgPicture, {0, 1}), 0);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bank.Count() + selected.Count(), 0u);
    EXPECT_NE(trace.find("cannot read " + path + ": is "), std::string::npos) << trace;
  }
  g_DebugLevel = level;
  platform::RemoveTree(dir);
}

TEST(PictureFormat, DataBytesByFormat) {
  uint8_t h[12] = {0, 3, 0, 1, 4};
  EXPECT_EQ(GfxGetPictureStoredBytes(h), 2);
  h[4] = 1;
  EXPECT_EQ(GfxGetPictureStoredBytes(h), 1);
  h[4] = 32;
  EXPECT_EQ(GfxGetPictureStoredBytes(h), 9);
  h[4] = 7;
  EXPECT_EQ(GfxGetPictureStoredBytes(h), 0);
  uint8_t old[12] = {0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0, 2};  // old header: height at 6-7
  EXPECT_EQ(GfxGetPictureStoredBytes(old), 3 * 2);
}

}  // namespace
