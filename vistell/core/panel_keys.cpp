/*
 * Finds the key for a character, letters by arithmetic and the rest by searching one table of
 * plain and shifted characters.
 */
#include "vistell/core/panel_keys.h"

#include <cstring>

namespace panel_key {

namespace {

// Each row: the key, then its unshifted and shifted characters.
struct Place {
  uint32_t key;
  char plain, shifted;
};

constexpr Place kPlaces[] = {
    {0x31, '1', '!'},        {0x32, '2', '@'},     {0x33, '3', '#'},        {0x34, '4', '$'},
    {0x35, '5', '%'},        {0x36, '6', '^'},     {0x37, '7', '&'},        {0x38, '8', '*'},
    {0x39, '9', '('},        {0x30, '0', ')'},     {kMinus, '-', '_'},      {kEquals, '=', '+'},
    {kOpenBracket, '[', '{'}, {kCloseBracket, ']', '}'}, {kSemicolon, ';', ':'}, {kQuote, '\'', '"'},
    {kGrave, '`', '~'},      {kComma, ',', '<'},   {kPeriod, '.', '>'},     {kSlash, '/', '?'},
    {kBackslash, '\\', '|'}, {kSpace, ' ', ' '},
};

}  // namespace

uint32_t ForCharacter(char c) {
  // Both cases share a key: 'c' and 'C' each give 0x41 + 2 = 0x43.
  if (c >= 'a' && c <= 'z') return kLetterA + static_cast<uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return kLetterA + static_cast<uint32_t>(c - 'A');
  // '%' matches the shifted side of the '5' row and gives 0x35. No character stands in two rows,
  // so their order is free.
  for (const Place& p : kPlaces)
    if (c == p.plain || c == p.shifted) return p.key;
  return 0;
}

}  // namespace panel_key
