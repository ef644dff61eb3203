// The panel's own view of its screen project: the screens and elements the
// runtime's project reader makes of it, with the few keys a panel acts on
// that the viewer never keeps (where a screen key leads, for one).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/win_types.h"

namespace panelsim {

struct PanelItem {
  std::array<uint8_t, 20> address{};
  uint8_t memLen = 0;
  uint16_t count = 0;
  bool Set() const {
    for (uint8_t b : address)
      if (b) return true;
    return false;
  }
};

// One column of a data table as its page records carry it.
struct PanelListColumn {
  uint8_t kind = 0;     // 0 number, 1 string, 2 state
  uint32_t bytes = 0;   // bytes of the cell in a record
  int32_t states = 0;   // states of a state column
};

struct PanelElement {
  uint32_t id = 0;
  uint32_t typeCode = 0;
  RECT rect{};
  PanelItem read;
  PanelItem write;
  uint8_t writeFormat = 0;
  // What the panel holds an entry on this input to, as the project gives it
  // (the numbers the keypad's Max/Min line shows): the raw limits of a number
  // and its digits after the point; limited is false when the project gives an
  // input no limits. A text input holds textLength characters (0: not given).
  bool limited = false;
  uint32_t minValue = 0, maxValue = 0;
  uint8_t decimals = 0;
  int32_t textLength = 0;
  // The operator level a touch on it needs ("Level").
  uint8_t level = 0;
  // "[Element]" keys as the project wrote them (first occurrence of each).
  std::map<std::string, std::string> keys;
  // Data tables (Type 19, SubType 3): the columns their pages carry.
  std::vector<PanelListColumn> listColumns;
  uint16_t Type() const { return static_cast<uint16_t>(typeCode & 0xFFFF); }
  uint16_t SubType() const { return static_cast<uint16_t>(typeCode >> 16); }
  // A key as a number; fallback when missing.
  int32_t Number(const std::string& key, int32_t fallback) const;
};

struct PanelScreen {
  uint16_t number = 0;
  RECT rect{};
  bool subScreen = false;
  bool titleBar = false;  // "IsUseTitleBar": a sub-screen window with a title bar
  std::vector<PanelElement> elements;
  // The screen's aux keys ("KeyID" among their keys), which no touch reaches.
  std::vector<PanelElement> auxKeys;
  // The items the viewer registers for this screen while it reads the
  // project (elements and aux keys alike), in that order: the order in
  // which a poll record lists their values.
  std::vector<PanelItem> polled;
};

struct PanelProject {
  std::vector<PanelScreen> screens;
  uint16_t defaultScreen = 0;
  // Words in one sample of each history buffer ("[History]" ReadMemLen<n>).
  std::vector<uint16_t> historyWords;
  // "[Application]": the level the panel starts at, and whether a touch that
  // needs a higher one asks for a password ("LevelPrompt").
  uint8_t startLevel = 0;
  bool levelPrompt = false;
  // The "[Alarm]" and "[History]" keys in project order.
  std::vector<std::pair<std::string, std::string>> alarmKeys, historyKeys;
};

// Reads a stored (gzip) project. Loading runs the runtime's reader, which
// sets the project globals of this process as any load does. False with a
// message when the project cannot be read.
bool ReadPanelProject(const std::vector<uint8_t>& stored, PanelProject& project, std::string* error);

// The unpacked content of a gzip file, at most limit bytes; empty on failure.
std::vector<uint8_t> Gunzip(const std::vector<uint8_t>& stored, size_t limit);

}  // namespace panelsim
