#include "vistell/core/model_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/folders.h"
#include "vistell/core/bezel_keys.h"

namespace {

class ModelDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::MakePrivateTempFolder("models");
    path_ = dir_ + "/Panel.dat";
    std::ofstream(path_) << "[0000ABCD]\r\nWidth=480\r\nVersion=3.007A\r\nBPP=65536\r\nLeft=12\r\nSupport=1\r\n"
                            "Mylar=\r\n[CE000010]\r\nWidth=800\r\nHeight=480\r\nMylar=Bezel.bmp\r\nTop=7\r\n";
    SetPanelDatPath(path_);
  }
  void TearDown() override {
    SetPanelDatPath("");
    platform::RemoveTree(dir_);
  }
  std::string dir_, path_;
};

TEST_F(ModelDatabaseTest, SectionsAreEightHexDigitsAndMissingKeysKeepDefaults) {
  int32_t w = 0, h = 0;
  GetPanelSize(0xABCD, &w, &h);
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(GetPanelBpp(0xABCD), 65536);
  EXPECT_EQ(GetPanelBpp(0xCE000010), 16);
  EXPECT_EQ(IsModelSupported(0xABCD), 1);
  EXPECT_EQ(IsModelSupported(0xCE000010), 0);
  uint16_t left = 99, top = 99;
  GetBezelOffset(0xABCD, &left, &top);
  EXPECT_EQ(left, 12);
  EXPECT_EQ(top, 99);  // no "Top": the caller's value stays
}

TEST_F(ModelDatabaseTest, VersionTextStaysFromThePreviousQuery) {
  EXPECT_STREQ(GetPanelVersion(0xABCD), "3.007A");
  EXPECT_STREQ(GetPanelVersion(0xCE000010), "3.007A");
}

TEST_F(ModelDatabaseTest, EmptyMylarIsNoBezel) {
  char buffer[256] = "untouched";
  EXPECT_EQ(GetBezelBitmapPath(0xABCD, buffer, sizeof(buffer)), 0u);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(GetBezelBitmapPath(0xCE000010, buffer, sizeof(buffer)), 9u);
  EXPECT_EQ(std::string(buffer), platform::JoinPath(platform::ProgramFolder(), "Bezel.bmp"));
}

TEST_F(ModelDatabaseTest, MissingFileGivesEveryDefault) {
  SetPanelDatPath(dir_ + "/none.dat");
  int32_t w = 0, h = 0;
  GetPanelSize(0xABCD, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(GetPanelBpp(0xABCD), 16);
  EXPECT_EQ(IsModelSupported(0xABCD), 0);
}

// The defaults come back instead, so nothing is ever sized from it, and the
// reason names the model; the bounds themselves are taken.
TEST_F(ModelDatabaseTest, ScreensBeyond1024By768OrNotPositiveAreRefused) {
  const struct {
    const char* width;
    const char* height;
    bool taken;
  } cases[] = {
      {"1025", "768", false}, {"1024", "769", false},  {"2000", "1500", false}, {"65535", "65535", false},
      {"0", "480", false},    {"640", "0", false},     {"-1", "480", false},    {"640", "-768", false},
      {"99999999999", "480", false}, {"1024", "768", true}, {"1", "1", true},  {"800", "480", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    std::ofstream(path_) << "[AE320401]\r\nWidth=" << c.width << "\r\nHeight=" << c.height << "\r\n";
    int32_t w = -7, h = -7;
    std::string problem;
    EXPECT_EQ(GetPanelSize(0xAE320401, &w, &h, &problem), c.taken);
    if (c.taken) {
      EXPECT_EQ(std::to_string(w), c.width);
      EXPECT_EQ(std::to_string(h), c.height);
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_EQ(w, 320);
      EXPECT_EQ(h, 240);
      EXPECT_NE(problem.find("AE320401"), std::string::npos) << problem;
      EXPECT_NE(problem.find("1024 x 768"), std::string::npos) << problem;
    }
  }
}

// Bytes this thread has read so far, as the kernel counts them.
uint64_t BytesReadByThisThread() {
  std::ifstream io("/proc/thread-self/io");
  for (std::string key; io >> key;) {
    uint64_t value = 0;
    io >> value;
    if (key == "rchar:") return value;
  }
  return 0;
}

// A change, in place or by a new file, is seen at the next query. A file
// changed within the last moments is read at every query: its times cannot
// yet tell it from a change still to come.
TEST_F(ModelDatabaseTest, AnUnchangedFileIsReadOnceAndAChangeIsSeen) {
  const std::string padding = "; " + std::string(64 << 10, '-') + "\r\n";
  const auto write = [&](const std::string& width) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        << padding << "[AE320401]\r\nWidth=" << width << "\r\nHeight=480\r\nBPP=256\r\n";
  };
  write("640");
  // The file settles: its change time lags the clock by over a timestamp step.
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  for (int i = 0; i < 100 && time(nullptr) <= st.st_ctime + 2; ++i) platform::SleepMs(50);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(GetPanelSize(0xAE320401, &w, &h));
  EXPECT_EQ(w, 640);
  const uint64_t before = BytesReadByThisThread();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(GetPanelBpp(0xAE320401), 256);
    EXPECT_EQ(GetPanelSize(0xAE320401, &w, &h) ? w : 0, 640);
  }
  EXPECT_LT(BytesReadByThisThread() - before, padding.size()) << "the file was read again";

  write("800");  // in place, the same size
  EXPECT_EQ(GetPanelSize(0xAE320401, &w, &h) ? w : 0, 800);
  const std::string other = dir_ + "/other.dat";
  std::ofstream(other, std::ios::binary) << "[AE320401]\r\nWidth=320\r\nHeight=240\r\n";
  ASSERT_EQ(std::rename(other.c_str(), path_.c_str()), 0);
  EXPECT_EQ(GetPanelSize(0xAE320401, &w, &h) ? w : 0, 320);
  ASSERT_EQ(std::remove(path_.c_str()), 0);
  EXPECT_EQ(GetPanelBpp(0xAE320401), 16) << "a missing file gives the default";
}

// The file shipped beside the programs covers every series at every size and
// colour mode the painter can show.
TEST(ShippedModelDatabase, CoversTheSeriesSizesAndColourModes) {
  SetPanelDatPath("");
  for (uint32_t series : {0xAEu, 0xB2u, 0x12u, 0xCEu}) {
    for (auto [sizeCode, width, height] : {std::tuple{0x32u, 320, 240}, {0x64u, 640, 480}, {0xA4u, 1024, 768}}) {
      for (auto [colourCode, colours] : {std::pair{0x04u, 16}, {0x08u, 256}, {0x10u, 65536}}) {
        const uint32_t model = (series << 24) | (sizeCode << 16) | (colourCode << 8) | 1;
        int32_t w = 0, h = 0;
        GetPanelSize(model, &w, &h);
        EXPECT_EQ(IsModelSupported(model), 1) << std::hex << model;
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(GetPanelBpp(model), colours);
      }
    }
  }
  EXPECT_EQ(IsModelSupported(0xAE32FF01), 0);
}

// Every model that has keys on its bezel can be opened from a project: it is
// supported, and its bezel picture is the one drawn with its keys, the
// display at the place and size the picture leaves for it.
TEST(ShippedModelDatabase, ModelsWithBezelKeysHaveTheirKeyedPictures) {
  SetPanelDatPath("");
  const struct {
    uint32_t model;
    const char* picture;
    int keys;
  } models[] = {
      {0xAE31C100, "QMX-AE31.BMP", 7}, {0xAE31C160, "QMX-AE31.BMP", 7}, {0xAE31C200, "QMX-AE31.BMP", 7},
      {0xAE460000, "QMX-AE46.BMP", 4}, {0xAE46C000, "QMX-AE46.BMP", 4}, {0xAE72C160, "QMX-AE72.BMP", 6},
      {0xAE630000, "QMX-AE63.BMP", 10}, {0xBE213840, "QMX-B21E384.bmp", 0},
  };
  for (const auto& m : models) {
    SCOPED_TRACE(::testing::Message() << std::hex << m.model);
    EXPECT_EQ(IsModelSupported(m.model), 1);
    char path[512] = {};
    ASSERT_GT(GetBezelBitmapPath(m.model, path, sizeof path), 0u);
    const std::string file = std::string(path).substr(std::string(path).rfind('/') + 1);
    EXPECT_EQ(file, m.picture);
    const BezelPicture* picture = nullptr;
    for (const BezelPicture& p : BezelPictures())
      if (file == p.fileName) picture = &p;
    ASSERT_NE(picture, nullptr);
    uint16_t left = 0, top = 0;
    GetBezelOffset(m.model, &left, &top);
    EXPECT_EQ(left, picture->displayLeft);
    EXPECT_EQ(top, picture->displayTop);
    int32_t w = 0, h = 0;
    GetPanelSize(m.model, &w, &h);
    EXPECT_EQ(w, picture->displayWidth);
    EXPECT_EQ(h, picture->displayHeight);
    BezelKeys keys;
    keys.Select(m.model);
    EXPECT_EQ(keys.count(), m.keys);
    if (m.keys) {
      EXPECT_EQ(keys.set(), picture->keys);
    }
  }
}

}  // namespace
