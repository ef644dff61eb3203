#include "vistell/core/message_box.h"

#include <gtest/gtest.h>

#include "platform/ui_services.h"
#include "platform/win_types.h"

namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetUiServices(&ui_); }
  void TearDown() override {
    platform::SetUiServices(nullptr);
    SetStringTableLoader(nullptr);
  }
  platform::RecordingUiServices ui_;
};

TEST_F(MessageBoxTest, FormatsAndShowsWithTheProgramCaption) {
  ui_.SetAnswer(IDYES);
  EXPECT_EQ(MessageBoxFormat(MB_YESNO | MB_ICONQUESTION, "連線 %s:%d", "127.0.0.1", 8000), IDYES);
  auto boxes = ui_.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"連線 127.0.0.1:8000");
  EXPECT_EQ(boxes[0].caption, u"Vistell");
  EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(MessageBoxTest, LongTextIsCutTo4095Characters) {
  std::string longText(5000, 'x');
  MessageBoxFormat(MB_OK, "%s", longText.c_str());
  ASSERT_EQ(ui_.Boxes().size(), 1u);
  EXPECT_EQ(ui_.Boxes()[0].text, std::u16string(4095, u'x'));
}

TEST_F(MessageBoxTest, TextByIdIsNotAFormat) {
  // The built-in text of 118 holds %s and %d; it must appear as written.
  MessageBoxById(MB_ICONERROR, 118);
  MessageBoxById(MB_OK, 999);
  auto boxes = ui_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"連線遠端%s失敗，錯誤碼%d");
  EXPECT_EQ(boxes[0].type, MB_ICONERROR);
  EXPECT_EQ(boxes[1].text, u"");
}

TEST_F(MessageBoxTest, StringTable) {
  EXPECT_EQ(LoadStringById(105), u"密碼輸入錯誤，請重新輸入密碼!!");
  EXPECT_EQ(LoadStringById(104).substr(0, 18), u"網路連線失敗，請檢查下列項目-\n\n1");
  EXPECT_EQ(LoadStringById(101), u"");

  SetStringTableLoader([](int id, std::u16string& out) {
    if (id == 105) out = u"Wrong password %n";
    else if (id == 1) out = std::u16string(600, u'y');
    else return false;
    return true;
  });
  EXPECT_EQ(LoadStringById(105), u"Wrong password %n");
  EXPECT_EQ(LoadStringById(1), std::u16string(511, u'y'));
  EXPECT_EQ(LoadStringById(106), u"");
  EXPECT_EQ(BuiltInStringById(106), u"遠端監控失去連線，是否重新連線?");
  MessageBoxById(MB_OK, 105);
  EXPECT_EQ(ui_.Boxes().at(0).text, u"Wrong password %n");
}

}  // namespace
