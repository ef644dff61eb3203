/*
 * Makes elements from type codes in two steps: the code, panel series and project firmware give a
 * class name, and the name gives a constructor from a registry filled at run time. Most names sit
 * in a constant table, while a few wide ranges and the firmware case are tested in code first. A
 * map remembers what each factory name found, misses included, and one mutex guards both it and
 * the registry. A class has to be registered before its elements are created, because until then
 * its name yields a plain CElement.
 */
#include "vistell/core/element_factory.h"

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mutex.h"
#include "vistell/core/debug.h"
#include "vistell/core/dummy_element.h"
#include "vistell/core/globals.h"
#include "vistell/core/series.h"

namespace {

// One row per code, the class on A, B and CE models and on models of no series
// (null: the factory makes nothing there).
struct FactoryRow {
  // The two halves of a type code: type is the low 16 bits, subType the high 16.
  uint16_t type;
  uint16_t subType;
  const char* a;
  const char* b;
  const char* ce;
  const char* none;
};

// Fills all four series columns with one name, for classes that do not vary by model.
#define SAME(name) name, name, name, name

// Codes absent here fall to CDummyElement, such as 7:6. Types 1 and 12 and the code 6:1 are
// answered before the table is searched, so a row for 1:1, 12:1 or 6:1 would never be reached.
constexpr FactoryRow kRows[] = {
    {2, 1, "CLampPart1Box", "CLampPart1Box", "CLampPart1BoxCE", "CLampPart1Box"},
    {2, 2, "CLampPart2Box", "CLampPart2Box", "CLampPart2BoxCE", "CLampPart2Box"},
    {2, 3, SAME("CLampPart3Box")},
    {3, 1, "CBarPart1Box", "CBarPart1Box", "CBarPart1BoxCE", "CBarPart1Box"},
    {3, 2, "CBarPart2Box", "CBarPart2BoxC", "CBarPart2BoxCE", nullptr},
    {4, 1, "CMeterPart1Box", "CMeterPart1BoxB", "CMeterPart1BoxCE", nullptr},
    {4, 2, "CMeterPart2Box", "CMeterPart2BoxB", "CMeterPart2BoxCE", nullptr},
    {4, 3, "CMeterPart3Box", "CMeterPart3BoxB", "CMeterPart3BoxCE", nullptr},
    {5, 1, "CDisplayNumberBox", "CDisplayNumberBox", "CDisplayNumberBoxCE", "CDisplayNumberBox"},
    {5, 2, "CDisplayStringBox", "CDisplayStringBox", "CDisplayStringBoxCE", "CDisplayStringBox"},
    {5, 3, "CDisplayDate", "CDisplayDate", "CDisplayDateCE", "CDisplayDate"},
    {5, 4, "CDisplayTime", "CDisplayTime", "CDisplayTimeCE", "CDisplayTime"},
    {5, 5, "CDisplayWeek", "CDisplayWeek", "CDisplayWeekCE", "CDisplayWeek"},
    {5, 6, "CDisplayNormMsg", "CDisplayNormMsg", "CDisplayNormMsgCE", "CDisplayNormMsg"},
    {5, 7, "CDisplaySlogan", "CDisplaySloganC", "CDisplaySloganCE", nullptr},
    {6, 2, "CInputStringBox", "CInputStringBox", "CInputStringBoxCE", "CInputStringBox"},
    {6, 3, "CInputStringBox", "CInputStringBox", "CInputStringBoxCE", "CInputStringBox"},
    {7, 1, SAME("CMovePart1Box")},
    {7, 2, SAME("CMovePart2Box")},
    {7, 3, SAME("CMovePart3Box")},
    {7, 4, SAME("CMovePart4Box")},
    {7, 5, SAME("CMovePart5Box")},
    {7, 7, SAME("CMovePart7Box")},
    {8, 1, SAME("CCurvePart1Box")},
    {8, 2, SAME("CCurvePart2Box")},
    {8, 3, SAME("CCurvePart3Box")},
    {8, 4, SAME("CCurvePart4Box")},
    {9, 1, "CHistoryPart1Box", "CHistoryPart1BoxB", "CHistoryPart1BoxCE", nullptr},
    {9, 2, "CHistoryPart2Box", "CHistoryPart2BoxB", "CHistoryPart2BoxCE", nullptr},
    {9, 3, "CHistoryPart3Box", "CHistoryPart3BoxB", "CHistoryPart3BoxCE", nullptr},
    {9, 4, SAME("CHistoryPart4Box")},
    {10, 1, SAME("CGraphPart1Box")},
    {10, 2, SAME("CGraphPart2Box")},
    {10, 3, SAME("CGraphPart3Box")},
    {10, 4, SAME("CGraphPart4Box")},
    {10, 5, SAME("CGraphPart5Box")},
    {10, 6, SAME("CGraphPart6Box")},
    {10, 7, SAME("CGraphPart7Box")},
    {10, 8, SAME("CGraphPart8Box")},
    {11, 1, "CAlarmPart1Box", "CAlarmPart1BoxADV", "CAlarmPart1BoxADV", nullptr},
    {11, 2, "CAlarmPart2Box", "CAlarmPart2BoxADV", "CAlarmPart2BoxADV", nullptr},
    {11, 3, "CAlarmPart3Box", "CAlarmPart3BoxADV", "CAlarmPart3BoxADV", nullptr},
    {11, 4, "CAlarmPart4Box", "CAlarmPart4BoxADV", "CAlarmPart4BoxADV", nullptr},
    {13, 1, "CPiePart1Box", "CPiePart1BoxB", "CPiePart1BoxB", nullptr},
    {13, 2, "CPiePart2Box", "CPiePart2BoxB", "CPiePart2BoxB", nullptr},
    {13, 3, "CPiePart3Box", "CPiePart3BoxB", "CPiePart3BoxB", nullptr},
    {13, 4, "CPiePart4Box", "CPiePart4BoxB", "CPiePart4BoxB", nullptr},
    {14, 1, "CCAGPart1Box", "CCAGPart1Box_B", "CCAGPart1Box_CE", nullptr},
    {14, 2, "CCAGPipe2", "CCAGPipe2_B", "CCAGPipe2_CE", nullptr},
    {14, 3, "CCAGPipe3", "CCAGPipe3_B", "CCAGPipe3_B", nullptr},
    {14, 4, "CCAGPipe4", "CCAGPipe4_B", "CCAGPipe4_B", nullptr},
    {14, 5, "CCAGPipe5", "CCAGPipe5_B", "CCAGPipe5_B", nullptr},
    {14, 6, "CCAGPipe6", "CCAGPipe6_B", "CCAGPipe6_B", nullptr},
    {14, 7, "CCAGPipe7", "CCAGPipe7_B", "CCAGPipe7_B", nullptr},
    {15, 1, "CKeypadButton", "CKeypadButton", "CKeypadButtonCE", "CKeypadButton"},
    {16, 1, SAME("CSliderBar")},
    {19, 1, SAME("CListPart1Box")},
    {19, 2, "CListPart2Box", "CListPart2Box", "CListPart2BoxCE", "CListPart2Box"},
    {19, 3, SAME("CListPart3Box")},
    {20, 1, SAME("CShapePart1Box")},
    {20, 2, SAME("CShapePart1Box")},
    {20, 3, SAME("CShapePart1Box")},
    {20, 4, SAME("CShapePart4Box")},
    {20, 5, SAME("CShapePart5Box")},
    {20, 6, SAME("CShapePart1Box")},
    {20, 7, SAME("CShapePart1Box")},
    {20, 8, SAME("CShapePart1Box")},
    {20, 9, SAME("CShapePart9Box")},
    {20, 10, SAME("CShapePart10Box")},
    {23, 1, SAME("CFramePart1Box")},
};

#undef SAME

// Null can come only from the last column: every row names a class for A, B and CE.
const char* BySeries(const FactoryRow& row, PanelSeries series) {
  switch (series) {
    case PanelSeries::kA:
      return row.a;
    case PanelSeries::kB:
      return row.b;
    case PanelSeries::kCE:
      return row.ce;
    case PanelSeries::kNone:
      // Leaves the switch so that a value outside the enum ends at the same return.
      break;
  }
  return row.none;
}

CElement* MakeDummy() { return new CDummyElement(); }

struct ConstructorRow {
  // Held as a string of its own, so the text passed at registration need not outlive the call.
  std::string name;
  ElementConstructor make;
};

// Filled once at start-up, before any project opens; read while projects load.
platform::Mutex g_constructorLock;
// The list is built on the first call, already holding its CDummyElement row, so registration does
// not depend on the order in which static objects are set up. Use the returned reference only
// while the lock is held.
std::vector<ConstructorRow>& Constructors() REQUIRES(g_constructorLock) {
  static std::vector<ConstructorRow> rows{{"CDummyElement", &MakeDummy}};
  return rows;
}
// What a class name found, by the name's address: a project names its
// classes through the few texts of the factory's table, once per element,
// and a name compared against every registered class each time costs more
// than reading the element. Emptied whenever the registry changes.
std::unordered_map<const char*, ElementConstructor>& FoundByAddress() REQUIRES(g_constructorLock) {
  // The key is the pointer, not the text. Equal names at two addresses simply get two entries with
  // the same answer.
  static std::unordered_map<const char*, ElementConstructor> found;
  return found;
}

// Compares by text, one row after another. The name must not be null, since it is compared with a
// std::string.
ElementConstructor FindLocked(const char* className) REQUIRES(g_constructorLock) {
  for (const ConstructorRow& row : Constructors()) {
    if (row.name == className) return row.make;
  }
  return nullptr;
}

// For the factory's own names only: texts that live as long as the program,
// so an address always stands for the same name.
ElementConstructor FindFactoryName(const char* className) {
  // Held across both the search and the store. Otherwise a registration could come in between and
  // the old answer would be stored after the map had been emptied.
  platform::MutexLock hold(g_constructorLock);
  auto& found = FoundByAddress();
  // A stored null is a hit too: a class nobody registered is searched for once, then answered from
  // here until the registry changes.
  if (const auto at = found.find(className); at != found.end()) return at->second;
  return found.emplace(className, FindLocked(className)).first->second;
}

}  // namespace

PanelSeries CurrentPanelSeries() {
  if (IsSeriesA()) return PanelSeries::kA;
  if (IsSeriesB()) return PanelSeries::kB;
  if (IsSeriesCE()) return PanelSeries::kCE;
  return PanelSeries::kNone;
}

// Example: 0x20003 splits into type 3 and subType 2, which on a B panel gives CBarPart2BoxC and
// with no series gives null. The results are string literals, which is what lets FindFactoryName
// use their addresses as keys.
const char* ElementClassNameFor(uint32_t typeCode, PanelSeries series, uint32_t firmware) {
  const uint32_t type = typeCode & 0xFFFF;
  const uint32_t subType = typeCode >> 16;
  const bool ce = series == PanelSeries::kCE;
  if (type == 1 && subType >= 1 && subType <= 11) return ce ? "CHMIButtonCE" : "CHMIButton";
  // Subtypes 13 to 15 are a gap: they match nothing here or in the table and become dummies.
  if (type == 12 && ((subType >= 1 && subType <= 12) || subType == 16)) return ce ? "CFunctionKeyCE" : "CFunctionKey";
  if (type == 6 && subType == 1) {
    // CE is settled first, so the firmware has no effect there. Elsewhere 0x2FFFF still gives
    // CInputNumberBox and 0x30000 gives CInputNumberBoxC.
    if (ce) return "CInputNumberBoxCE";
    return firmware < kInputNumberBoxCFirmware ? "CInputNumberBox" : "CInputNumberBoxC";
  }
  for (const FactoryRow& row : kRows) {
    // A matching row ends the search even when its answer is null, so a known code without a class
    // for this series is not turned into a dummy.
    if (row.type == type && row.subType == subType) return BySeries(row, series);
  }
  return "CDummyElement";
}

ElementConstructor FindElementConstructor(const char* className) {
  if (!className) return nullptr;
  // Searches the list directly and leaves the address map alone: a caller's buffer may later hold
  // another name at the same address.
  platform::MutexLock hold(g_constructorLock);
  return FindLocked(className);
}

void RegisterElementClass(const char* className, ElementConstructor make) {
  if (!className || !make) return;
  platform::MutexLock hold(g_constructorLock);
  // Drops remembered misses as well. If CLampPart1Box had been looked up before its registration,
  // its stored null would otherwise go on producing plain CElements.
  FoundByAddress().clear();
  for (ConstructorRow& row : Constructors()) {
    if (row.name == className) {
      // Overwriting in place keeps each name in the list once, which matters because FindLocked
      // stops at the first match.
      row.make = make;
      return;
    }
  }
  Constructors().push_back({className, make});
}

void ClearElementClassRegistry() {
  platform::MutexLock hold(g_constructorLock);
  FoundByAddress().clear();
  // Replaces the whole list with the one row it starts with, so unknown codes still get a
  // CDummyElement afterwards.
  Constructors().assign(1, ConstructorRow{"CDummyElement", &MakeDummy});
}

CElement* CreateElement(uint32_t typeCode, int auxKey) {
  if (g_DebugLevel & kDebugProject) {
    DebugPrint("@@@@@@ NEW ELEMENT %d:%d @@@@@@\n", static_cast<int>(typeCode & 0xFFFF), static_cast<int>(typeCode >> 16));
  }
  // An aux key skips the series choice, so it is made even for a code whose class is null on this
  // model. The code is still stored in it below.
  const char* name = auxKey ? "CHMiAuxkey" : ElementClassNameFor(typeCode, CurrentPanelSeries(), g_ProjectFirmware);
  // Has to come before the lookup, which cannot take a null name.
  if (!name) return nullptr;
  // The lock is released again when this returns, so the constructor runs outside it.
  ElementConstructor make = FindFactoryName(name);
  CElement* element = make ? make() : new CElement();
  // The code is stored before Init, so Init runs on an element that already has it.
  element->SetTypeCode(typeCode);
  element->Init();
  return element;
}
