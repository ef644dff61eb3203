/*
 * Runs the message box functions against a recording UI service and compares the text, caption and
 * type it received. The string table is checked first with the built-in texts and then with a
 * loader installed.
 */
#include "vistell/core/message_box.h"

#include <gtest/gtest.h>

#include "platform/ui_services.h"
#include "platform/win_types.h"

namespace {

// Ids no text has: 101 is the About entry's caption, not in the table.
constexpr StringId kAboutEntry = static_cast<StringId>(101);
constexpr StringId kNoText = static_cast<StringId>(999);
constexpr StringId kLoaderOnly = static_cast<StringId>(1);

// The UI service and the loader are program-wide, so each test sets up the first and resets both;
// the service pointer must be cleared before ui_ is destroyed.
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
  // Each 'x' is one UTF-16 unit, so the cut falls at exactly 4095.
  std::string longText(5000, 'x');
  MessageBoxFormat(MB_OK, "%s", longText.c_str());
  ASSERT_EQ(ui_.Boxes().size(), 1u);
  EXPECT_EQ(ui_.Boxes()[0].text, std::u16string(4095, u'x'));
}

TEST_F(MessageBoxTest, TextByIdIsNotAFormat) {
  // The built-in text holds %s and %d; it must appear as written.
  MessageBoxById(MB_ICONERROR, StringId::kConnectToAddressFailed);
  // A missing id still opens a box, which is why two are expected.
  MessageBoxById(MB_OK, kNoText);
  auto boxes = ui_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"連線遠端%s失敗，錯誤碼%d");
  EXPECT_EQ(boxes[0].type, MB_ICONERROR);
  EXPECT_EQ(boxes[1].text, u"");
}

TEST_F(MessageBoxTest, StringTable) {
  EXPECT_EQ(LoadStringById(StringId::kWrongPasswordEnterAgain), u"密碼輸入錯誤，請重新輸入密碼!!");
  EXPECT_EQ(LoadStringById(StringId::kNetworkConnectionFailed).substr(0, 18), u"網路連線失敗，請檢查下列項目-\n\n1");
  EXPECT_EQ(LoadStringById(kAboutEntry), u"");

  // Knows two ids and refuses the rest, which separates a loader's own text from a missing one.
  SetStringTableLoader([](StringId id, std::u16string& out) {
    // The "%n" would show up as a fault if the text were ever used as a format.
    if (id == StringId::kWrongPasswordEnterAgain) out = u"Wrong password %n";
    else if (id == kLoaderOnly) out = std::u16string(600, u'y');
    else return false;
    return true;
  });
  EXPECT_EQ(LoadStringById(StringId::kWrongPasswordEnterAgain), u"Wrong password %n");
  // The loader gave 600 units, so its texts are cut like the built-in ones.
  EXPECT_EQ(LoadStringById(kLoaderOnly), std::u16string(511, u'y'));
  // The built-in table has this id, yet the loader's refusal leaves it empty.
  EXPECT_EQ(LoadStringById(StringId::kLinkLostReconnectQuestion), u"");
  EXPECT_EQ(BuiltInStringById(StringId::kLinkLostReconnectQuestion), u"遠端監控失去連線，是否重新連線?");
  MessageBoxById(MB_OK, StringId::kWrongPasswordEnterAgain);
  EXPECT_EQ(ui_.Boxes().at(0).text, u"Wrong password %n");
}

}  // namespace
