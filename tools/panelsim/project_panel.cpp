#include "tools/panelsim/project_panel.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tools/panelsim/panel_sim_animate.h"
#include "vistell/core/element.h"
#include "vistell/core/project_file.h"
#include "vistell/core/screen.h"
#include "vistell/elements/hmi_button.h"
#include "vistell/elements/input_box.h"
#include "vistell/elements/register_elements.h"
#include "vistell/variants/data_table_list.h"
#include "vistell/variants/register_list_variants.h"
#include "vistell/variants/register_variants.h"

namespace panelsim {

namespace {

constexpr size_t kLineLimit = 780;
// The bit "LevelPrompt" sets among the project's level flags.
constexpr uint32_t kLevelPromptFlag = 0x2;

// What a page record of the table carries per column: 16- or 32-bit
// numbers, strings without their closing 0, 16-bit state numbers.
std::vector<PanelListColumn> ListColumnsOf(const CListPart3Box& table) {
  std::vector<PanelListColumn> out;
  const LinkedListNode* node = table.Columns() ? table.Columns()->first : nullptr;
  for (uint32_t i = 0; i < table.ColumnCount() && node; ++i, node = node->next) {
    const auto* column = static_cast<const ListColumn*>(node->data);
    if (!column) continue;
    PanelListColumn c;
    c.kind = column->kind;
    if (c.kind == kListColumnNumber && column->type)
      c.bytes = static_cast<const ListNumberColumn*>(column->type)->memLen == 1 ? 2 : 4;
    else if (c.kind == kListColumnString && column->type)
      c.bytes = static_cast<uint32_t>(static_cast<const ListStringColumn*>(column->type)->length);
    else if (c.kind == kListColumnState)
      c.bytes = 2;
    if (c.kind == kListColumnState && column->type)
      c.states = static_cast<const ListStateColumn*>(column->type)->states->count;
    out.push_back(c);
  }
  return out;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  size_t e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

PanelItem ItemOf(const ItemDescriptor& d) {
  PanelItem item;
  std::memcpy(item.address.data(), d.address, item.address.size());
  item.memLen = d.memLen;
  item.count = d.count;
  return item;
}

// The keys of every "[Element]" of each screen, in project order, gathered
// from the lines the reader reports as it reaches them. Elements of an aux
// key group go to a list of their own, as the reader keeps them apart.
struct KeyCollector {
  using Keys = std::map<std::string, std::string>;
  std::vector<std::vector<Keys>> screens;
  std::vector<std::vector<Keys>> auxScreens;
  Keys* current = nullptr;
  bool auxGroup = false;
  std::vector<std::pair<std::string, std::string>>* section = nullptr;
  std::vector<std::pair<std::string, std::string>> alarm, history;

  void Line(const uint8_t* data, size_t pos, size_t size) {
    size_t end = pos;
    while (end < size && end - pos < kLineLimit && data[end] != '\r' && data[end] != '\n') ++end;
    std::string line(reinterpret_cast<const char*>(data + pos), end - pos);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = nullptr;
      section = line == "[Alarm]" ? &alarm : line == "[History]" ? &history : nullptr;
      if (line == "[Screen]") {
        screens.emplace_back();
        auxScreens.emplace_back();
        auxGroup = false;
      } else if (line == "[AuxKey]") {
        auxGroup = true;
      } else if (line == "[Element]" && !screens.empty()) {
        auto& list = auxGroup ? auxScreens.back() : screens.back();
        current = &list.emplace_back();
      }
      return;
    }
    size_t eq = line.find('=');
    if (section && eq != std::string::npos) section->emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    if (!current || eq == std::string::npos) return;
    current->emplace(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
};

// Every item the project's elements register as they are read, in order.
struct Registration {
  uint16_t screen;
  uint32_t element;
  PanelItem item;
};
thread_local std::vector<Registration>* t_registrations = nullptr;

void Register(uint16_t screen, uint32_t element, const ItemDescriptor& item) {
  if (t_registrations) t_registrations->push_back({screen, element, ItemOf(item)});
}

// Collects one read's registrations on this thread, then restores its own.
class RegistrationCapture {
 public:
  explicit RegistrationCapture(std::vector<Registration>& out) : previous_(GetElementItemRegistrar()) {
    t_registrations = &out;
    SetElementItemRegistrar(&Register);
  }
  ~RegistrationCapture() {
    SetElementItemRegistrar(previous_);
    t_registrations = nullptr;
  }

 private:
  ElementItemRegistrar previous_;
};

// The poll list of one screen: every element's item in element order, in the
// form its kind reads it, whichever way its class registered it; the aux
// keys' registrations keep their place among them.
std::vector<PanelItem> PolledItems(const PanelScreen& screen, const std::vector<Registration>& registrations) {
  std::vector<PanelItem> out;
  size_t next = 0;
  auto emitElementsTo = [&](size_t end) {
    for (; next < end; ++next) {
      const PanelItem item = PolledItemOf(screen.elements[next]);
      if (item.Set()) out.push_back(item);
    }
  };
  for (const Registration& r : registrations) {
    if (r.screen != screen.number) continue;
    size_t k = 0;
    while (k < screen.elements.size() && screen.elements[k].id != r.element) ++k;
    if (k < screen.elements.size()) {
      emitElementsTo(k + 1);
    } else {
      out.push_back(r.item);
    }
  }
  emitElementsTo(screen.elements.size());
  return out;
}

// The limits a keypad shows for the input are what the panel holds an entry
// to: a keypad key's always (the element has defaults of its own), a number
// input's when the project gives it any.
void TakeEntryRules(const CElement& e, PanelElement& pe) {
  if (const auto* input = dynamic_cast<const CInputNumberBox*>(&e)) {
    pe.limited = pe.keys.count("MaxValue") > 0 || pe.keys.count("MinValue") > 0;
    pe.minValue = input->GetMinValue();
    pe.maxValue = input->GetMaxValue();
    pe.decimals = input->GetFormat().dotNum;
  } else if (const auto* key = dynamic_cast<const CHMIButton*>(&e)) {
    pe.limited = true;
    pe.minValue = key->GetMinValue();
    pe.maxValue = key->GetMaxValue();
    pe.decimals = key->GetDotNum();
  } else if (const auto* text = dynamic_cast<const CInputStringBox*>(&e)) {
    pe.textLength = text->GetStringLen();
  }
}

}  // namespace

int32_t PanelElement::Number(const std::string& key, int32_t fallback) const {
  auto it = keys.find(key);
  if (it == keys.end()) return fallback;
  return static_cast<int32_t>(std::strtol(it->second.c_str(), nullptr, 0));
}

std::vector<uint8_t> Gunzip(const std::vector<uint8_t>& stored, size_t limit) {
  std::vector<uint8_t> out;
  GunzipProjectContent(stored.data(), stored.size(), limit, out, nullptr);
  return out;
}

namespace {

// The sample sizes of the history buffers, which the panel needs to answer
// request 33; the viewer's own history table is left alone.
class HistoryWords : public ProjectSectionHooks {
 public:
  std::vector<uint16_t> words;
  int HistoryKey(ProjectCursor&, const char* key, const char* value) override {
    const long v = std::strtol(value, nullptr, 10);
    if (!std::strcmp(key, "HistoryCount")) {
      words.assign(static_cast<size_t>(std::clamp(v, 0L, 255L)), 1);
    } else if (!std::strncmp(key, "ReadVar", 7)) {
      cursor_ = std::strtol(key + 7, nullptr, 10) - 1;
    } else if (!std::strncmp(key, "ReadMemLen", 10) && cursor_ >= 0 && static_cast<size_t>(cursor_) < words.size()) {
      words[static_cast<size_t>(cursor_)] = static_cast<uint16_t>(std::clamp(v, 1L, 64L));
    }
    return 1;
  }

 private:
  long cursor_ = -1;
};

}  // namespace

bool ReadPanelProject(const std::vector<uint8_t>& stored, PanelProject& project, std::string* error) {
  std::vector<uint8_t> content = Gunzip(stored, kMaxProjectContentBytes);
  ProjectHeader header;
  if (!ParseProjectHeader(content.data(), content.size(), header)) {
    if (error) *error = "not a screen project (no gzip or no project header)";
    return false;
  }
  KeyCollector keys;
  HistoryWords history;
  ProjectReadOptions options;
  options.hooks = &history;
  options.progress = [&](size_t pos, size_t size) {
    if (pos < size) keys.Line(content.data(), pos, std::min(size, content.size()));
  };
  CProjectContent parsed;
  // The default screen arrives through the global the reader writes; the
  // caller's value is put back afterwards. The element factory picks classes
  // by the model's series, so the model is the project's while it reads.
  const uint16_t callerScreen = g_CurrentScreenId.load();
  const uint32_t callerModel = g_ModelId;
  // The level settings too, which the reader only ever adds to.
  const uint8_t callerLevel = g_StartLevel.load();
  const uint32_t callerLevelPrompt = g_LevelPromptFlags;
  g_CurrentScreenId = 0;
  g_ModelId = header.model;
  g_StartLevel = 0;
  g_LevelPromptFlags = 0;
  // The panel registers what the viewer registers: the same element classes.
  RegisterElementClasses();
  RegisterVariantClasses();
  RegisterListVariantClasses();
  std::vector<Registration> registrations;
  int rc;
  {
    RegistrationCapture capture(registrations);
    rc = ParseProjectText(content.data(), content.size(), size_t{header.textOffset} + 4, options, parsed);
  }
  const uint16_t defaultScreen = g_CurrentScreenId.load();
  const uint8_t startLevel = g_StartLevel.load();
  const bool levelPrompt = (g_LevelPromptFlags & kLevelPromptFlag) != 0;
  g_CurrentScreenId = callerScreen;
  g_ModelId = callerModel;
  g_StartLevel = callerLevel;
  g_LevelPromptFlags = callerLevelPrompt;
  if (rc != kProjectLoaded) {
    if (error) *error = parsed.error.empty() ? "the project text cannot be read" : parsed.error;
    return false;
  }
  project = PanelProject{};
  project.defaultScreen = defaultScreen;
  project.historyWords = history.words;
  project.startLevel = startLevel;
  project.levelPrompt = levelPrompt;
  project.alarmKeys = std::move(keys.alarm);
  project.historyKeys = std::move(keys.history);
  for (size_t s = 0; s < parsed.screens.size(); ++s) {
    const CScreen* screen = parsed.screens[s];
    PanelScreen out;
    out.number = screen->GetId();
    out.rect = screen->GetRect();
    out.subScreen = screen->IsSubScreen();
    out.titleBar = screen->GetUseTitleBar() != 0;
    // The keys line up with the elements unless the reader refused one.
    auto take = [](const std::vector<CElement*>& elements, const std::vector<std::vector<KeyCollector::Keys>>& keys,
                   size_t s, std::vector<PanelElement>& to) {
      const bool aligned = s < keys.size() && keys[s].size() == elements.size();
      for (size_t i = 0; i < elements.size(); ++i) {
        const CElement* e = elements[i];
        PanelElement pe;
        pe.id = e->GetId();
        pe.typeCode = e->GetTypeCode();
        pe.rect = e->GetRect();
        pe.read = ItemOf(e->GetReadItem());
        pe.write = ItemOf(e->GetWriteItem());
        pe.writeFormat = e->GetWriteFormat();
        pe.level = e->GetLevel();
        if (aligned) pe.keys = keys[s][i];
        TakeEntryRules(*e, pe);
        if (const auto* table = dynamic_cast<const CListPart3Box*>(e)) pe.listColumns = ListColumnsOf(*table);
        to.push_back(std::move(pe));
      }
    };
    take(screen->GetElements(), keys.screens, s, out.elements);
    take(screen->GetAuxKeys(), keys.auxScreens, s, out.auxKeys);
    out.polled = PolledItems(out, registrations);
    project.screens.push_back(std::move(out));
  }
  if (project.defaultScreen == 0 && !project.screens.empty()) project.defaultScreen = project.screens.front().number;
  return true;
}

}  // namespace panelsim
