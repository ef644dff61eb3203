// The bezel picture of a model from a model database, and presses on its keys.
#include "vistell/shell/bezel_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QPainter>
#include <fstream>

#include "platform/folders.h"
#include "vistell/core/model_database.h"
#include "vistell/shell/testing/shell_test_util.h"

namespace {

class BezelViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dat = folder_.path + "/Panel.dat";
    std::ofstream(dat) << "[AE31C100]\nWidth=640\nHeight=480\nLeft=88\nTop=42\nMylar=QMX-AE31.BMP\n"
                          "[AE630000]\nLeft=166\nTop=61\nMylar=QMX-AE63.BMP\n"
                          "[AE72C160]\nMylar=Missing.bmp\n"
                          "[BE213840]\nLeft=48\nTop=40\nMylar=QMX-B21E384.bmp\n";
    SetPanelDatPath(dat);
  }
  void TearDown() override { SetPanelDatPath(""); }

  ScopedTempFolder folder_;
  std::vector<int> pressed_;
  BezelView view_{[this](int key) { pressed_.push_back(key); }};
};

TEST_F(BezelViewTest, LoadsThePictureOfTheModel) {
  // The build draws the pictures beside the programs (target bezel_pictures).
  if (access(platform::JoinPath(platform::ProgramFolder(), "QMX-AE31.BMP").c_str(), R_OK) != 0)
    GTEST_SKIP() << "the bezel pictures have not been generated in the program folder";
  ASSERT_TRUE(view_.Load(0xAE31C100));
  EXPECT_EQ(view_.picture().size(), QSize(840, 564));
  EXPECT_EQ(view_.displayOffset(), QPoint(88, 42));
  QImage canvas(840, 564, QImage::Format_RGB32);
  canvas.fill(Qt::magenta);
  QPainter painter(&canvas);
  view_.Paint(painter);
  painter.end();
  EXPECT_EQ(canvas, view_.picture());

  // Zoomed, every picture pixel covers its block of the window.
  QImage zoomed(1680, 1128, QImage::Format_RGB32);
  zoomed.fill(Qt::magenta);
  QPainter zoomPainter(&zoomed);
  view_.Paint(zoomPainter, 2.0f, 2.0f);
  zoomPainter.end();
  for (const QPoint at : {QPoint(0, 0), QPoint(839, 563), QPoint(88, 42), QPoint(400, 300)}) {
    EXPECT_EQ(zoomed.pixel(2 * at.x(), 2 * at.y()), view_.picture().pixel(at)) << at.x() << "," << at.y();
    EXPECT_EQ(zoomed.pixel(2 * at.x() + 1, 2 * at.y() + 1), view_.picture().pixel(at)) << at.x() << "," << at.y();
  }

  // A model whose picture is missing has none; its keys still count.
  EXPECT_FALSE(view_.Load(0xAE72C160));
  EXPECT_FALSE(view_.HasPicture());
  EXPECT_EQ(view_.keys().count(), 6);
  // A model not in the database: nothing.
  EXPECT_FALSE(view_.Load(0x12345678));
  EXPECT_EQ(view_.keys().count(), 0);
}

TEST_F(BezelViewTest, PressesOnlyOnAKey) {
  struct Case {
    uint32_t model;
    int32_t x, y;
    int key;  // 0: no key
  } cases[] = {
      {0xAE31C100, 800, 70, 1}, {0xAE31C100, 801, 70, 0}, {0xAE31C100, 760, 460, 7}, {0xAE31C100, 300, 300, 0},
      {0xAE630000, 100, 200, 7}, {0xAE630000, 830, 450, 5}, {0xAE72C160, 800, 369, 4},
      {0xBE213840, 800, 70, 0},  {0x12345678, 760, 460, 0},
  };
  for (const Case& c : cases) {
    pressed_.clear();
    view_.Load(c.model);
    EXPECT_EQ(view_.PressAt(c.x, c.y), c.key != 0) << std::hex << c.model << std::dec << " " << c.x << "," << c.y;
    if (c.key != 0) {
      EXPECT_EQ(pressed_, std::vector<int>{c.key});
    } else {
      EXPECT_TRUE(pressed_.empty());
    }
  }
}

}  // namespace
