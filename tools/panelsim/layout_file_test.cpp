/*
 * Loads layout texts into a PanelSim built from an empty configuration and checks the poll reply
 * or the error text that results. The last test reads model codes back from project bytes made in
 * memory.
 */
#include "tools/panelsim/layout_file.h"

#include <gtest/gtest.h>

#include "platform/byte_io.h"
#include "tools/panelsim/project_bytes.h"

namespace {

TEST(LayoutFile, ScreensItemsAndValuesMakeThePollReply) {
  panelsim::PanelSim sim({});
  std::string error;
  ASSERT_TRUE(panelsim::LoadLayoutText("# demo\nscreen 1 0 0 0 799 479\nitem 0100 3 2 5 6\n"
                                       "screen 2\nitem 0200 255 1 9\nopen 2 1\n",
                                       sim, &error))
      << error;
  std::vector<uint8_t> reply = sim.BuildScreenData();
  // Head, then screen 2 (23 + 1) and screen 1 (23 + 8), in the "open" order.
  ASSERT_EQ(reply.size(), 48u + 24 + 31);
  // The head takes 48 bytes, so screen 2 starts at 48; its number lies 4 bytes in and its item
  // values 23 bytes in.
  EXPECT_EQ(platform::LoadU16LE(&reply[48 + 4]), 2);
  EXPECT_EQ(reply[48 + 23], 9);
  EXPECT_EQ(platform::LoadU16LE(&reply[72 + 4]), 1);
  // The rectangle starts 7 bytes in, 4 bytes a side, so the third number, 799, is 8 further on.
  EXPECT_EQ(platform::LoadU32LE(&reply[72 + 7 + 8]), 799u);
  EXPECT_EQ(platform::LoadU32LE(&reply[72 + 23 + 4]), 6u);
}

TEST(LayoutFile, BadLinesAreReportedWithTheirNumber) {
  panelsim::PanelSim sim({});
  std::string error;
  EXPECT_FALSE(panelsim::LoadLayoutText("item 01 3 1\n", sim, &error));
  EXPECT_EQ(error, "line 1: item before any screen");
  EXPECT_FALSE(panelsim::LoadLayoutText("screen 1\nscreen 0\n", sim, &error));
  EXPECT_EQ(error.rfind("line 2:", 0), 0u);
  EXPECT_FALSE(panelsim::LoadLayoutText("bogus\n", sim, &error));
}

TEST(ProjectHeader, ModelCodeComesFromTheGzipHeader) {
  EXPECT_EQ(panelsim::ReadProjectModelCode(panelsim::MakeProjectFile(0xCE001234, "x")), 0xCE001234u);
  EXPECT_EQ(panelsim::ReadProjectModelCode({1, 2, 3}), 0u);
  EXPECT_EQ(panelsim::ReadProjectModelCode(panelsim::Gzip({0x47, 0x5A, 0})), 0u);  // too short
}

}  // namespace
