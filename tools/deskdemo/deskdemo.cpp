// deskdemo: renders a screen project's screens through the desktop, so a
// person can look at whole screens with their sub-screen windows and chrome;
// Usage() gives the command lines.
//
// MODEL (hexadecimal) shows the screens in the chrome of another series.
// --keypads and --settings draw each keypad or settings window over the first
// screen, as the panel would have it open. Each frame goes to <name>_<id>.png
// (.ppm without Qt), with every sub-screen at its own position.
//
// --render draws one screen or one element (cut to its rectangle) with the
// given item values: --item as BYTES-wide little-endian words (1, 2 or 4),
// --text as the text's bytes, --clock for the date, time and week displays,
// --steps N runs panelsim's alarms and history first. --elements LIST draws
// every element into OUTPUT_<screen>_<id> and lists each, tab-separated: its
// screen, id, Type, SubType, the class the factory made for it, the picture's
// width, height and file name.
#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <cerrno>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/replace_file.h"
#include "platform/whole_file.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_log.h"
#include "tools/panelsim/panel_sim_curves.h"
#include "tools/panelsim/panel_sim_lists.h"
#include "tools/panelsim/project_panel.h"
#include "vistell/core/alarm_service.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element.h"
#include "vistell/core/element_factory.h"
#include "vistell/core/globals.h"
#include "vistell/core/model_database.h"
#include "vistell/core/project_file.h"
#include "vistell/core/session.h"
#include "vistell/core/testing/panel_driver_double.h"
#include "vistell/core/screen.h"
#include "vistell/core/series.h"
#include "vistell/core/system_window_registry.h"
#include "vistell/elements/register_elements.h"
#include "vistell/variants/register_list_variants.h"
#include "vistell/variants/register_variants.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_device.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/syswin/asc_keypad_win.h"
#include "vistell/syswin/hex_keypad_win.h"
#include "vistell/syswin/num_keypad_win.h"
#include "vistell/syswin/register_windows.h"
#include "vistell/syswin/window_sizes.h"

#ifdef DESKDEMO_WITH_QT
#include <QBuffer>
#include <QImage>
#endif

namespace {

// The panel of the demo, answering through the shared panel-driver double as
// the real link would: the screens to show, the item values, the alarm table
// and history buffers as panelsim keeps them, and what its keypads and settings
// windows hold. The phase of panelsim's curve samples the pictures show.
constexpr uint32_t kCurvePhase = 0;

class DemoPanel : public PanelDriverDouble {
 public:
  DemoPanel() : PanelDriverDouble(false) {}
  std::vector<std::vector<int32_t>> records;  // screen, flags, x, y, w, h
  std::map<uint16_t, std::vector<uint8_t>> items;  // by element id, any screen
  std::vector<uint8_t> clock;                      // 14 bytes, or empty
  panelsim::PanelLog log;
  // The project as panelsim reads it: its curves' samples and its own
  // drawings of the curves it renders.
  panelsim::PanelProject project;
  // What the panel's open keypad holds, for the keypad pictures.
  std::string typed;
  uint32_t selectedLevel = 0;

  int GetScreenRecords(uint8_t** out) override {
    screenRecords.clear();
    for (const std::vector<int32_t>& r : records) {
      std::vector<uint8_t> record(kScreenRecordSize);
      platform::StoreU16LE(record.data(), static_cast<uint16_t>(r[0]));
      record[2] = static_cast<uint8_t>(r[1]);
      for (int k = 0; k < 4; ++k) platform::StoreU32LE(record.data() + 3 + 4 * k, static_cast<uint32_t>(r[2 + k]));
      screenRecords.push_back(record);
    }
    return PanelDriverDouble::GetScreenRecords(out);
  }
  // The poll brings an element's value to whatever screen it is on.
  int RegisterItem(uint16_t screen, uint16_t item, ItemDescriptor* descriptor) override {
    const int result = PanelDriverDouble::RegisterItem(screen, item, descriptor);
    if (auto it = items.find(item); it != items.end()) SetItemValue(screen, item, it->second);
    return result;
  }

 protected:
  std::optional<PanelAnswer> Scripted(const PanelRequest& r) override {
    switch (r.command) {
      case kCmdHistory: {
        std::vector<uint8_t> reply;
        if (!log.History(r.payload, &reply)) return PanelAnswer::Silent();
        return PanelAnswer::Bytes(reply);
      }
      case kCmdAlarmHistory:
      case kCmdAlarmStates: {
        uint32_t n = 0;
        std::vector<uint8_t> reply =
            r.command == kCmdAlarmStates ? log.States(r.arg1, r.arg2, &n) : log.Events(r.arg1, r.arg2, &n);
        return PanelAnswer{PanelAnswer::Kind::kAnswered, 0, 0, n, std::move(reply)};
      }
      case kCmdClock:
        return clock.size() == 14 ? PanelAnswer::Bytes(clock) : PanelAnswer::Silent();
      case kCmdCurve:
        return PanelAnswer::Bytes(panelsim::CurveRecords(project, kCurvePhase));
      case kCmdElementImage: {
        // A band of rows of a curve the panel draws itself, as panelsim
        // answers it: the corners come as (y << 16 | x) words.
        platform::ByteReader in(r.payload);
        const uint32_t from = in.U32LE(), to = in.U32LE();
        const panelsim::PanelElement* curve =
            FindPanelElement(project, static_cast<uint16_t>(r.arg1), r.arg2);
        if (!in.ok() || curve == nullptr) return std::nullopt;
        const int width = static_cast<int>(to & 0xFFFF) - static_cast<int>(from & 0xFFFF) + 1;
        return PanelAnswer::Bytes(PanelCompressed(
            panelsim::RenderedCurveBand(width, curve->rect.bottom - curve->rect.top + 1, static_cast<int>(from >> 16),
                                        static_cast<int>(to >> 16), kCurvePhase / 16)));
      }
      case kCmdInputText:
        return PanelAnswer{PanelAnswer::Kind::kAnswered, 0, selectedLevel, 0, {typed.begin(), typed.end()}};
      case kCmdPasswordTexts: {
        std::vector<uint8_t> table(4 + kPasswordTableSize, 0);  // the key, then the cells
        for (int i = 0; i < 8; ++i)
          std::memcpy(table.data() + 4 + 9 * i, std::string(4, static_cast<char>('1' + i)).c_str(), 5);
        return PanelAnswer::Bytes(table);
      }
      // The settings windows' pictures: 2024-02-09 07:05:03 with the hour
      // selected, the sliders off centre, the last calibration target.
      case kCmdDateTime: {
        std::vector<uint8_t> date(15);
        const uint16_t fields[7] = {3, 5, 7, 9, 2, 5, 2024};
        for (int i = 0; i < 7; ++i) platform::StoreU16LE(date.data() + 2 * i, fields[i]);
        date[14] = 3;
        return PanelAnswer::Bytes(date);
      }
      case kCmdLcdSettings: return PanelAnswer::Args(30 | 70 << 8);
      case kCmdAudioSettings: return PanelAnswer::Args(40 | 80 << 8, 1);
      case kCmdCalibrationStep: return PanelAnswer::Args(3);
      default: return std::nullopt;
    }
  }
};

const char* ImageSuffix() {
#ifdef DESKDEMO_WITH_QT
  return ".png";
#else
  return ".ppm";
#endif
}

// The picture's file: the output as given when it already ends in the
// picture's suffix, else with it.
std::string ImageFile(const std::string& output) {
  const std::string_view suffix = ImageSuffix();
  return output.ends_with(suffix) ? output : output + std::string(suffix);
}

// The class the factory made; where the class for the code is not built
// yet, the base element that stands in for it, with the class's name.
std::string ClassName(const CElement& element) {
  const char* mangled = typeid(element).name();
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && plain ? plain : mangled;
  std::free(plain);
  const char* wanted = ElementClassNameFor(element.GetTypeCode(), CurrentPanelSeries(), g_ProjectFirmware);
  if (name == "CElement" && wanted && name != wanted) name += std::string(" for ") + wanted + ", not built";
  return name;
}

// The back buffer's pixels are 0xFFRRGGBB rows; the panel lies at its
// top-left. The part from left, top of width x height is written.
bool WritePanelImage(const GfxDeviceContext* back, int width, int height, const std::string& path, int left = 0,
                     int top = 0) {
  auto at = [&](int x, int y) { return back->Pixels()[(top + y) * back->Width() + left + x]; };
#ifdef DESKDEMO_WITH_QT
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, at(x, y) | 0xFF000000u);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
  const std::string_view picture(bytes.constData(), static_cast<size_t>(bytes.size()));
  const std::string file = ImageFile(path);
#else
  std::string picture = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = at(x, y);
      picture += static_cast<char>(p >> 16);
      picture += static_cast<char>(p >> 8);
      picture += static_cast<char>(p);
    }
  }
  const std::string file = ImageFile(path);
#endif
  // Whole or not at all: a full disk leaves an earlier picture as it was.
  if (platform::ReplaceWholeFile(file, picture)) return true;
  std::fprintf(stderr, "deskdemo: cannot write %s\n", file.c_str());
  return false;
}

// A project to open: a project file as it is, or a description built into
// a project in memory; nothing is written until every input was read.
struct ProjectInput {
  std::string path;  // the project file given
  cinmake::Project built;
  bool described = false;
};

// Reads the project file, or builds the description with MODEL (when given)
// in place of its model; false when it cannot, with the reason said.
bool ReadProjectInput(const std::string& input, const std::string& model, ProjectInput* out) {
  std::string description, why;
  out->path = input;
  out->described = input.size() >= 4 && input.substr(input.size() - 4) == ".txt";
  if (!out->described) {
    // The project reader takes whatever it is given, an endless device too:
    // what is no file of a project's size is refused first.
    std::vector<uint8_t> stored;
    if (!platform::ReadWholeFile(input, kMaxProjectContentBytes, stored, &why)) {
      std::fprintf(stderr, "deskdemo: cannot read %s: %s\n", input.c_str(), why.c_str());
      return false;
    }
    return true;
  }
  if (!platform::ReadWholeFile(input, cinmake::kMaxDescriptionBytes, description, &why)) {
    std::fprintf(stderr, "deskdemo: cannot read %s: %s\n", input.c_str(), why.c_str());
    return false;
  }
  std::istringstream in(description);
  std::stringstream text;
  std::string line;
  while (std::getline(in, line)) text << (!model.empty() && line.rfind("@model", 0) == 0 ? "@model " + model : line) << '\n';
  std::string error;
  if (!cinmake::BuildProject(text.str(), out->built, error)) {
    std::fprintf(stderr, "%s: %s\n", input.c_str(), error.c_str());
    return false;
  }
  return true;
}

// Where the project opens from: the file given, or the description's
// project written into FOLDER; "" when that cannot be written.
std::string PlaceProject(const ProjectInput& input, const std::string& folder) {
  if (!input.described) return input.path;
  const std::string cin = platform::JoinPath(folder, "project.cin");
  std::string error;
  if (!cinmake::WriteProject(input.built, cin, error)) {
    std::fprintf(stderr, "%s: %s\n", input.path.c_str(), error.c_str());
    return {};
  }
  return cin;
}

// Why a project did not load, in the words of the tool's message.
const char* LoadFailureText(int result) {
  switch (result) {
    case kProjectModelUnsupported:
      return "its panel model is not supported";
    case kProjectFirmwareTooNew:
      return "it needs a newer panel firmware than its model has";
    default:
      return "it is not a project that can be read";
  }
}

struct RenderRequest {
  std::string project, output;
  int screen = -1, element = -1, colours = 0;
  std::map<uint16_t, std::vector<uint8_t>> items;
  std::vector<uint8_t> clock;
  uint32_t steps = 0;
  std::string listPath;  // --elements: every element, listed here
};

// "ID=BYTES:V,V,..." into little-endian words of BYTES bytes.
bool ParseItem(const std::string& text, RenderRequest& r) {
  const size_t eq = text.find('='), colon = text.find(':');
  if (eq == std::string::npos || colon == std::string::npos || colon < eq) return false;
  const auto id = static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 10));
  const unsigned bytes = static_cast<unsigned>(std::strtoul(text.c_str() + eq + 1, nullptr, 10));
  if (bytes != 1 && bytes != 2 && bytes != 4) return false;
  std::vector<uint8_t>& out = r.items[id];
  out.clear();
  std::stringstream values(text.substr(colon + 1));
  for (std::string v; std::getline(values, v, ',');) {
    const uint32_t word = static_cast<uint32_t>(std::strtoll(v.c_str(), nullptr, 0));
    for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  return true;
}

// "YYYY-MM-DD,hh:mm:ss,W" into the clock's seven 16-bit fields.
bool ParseClock(const std::string& text, RenderRequest& r) {
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, w = 0;
  if (std::sscanf(text.c_str(), "%u-%u-%u,%u:%u:%u,%u", &y, &mo, &d, &h, &mi, &s, &w) != 7) return false;
  platform::ByteWriter out;
  for (unsigned v : {s, mi, h, d, mo, w, y}) out.U16LE(static_cast<uint16_t>(v));
  r.clock = out.Release();
  return true;
}

// --elements, as the head of this file says; an element wholly off the
// panel is listed with no file.
template <typename Show, typename Place, typename Write>
int RenderEachElement(CDesktop* desktop, const RenderRequest& r, Show show, Place place, Write write) {
  std::ostringstream list;
  int failures = 0;
  for (CScreen* s : desktop->GetScreens()) {
    if (r.screen >= 0 && static_cast<int>(s->GetId()) != r.screen) continue;
    show(s);
    for (CElement* e : s->GetElements()) {
      const std::string path = r.output + "_" + std::to_string(s->GetId()) + "_" + std::to_string(e->GetId());
      RECT cut{};
      std::string file;
      if (place(s, e, &cut)) {
        if (write(cut, path)) file = std::filesystem::path(path).filename().string() + ImageSuffix();
        else ++failures;
      }
      list << s->GetId() << '\t' << e->GetId() << '\t' << (e->GetTypeCode() & 0xFFFF) << '\t'
           << (e->GetTypeCode() >> 16) << '\t' << ClassName(*e) << '\t' << (file.empty() ? 0 : cut.right - cut.left + 1)
           << '\t' << (file.empty() ? 0 : cut.bottom - cut.top + 1) << '\t' << file << '\n';
    }
  }
  if (!platform::ReplaceWholeFile(r.listPath, list.str())) {
    std::fprintf(stderr, "deskdemo: cannot write %s\n", r.listPath.c_str());
    ++failures;
  }
  return failures ? 1 : 0;
}

int Render(const RenderRequest& r) {
  ProjectInput input;
  if (!ReadProjectInput(r.project, "", &input)) return 1;
  const std::string folder = platform::MakePrivateTempFolder("deskdemo");
  const std::string cin = PlaceProject(input, folder);
  if (cin.empty()) {
    platform::RemoveTree(folder);
    return 1;
  }
  RegisterElementClasses();
  RegisterVariantClasses();
  RegisterListVariantClasses();
  RegisterWindowClasses();
  // The clock displays read the panel once a second: the render moves the
  // tick clock on instead of waiting.
  uint32_t tick = 1000000;
  platform::SetTickSource([&tick] { return tick; });
  DemoPanel panel;
  panel.items = r.items;
  panel.clock = r.clock;
  g_Drivers = {&panel};
  GfxCreatePainter()->Create(1024, 768);
  auto* desktop = new CDesktop(RECT{0, 0, 640, 480});
  g_Session.SetDesktop(desktop);
  int status = 1;
  {
    std::vector<uint8_t> stored;
    std::string error;
    if (!platform::ReadWholeFile(cin, kMaxProjectContentBytes, stored, &error) ||
        !panelsim::ReadPanelProject(stored, panel.project, &error))
      panel.project = panelsim::PanelProject{};
  }
  if (r.steps > 0) {
    const panelsim::PanelProject& project = panel.project;
    panel.log.Configure(project.alarmKeys, project.historyKeys, project.screens);
    panelsim::Registers registers;
    for (uint32_t step = 1; step <= r.steps; ++step) {
      panel.log.Animate(registers, step);
      const panelsim::PanelStamp at{(3u << 24) | (14u << 18) | ((8u + step / 3600) << 12) | ((step / 60 % 60) << 6) |
                                        (step % 60),
                                    2026};
      panel.log.FollowAlarms(registers, at.packed, at.year);
      panel.log.Sample(registers, at.packed, at.year, step);
    }
  }
  if (desktop->LoadProject(cin.c_str()) != 0) {
    std::fprintf(stderr, "cannot open %s\n", r.project.c_str());
  } else {
    const int colours = r.colours ? r.colours : GetPanelBpp(g_ModelId);
    GfxGetPainter()->SetColourMode(colours);
    GfxInit(colours);
    const int screen = r.screen >= 0 ? r.screen : g_CurrentScreenId.load();
    // The alarm tables see the events one refresh after the poll read them.
    // With --steps the moving alarm sign gets under way.
    const int refreshes = r.steps > 0 ? 40 : 3;
    auto show = [&](CScreen* s) {
      // A sub-screen shows in its window at its own place.
      const RECT& at = s->GetRect();
      panel.records = {s->IsSubScreen()
                           ? std::vector<int32_t>{s->GetId(), 0, at.left, at.top, at.right - at.left, at.bottom - at.top}
                           : std::vector<int32_t>{s->GetId(), 0, 0, 0, g_PanelWidth, g_PanelHeight}};
      for (int i = 0; i < refreshes; ++i) {
        tick += 1001;
        desktop->Refresh();
        // The session's Processing thread runs the requests the elements put
        // off once the view lock is let go.
        RunDeferredPanelRequests();
        PollAlarms();
      }
      desktop->RenderFrame();
    };
    // The element's rectangle cut to the panel; false when nothing of it shows.
    auto place = [](CScreen* s, CElement* e, RECT* out) {
      RECT on = e->GetRect();
      if (s->GetOwner()) s->GetOwner()->ClientToPanelRect(on);
      const RECT panelRect{0, 0, g_PanelWidth - 1, g_PanelHeight - 1};
      return GfxIntersectRect(out, &on, &panelRect) != 0;
    };
    const GfxDeviceContext* back = GfxGetPainter()->GetBackBufferDC();
    auto write = [&](const RECT& cut, const std::string& path) {
      return WritePanelImage(back, cut.right - cut.left + 1, cut.bottom - cut.top + 1, path, cut.left, cut.top);
    };
    bool screenFound = r.screen < 0;
    for (CScreen* s : desktop->GetScreens()) screenFound = screenFound || static_cast<int>(s->GetId()) == r.screen;
    if (!screenFound) {
      std::fprintf(stderr, "deskdemo: %s has no screen %d\n", r.project.c_str(), r.screen);
      status = 2;
    } else if (!r.listPath.empty()) {
      status = RenderEachElement(desktop, r, show, place, write);
    } else {
      CScreen* shown = nullptr;
      for (CScreen* s : desktop->GetScreens())
        if (s->GetId() == screen) shown = s;
      if (shown) {
        show(shown);
      } else {
        panel.records = {{screen, 0, 0, 0, g_PanelWidth, g_PanelHeight}};
        desktop->Refresh();
        desktop->RenderFrame();
      }
      RECT cut{0, 0, g_PanelWidth - 1, g_PanelHeight - 1};
      bool found = r.element < 0;
      if (shown && r.element >= 0) {
        for (CElement* e : shown->GetElements())
          if (e->GetId() == static_cast<uint32_t>(r.element)) found = place(shown, e, &cut);
      }
      if (!found) {
        std::fprintf(stderr, "deskdemo: screen %d has no element %d on the panel\n", screen, r.element);
      } else if (write(cut, r.output)) {
        status = 0;
      }
    }
  }
  // Requests the last refresh left are for elements about to go.
  DropDeferredPanelRequests();
  delete desktop;
  g_Session.SetDesktop(nullptr);
  g_Drivers.clear();
  GfxShutdown();
  GfxDestroyPainter();
  platform::SetTickSource(nullptr);
  platform::RemoveTree(folder);
  return status;
}

// The usage, after the complaint when there is one (status 2), or on its
// own for --help (status 0).
int Usage(const std::string& complaint = "") {
  if (!complaint.empty()) std::fprintf(stderr, "deskdemo: %s\n", complaint.c_str());
  std::fprintf(complaint.empty() ? stdout : stderr,
               "usage: deskdemo PROJECT.cin|DESCRIPTION.txt OUTPUT-FOLDER [MODEL] [--keypads] [--settings]\n"
               "       deskdemo --render PROJECT OUTPUT [--screen N] [--element ID] [--colours 16|256|65536]\n"
               "                [--item ID=BYTES:V,V,...] [--text ID=TEXT] [--clock YYYY-MM-DD,hh:mm:ss,WEEKDAY]\n"
               "                [--steps N] [--elements LIST]\n"
               "A description larger than 16 MiB or a project larger than 256 MiB is refused.\n");
  return complaint.empty() ? 0 : 2;
}

bool IsOption(const char* argument) { return argument[0] == '-'; }

int RenderMain(int argc, char** argv) {
  if (argc < 4) return Usage("--render needs a project and an output");
  for (int i = 2; i < 4; ++i)
    if (IsOption(argv[i])) return Usage(std::string("unknown option ") + argv[i]);
  RenderRequest r;
  r.project = argv[2];
  r.output = argv[3];
  for (int i = 4; i < argc; i += 2) {
    const std::string option = argv[i];
    static const char* const kOptions[] = {"--screen", "--element", "--colours", "--item",
                                           "--text",   "--elements", "--steps",  "--clock"};
    if (std::find_if(std::begin(kOptions), std::end(kOptions), [&](const char* o) { return option == o; }) ==
        std::end(kOptions))
      return Usage("unknown option " + option);
    if (i + 1 >= argc) return Usage("no value after " + option);
    const std::string value = argv[i + 1];
    if (option == "--screen") {
      char* end = nullptr;
      errno = 0;
      const long number = std::strtol(value.c_str(), &end, 10);
      if (errno != 0 || end == value.c_str() || *end != '\0' || number < 1 || number > 65535)
        return Usage("--screen takes a screen number from 1 to 65535, not " + value);
      r.screen = static_cast<int>(number);
    } else if (option == "--element") {
      r.element = std::atoi(value.c_str());
    } else if (option == "--colours") {
      r.colours = std::atoi(value.c_str());
      if (r.colours != 16 && r.colours != 256 && r.colours != 65536) return Usage("--colours takes 16, 256 or 65536");
    } else if (option == "--item") {
      if (!ParseItem(value, r)) return Usage("--item takes ID=BYTES:V,V,... with BYTES 1, 2 or 4");
    } else if (option == "--text") {
      const size_t eq = value.find('=');
      if (eq == std::string::npos) return Usage("--text takes ID=TEXT");
      r.items[static_cast<uint16_t>(std::atoi(value.c_str()))].assign(value.begin() + eq + 1, value.end());
    } else if (option == "--elements") {
      r.listPath = value;
    } else if (option == "--steps") {
      r.steps = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (!ParseClock(value, r)) {  // --clock
      return Usage("--clock takes YYYY-MM-DD,hh:mm:ss,WEEKDAY");
    }
  }
  return Render(r);
}

// Each keypad centred on the panel over the screen shown, refreshed until
// it has read what the panel's keypad holds, then drawn.
int DrawKeypads(DemoPanel& panel, CDesktop* desktop, const std::string& folder) {
  uint32_t now = 0;
  platform::SetTickSource([&now] { return now += 600; });
  const int t = GetSysWinTitleHeight();
  struct Kind {
    const char* name;
    const char* type;
    WindowSize size;
    std::string typed;
  } kinds[] = {
      {"numeric", IsSeriesCE() ? "CNumKeypadWinCE" : "CNumKeypadWin", GetNumKeypadSize(), "-12.5"},
      {"hex", IsSeriesCE() ? "CHexKeypadWinCE" : "CHexKeypadWin", GetHexKeypadSize(), "7F3A"},
      {"binary", IsSeriesCE() ? "CHexKeypadWinCE" : "CHexKeypadWin", GetHexKeypadSize(), "1011"},
      {"ascii", IsSeriesCE() ? "CAscKeypadWinCE" : "CAscKeypadWin", {GetAscKeypadSize().width, GetAscKeypadSize().height + t}, "Hello"},
      {"ascii_page1", IsSeriesCE() ? "CAscKeypadWinCE" : "CAscKeypadWin", {GetAscKeypadSize().width, GetAscKeypadSize().height + t}, "Hello"},
      {"password", "CPwdKeypadWin", GetPwdKeypadWinSize(), "1234"},
      {"password_table", "CPwdTableWin", GetPwdTableWinSize(), "5678"},
  };
  int failures = 0;
  for (const Kind& k : kinds) {
    const int x = (g_PanelWidth - k.size.width) / 2, y = (g_PanelHeight - k.size.height) / 2;
    auto* window = CreateSystemWindow(k.type, {x, y, x + k.size.width - 1, y + k.size.height - 1}, desktop);
    if (!window) {
      ++failures;
      continue;
    }
    const std::string name = k.name;
    if (auto* num = dynamic_cast<CNumKeypadWin*>(window)) num->SetFormat(static_cast<uint32_t>(-100), 100, 2, 1);
    if (auto* hex = dynamic_cast<CHexKeypadWin*>(window))
      hex->SetFormat(0, name == "binary" ? 15 : 0xFFFF, name == "binary" ? 5 : 4, 0);
    if (auto* asc = dynamic_cast<CAscKeypadWin*>(window)) asc->SetPage(name == "ascii_page1" ? 1 : 0);
    panel.typed = k.typed;
    panel.selectedLevel = 2;
    AddDesktopChild(window);
    window->Refresh();
    window->Refresh();
    desktop->RenderFrame();
    const std::string path = platform::JoinPath(folder, "keypad_" + name);
    if (!WritePanelImage(GfxGetPainter()->GetBackBufferDC(), g_PanelWidth, g_PanelHeight, path)) ++failures;
    std::printf("%s\n", path.c_str());
    RemoveDesktopChild(window);
    delete window;
  }
  platform::SetTickSource(nullptr);
  return failures;
}

// Each settings window of the series at the panel's window position (the
// calibration over the whole panel), refreshed until it has read the panel.
int DrawSettingsWindows(CDesktop* desktop, const std::string& folder) {
  uint32_t now = 0;
  platform::SetTickSource([&now] { return now += 600; });
  const bool ce = IsSeriesCE() != 0;
  struct Kind {
    const char* name;
    const char* type;
    WindowSize size;
  } kinds[] = {
      {"datetime", ce ? "CDateTimeWinCE" : "CDateTimeWin", GetDateTimeWinSize()},
      {"lcd", ce ? "CLcdParamWinCE" : "CLcdParamWin", GetLcdParamWinSize()},
      {"audio", ce ? "CAudioParamWinCE" : nullptr, GetAudioParamWinSize()},
      {"calibration", "CCalibrateKeypad", {g_PanelWidth, g_PanelHeight}},
  };
  int failures = 0;
  for (const Kind& k : kinds) {
    if (!k.type || k.size.width <= 0) continue;
    const int x = (g_PanelWidth - k.size.width) / 2, y = (g_PanelHeight - k.size.height) / 2;
    auto* window = CreateSystemWindow(k.type, {x, y, x + k.size.width - 1, y + k.size.height - 1}, desktop);
    if (!window) {
      ++failures;
      continue;
    }
    AddDesktopChild(window);
    window->Refresh();
    window->Refresh();
    desktop->RenderFrame();
    const std::string path = platform::JoinPath(folder, std::string("settings_") + k.name);
    if (!WritePanelImage(GfxGetPainter()->GetBackBufferDC(), g_PanelWidth, g_PanelHeight, path)) ++failures;
    std::printf("%s\n", path.c_str());
    RemoveDesktopChild(window);
    delete window;
  }
  platform::SetTickSource(nullptr);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return Usage();
  if (argc >= 2 && std::string(argv[1]) == "--render") return RenderMain(argc, argv);
  bool keypads = false;
  bool settings = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--keypads") {
      keypads = true;
    } else if (arg == "--settings") {
      settings = true;
    } else if (IsOption(argv[i])) {
      // Never taken for a project or a folder.
      return Usage("unknown option " + arg);
    } else {
      args.push_back(arg);
    }
  }
  if (args.size() != 2 && args.size() != 3) return Usage("a project and an output folder are needed");
  // Made once the project has loaded, so a bad input leaves nothing behind.
  ProjectInput input;
  if (!ReadProjectInput(args[0], args.size() == 3 ? args[2] : "", &input)) return 1;
  const std::string folder = args[1];
  const std::string built = platform::MakePrivateTempFolder("deskdemo");
  struct RemoveBuilt {
    const std::string& folder;
    ~RemoveBuilt() { platform::RemoveTree(folder); }
  } removeBuilt{built};
  const std::string cin = PlaceProject(input, built);
  if (cin.empty()) return 1;

  RegisterElementClasses();

  RegisterVariantClasses();
  RegisterListVariantClasses();
  DemoPanel panel;
  g_Drivers = {&panel};
  GfxCreatePainter()->Create(1024, 768);
  RegisterWindowClasses();
  auto* desktop = new CDesktop(RECT{0, 0, 640, 480});
  g_Session.SetDesktop(desktop);
  const int result = desktop->LoadProject(cin.c_str());
  if (result != kProjectLoaded) {
    std::fprintf(stderr, "deskdemo: cannot open %s: %s\n", args[0].c_str(), LoadFailureText(result));
    delete desktop;
    return 1;
  }
  if (!platform::MakeFolders(folder)) {
    std::fprintf(stderr, "deskdemo: cannot make the folder %s: %s\n", folder.c_str(), std::strerror(errno));
    delete desktop;
    return 1;
  }
  GfxInit(GetPanelBpp(g_ModelId));
  std::vector<std::vector<int32_t>> subScreens;
  for (CScreen* s : desktop->GetScreens()) {
    if (!s->IsSubScreen()) continue;
    const RECT& r = s->GetRect();
    subScreens.push_back({s->GetId(), 0, r.left, r.top, r.right - r.left, r.bottom - r.top});
  }
  int failures = 0;
  for (CScreen* s : desktop->GetScreens()) {
    if (s->IsSubScreen()) continue;
    panel.records = {{s->GetId(), 0, 0, 0, g_PanelWidth, g_PanelHeight}};
    panel.records.insert(panel.records.end(), subScreens.begin(), subScreens.end());
    desktop->Refresh();
    desktop->RenderFrame();
    const std::string path = platform::JoinPath(folder, "screen_" + std::to_string(s->GetId()));
    if (!WritePanelImage(GfxGetPainter()->GetBackBufferDC(), g_PanelWidth, g_PanelHeight, path)) ++failures;
    std::printf("%s\n", path.c_str());
  }
  if (keypads) failures += DrawKeypads(panel, desktop, folder);
  if (settings) failures += DrawSettingsWindows(desktop, folder);
  delete desktop;
  g_Session.SetDesktop(nullptr);
  g_Drivers.clear();
  GfxShutdown();
  GfxDestroyPainter();
  return failures ? 1 : 0;
}
