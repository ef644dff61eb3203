/*
 * Picks values out of a panel's information text and turns them into the decision whether the
 * update goes on. DecideAfterInfo ties the checks together: the model kind chooses between the
 * version check and the ROM check, and the password mark is looked at last. CheckFirmwareVersion
 * searches the whole text, so its value may end at the end of the text, whereas CheckRomType and
 * IsPasswordFlagSet see just the lines closed by "\r\n". No state is kept between calls.
 */
#include "reflasher/gui/info_checks.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr size_t kDottedValueMax = 31;

// The lines of the text, each without its "\r\n"; a rest without one is not a line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The step of 2 passes both characters of "\r\n".
  for (size_t end; (end = text.find(kLineEnd, start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The text behind key up to the next "\r\n" or the end; false when key is absent.
bool ValueBehind(const std::string& text, const std::string& key, std::string& value) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return false;
  const size_t start = at + key.size();
  const size_t end = text.find(kLineEnd, start);
  value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return true;
}

// The text between the line's last "(" and last ")"; false when either is missing.
bool Parenthesised(const std::string& line, std::string& inside) {
  const size_t open = line.rfind('(');
  if (open == std::string::npos) return false;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  // With ")" before "(" the line still counts as having parentheses, with nothing inside.
  inside = close > open ? line.substr(open + 1, close - open - 1) : std::string();
  return true;
}

// A hexadecimal number as a 32-bit unsigned conversion gives it, where a value
// too large for 32 bits becomes the largest one.
int32_t HexToInt32(const std::string& digits) {
  errno = 0;
  unsigned long long value = strtoull(digits.c_str(), nullptr, 16);
  // FFFFFFFFF fits 64 bits and sets no errno, so the range test is needed beside ERANGE. The
  // capped value 0xFFFFFFFF becomes -1 in the signed result.
  if (errno == ERANGE || value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace

int SplitText(const std::string& text, const std::string& delim, std::vector<std::string>& pieces) {
  pieces.clear();
  if (text.empty() || delim.empty()) return 0;
  // Only the first character of delim cuts.
  const char d = delim[0];
  size_t start = 0;
  for (size_t at; (at = text.find(d, start)) != std::string::npos; start = at + 1) {
    pieces.push_back(text.substr(start, at - start));
  }
  // When the text ends in a delimiter, start equals its size and no empty piece is added: "X1|"
  // gives just "X1".
  if (start < text.size()) pieces.push_back(text.substr(start));
  return static_cast<int>(pieces.size());
}

std::string ParseDottedNumber(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '.') out += c;
  }
  return out;
}

int CheckFirmwareVersion(const std::string& text) {
  std::string value;
  if (!ValueBehind(text, "Firmware Version: ", value)) return 0;
  const size_t dot = value.find('.');
  if (dot == std::string::npos) return 0;
  // Three digits behind the dot are filled up to four, so "1.090" becomes "1.0900", then "10900"
  // and 0x10900, which passes. "1.09" is not filled up and stays 0x109, which fails.
  if (value.size() - dot - 1 == 3) value += "0";
  if (HexToInt32(ParseDottedNumber(value).substr(0, kDottedValueMax)) < 0x10900) return 0;
  std::string model;
  if (!ValueBehind(text, "Model Type: ", model)) return 0;
  return model == "QMX-A31PKRN2" || model == "QMX-AE31PKRN2" ? 1 : 0;
}

int CheckRomType(const std::string& text, const CFirmwareTypeArray& types) {
  const std::vector<std::string> lines = Lines(text);
  std::string rom;
  for (const std::string& line : lines) {
    // The first line that starts with "FlashRom" and has both parentheses decides; one without
    // them is passed over.
    if (line.rfind("FlashRom", 0) == 0 && Parenthesised(line, rom)) break;
    rom.clear();
  }
  std::string model;
  for (const std::string& line : lines) {
    const size_t at = line.find("Model Type: ");
    if (at != std::string::npos) {
      // 12 is the length of "Model Type: ", which may stand anywhere in the line.
      model = line.substr(at + 12);
      break;
    }
  }
  std::string accepted;
  for (const auto& record : types) {
    // The package names a model without the prefix: "B070" matches the panel's "QMX-B070" in any
    // letter case. The first matching record decides.
    if (strcasecmp(("QMX-" + record->modelName).c_str(), model.c_str()) == 0) {
      accepted = record->romTypes;
      break;
    }
  }
  std::vector<std::string> pieces;
  SplitText(accepted, "|", pieces);
  for (const std::string& piece : pieces) {
    // Unlike the model name, the ROM type must match exactly, letter case included.
    if (piece == rom) return 1;
  }
  return 0;
}

bool IsPasswordFlagSet(const std::string& text, uint8_t modelKind) {
  // For other kinds the key is empty and so matches each line; the first with parentheses then
  // decides.
  const std::string key = modelKind == 1 ? "File Version" : modelKind == 2 ? "Battery(%)" : "";
  for (const std::string& line : Lines(text)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string number;
    if (!Parenthesised(line, number)) continue;
    // atoi gives 0 for text that does not start with a number, so such a mark counts as not set.
    return atoi(number.c_str()) != 0;
  }
  return false;
}

InfoDecision DecideAfterInfo(const std::string& text, uint8_t modelKind, const CFirmwareTypeArray& types) {
  InfoDecision decision;
  if (text.empty()) return decision;
  if (modelKind == 1) {
    decision.imageHeaderChecked = true;
    decision.imageHeaderFlag = CheckFirmwareVersion(text);
  } else if (modelKind == 2 && !CheckRomType(text, types)) {
    // A refused ROM type returns before the password mark is read, so result 0 is never
    // overwritten.
    decision.result = 0;
    decision.romMismatch = true;
    return decision;
  }
  decision.result = IsPasswordFlagSet(text, modelKind) ? 2 : 1;
  return decision;
}
