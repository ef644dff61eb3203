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

}  // namespace
