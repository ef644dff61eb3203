#include "vistell/shell/panel_key_map.h"

#include <gtest/gtest.h>

#include <Qt>

namespace {

// Expected codes are the US keyboard's virtual keys, by hand.
TEST(PanelKeyMapTest, KeysBecomeTheKeyOfTheirPlace) {
  struct Case {
    int qt;
    uint32_t key;
  } cases[] = {
      {Qt::Key_5, 0x35},           {Qt::Key_Percent, 0x35},      {Qt::Key_Exclam, 0x31},
      {Qt::Key_ParenRight, 0x30},  {Qt::Key_Q, 0x51},            {Qt::Key_Z, 0x5A},
      {Qt::Key_Minus, 189},        {Qt::Key_Underscore, 189},    {Qt::Key_Equal, 187},
      {Qt::Key_Plus, 187},         {Qt::Key_BracketLeft, 219},   {Qt::Key_BraceRight, 221},
      {Qt::Key_Semicolon, 186},    {Qt::Key_Colon, 186},         {Qt::Key_Apostrophe, 222},
      {Qt::Key_QuoteDbl, 222},     {Qt::Key_QuoteLeft, 192},     {Qt::Key_AsciiTilde, 192},
      {Qt::Key_Comma, 188},        {Qt::Key_Less, 188},          {Qt::Key_Period, 190},
      {Qt::Key_Greater, 190},      {Qt::Key_Slash, 191},         {Qt::Key_Question, 191},
      {Qt::Key_Backslash, 220},    {Qt::Key_Bar, 220},           {Qt::Key_Space, 32},
      {Qt::Key_Backspace, 8},      {Qt::Key_Return, 13},         {Qt::Key_Enter, 13},
      {Qt::Key_Delete, 46},        {Qt::Key_F1, 0},              {Qt::Key_Shift, 0},
      {Qt::Key_Left, 0},           {Qt::Key_Escape, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.key, PanelKeyOfQtKey(c.qt)) << std::hex << c.qt;
}

TEST(VirtualKeyOf, GivesTheWindowsKeyCodesThePanelExpects) {
  // Codes of the Windows virtual-key table (US layout); a key stands for
  // its place on the keyboard, whatever the shift state or the block (Qt
  // gives the character: "_" is the minus key shifted, "!" the 1 key).
  struct Case {
    int key;
    uint32_t code;
  } cases[] = {
      {Qt::Key_Period, 0xBE},       {Qt::Key_Minus, 0xBD},      {Qt::Key_Comma, 0xBC},
      {Qt::Key_Plus, 0xBB},         {Qt::Key_Equal, 0xBB},      {Qt::Key_Semicolon, 0xBA},
      {Qt::Key_Slash, 0xBF},        {Qt::Key_QuoteLeft, 0xC0},  {Qt::Key_BracketLeft, 0xDB},
      {Qt::Key_Backslash, 0xDC},    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
      {Qt::Key_Underscore, 0xBD},   {Qt::Key_Exclam, '1'},      {Qt::Key_7, '7'},
      {Qt::Key_A, 'A'},             {Qt::Key_F2, 0x71},         {Qt::Key_Return, 0x0D},
      {Qt::Key_Enter, 0x0D},        {Qt::Key_Left, 0x25},       {Qt::Key_Escape, 0x1B},
      {Qt::Key_MediaPlay, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.code, VirtualKeyOf(c.key)) << "Qt key 0x" << std::hex << c.key;
}

}  // namespace
