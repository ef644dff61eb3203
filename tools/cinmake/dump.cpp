// The dump prints what the runtime's own reader made of a project, so a
// description, a fixture or a project from a panel can be checked by eye.
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/cinmake/cinmake.h"
#include "vistell/core/element.h"
#include "vistell/core/element_factory.h"
#include "vistell/core/globals.h"
#include "vistell/core/model_database.h"
#include "vistell/core/picture_bank.h"
#include "vistell/core/project_file.h"
#include "vistell/core/screen.h"
#include "vistell/core/screen_saver.h"
#include "vistell/elements/display_date.h"
#include "vistell/elements/display_norm_msg.h"
#include "vistell/elements/display_number_box.h"
#include "vistell/elements/hmi_button.h"
#include "vistell/elements/input_box.h"
#include "vistell/elements/keypad_button.h"
#include "vistell/elements/lamp_part_box.h"
#include "vistell/elements/display_slogan.h"
#include "vistell/elements/display_string_box.h"
#include "vistell/elements/cag_part_box.h"
#include "vistell/elements/curve_part_box.h"
#include "vistell/elements/history_trend_box.h"
#include "vistell/elements/meter_part_box.h"
#include "vistell/elements/move_part_box.h"
#include "vistell/elements/move_shape_box.h"
#include "vistell/elements/range_value_box.h"

namespace cinmake {

namespace {

// The attribute stands on a separate declaration because GCC does not accept it on a function
// definition. It makes the compiler check the arguments from the third on against the format, so a
// wrong conversion in a dump line shows up at build time.
void Put(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Put(std::string& out, const char* format, ...) {
  // One call adds at most 1023 characters, since vsnprintf keeps the last byte for the terminator
  // and cuts whatever is longer. Long output therefore has to be split over several calls.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  out += text;
}

// Prints the address bytes as hex with trailing zero bytes dropped and inner ones kept: 01 00 2A
// 00 00 gives "01002A". An address of zeros alone gives "-", so the field after the equals sign is
// not blank.
std::string Address(const ItemDescriptor& item) {
  size_t used = kItemAddressBytes;
  while (used > 0 && item.address[used - 1] == 0) --used;
  std::string text;
  char pair[4];
  for (size_t i = 0; i < used; ++i) {
    std::snprintf(pair, sizeof(pair), "%02X", item.address[i]);
    text += pair;
  }
  return text.empty() ? "-" : text;
}

// Joins with commas, so 3 and 7 give "3,7", and an empty list gives "-". The comma test works
// because a number leaves at least one character in the text.
std::string Numbers(const std::vector<int32_t>& values) {
  std::string text;
  for (int32_t v : values) {
    if (!text.empty()) text += ',';
    text += std::to_string(v);
  }
  return text.empty() ? "-" : text;
}

// There is no default case, so the compiler can warn when a series is added to the enum but not
// here. A value outside the enum also ends up as "none".
const char* SeriesName(PanelSeries series) {
  switch (series) {
    case PanelSeries::kA:
      return "A";
    case PanelSeries::kB:
      return "B";
    case PanelSeries::kCE:
      return "CE";
    case PanelSeries::kNone:
      break;
  }
  return "none";
}

// An auxiliary key gets its fixed class name without looking at its type code. For other elements
// the name depends on code, panel series and firmware, so this must run after the project is
// loaded. "(none)" means the lookup had no name, and "(base)" after a name means no constructor
// was found for it.
std::string ClassOf(const CElement& element, bool auxKey) {
  const char* name = auxKey ? "CHMiAuxkey"
                            : ElementClassNameFor(element.GetTypeCode(), CurrentPanelSeries(), g_ProjectFirmware);
  if (!name) return "(none)";
  return std::string(name) + (FindElementConstructor(name) ? "" : "(base)");
}

// The keys an element class of the library took, as it holds them.
void DumpFields(std::string& out, const CElement& e) {
  // The first cast that succeeds decides the line, and dynamic_cast also succeeds for derived
  // classes. A class derived from another one in this chain must therefore be tested before it. An
  // element that matches nothing gets no fields line.
  if (const auto* k = dynamic_cast<const CHMiAuxkey*>(&e)) {
    Put(out, "fields auxkey keyid=%u min=%u max=%u dotnum=%u\n", k->GetKeyId(), k->GetMinValue(), k->GetMaxValue(),
        k->GetDotNum());
  } else if (const auto* b = dynamic_cast<const CHMIButton*>(&e)) {
    Put(out, "fields button goto=%d min=%u max=%u dotnum=%u\n", b->GetGoToScreen(), b->GetMinValue(),
        b->GetMaxValue(), b->GetDotNum());
  } else if (const auto* i = dynamic_cast<const CInputNumberBox*>(&e)) {
    Put(out, "fields numberinput active=%u min=%u max=%u text=\"%s\"\n", i->GetActive(), i->GetMinValue(),
        i->GetMaxValue(), i->GetValueText());
  } else if (const auto* t = dynamic_cast<const CInputStringBox*>(&e)) {
    Put(out, "fields stringinput length=%d active=%u\n", t->GetStringLen(), t->GetActive());
  } else if (const auto* l = dynamic_cast<const CLampPart1Box*>(&e)) {
    Put(out, "fields lamp highest=%d\n", l->GetHighestState());
  } else if (const auto* a = dynamic_cast<const CKeypadButton*>(&e)) {
    Put(out, "fields key ascii=%u\n", a->GetAsciiValue());
  } else if (const auto* n = dynamic_cast<const CDisplayNumberBox*>(&e)) {
    const NumberFormat f = n->GetFormat();
    // %g drops trailing zeros, so a gain of 1.0 prints as 1 and one of 0.25 as 0.25.
    Put(out, "fields number intnum=%u dotnum=%u zeros=%d gain=%g offset=%g round=%d font=%d text=\"%s\"\n", f.intNum,
        f.dotNum, f.leadingZero ? 1 : 0, f.gain, f.offset, f.roundoff ? 1 : 0, n->GetFontOffset(), n->GetValueText());
  } else if (const auto* t = dynamic_cast<const CDisplayStringBox*>(&e)) {
    Put(out, "fields string length=%d font=%d\n", t->GetStringLen(), t->GetFontOffset());
  } else if (const auto* c = dynamic_cast<const CDisplayClock*>(&e)) {
    Put(out, "fields clock format=%u font=%d\n", c->GetDataFmt(), c->GetFontOffset());
  } else if (const auto* m = dynamic_cast<const CDisplayNormMsg*>(&e)) {
    Put(out, "fields message laststate=%u\n", m->GetLastState());
  } else if (const auto* s = dynamic_cast<const CDisplaySlogan*>(&e)) {
    Put(out, "fields slogan movetime=%u movecount=%u direction=%u\n", s->GetMoveTime(), s->GetMoveCount(),
        s->GetDirection());
  } else if (const auto* g = dynamic_cast<const CMeterBox*>(&e)) {
    Put(out, "fields meter min=%u max=%u ticks=%u low=%d high=%d target=%d text=\"%s\"\n", g->GetMinimum(),
        g->GetMaximum(), g->GetScaleNumber(), g->GetLowLimit(), g->GetHighLimit(), g->GetTarget(), g->GetValueText());
  } else if (const auto* c = dynamic_cast<const CCurveBox*>(&e)) {
    // This line is built piece by piece: the count here, one call per curve, and the line end
    // after the loop. Curves are printed from 1 while the getters count from 0, so "1:width" comes
    // from index 0.
    Put(out, "fields curve curves=%u", c->GetFieldCount());
    for (size_t i = 0; i < c->GetFieldCount(); ++i)
      Put(out, " %zu:width=%u,colour=%u,kind=%u", i + 1, c->GetCurveWidth(i), c->GetCurveColour(i), c->GetProjection(i));
    Put(out, "\n");
  } else if (dynamic_cast<const CCurvePart3Box*>(&e) != nullptr) {
    // The cast serves only as a type test here. The printed value is a constant, the same for each
    // element of this class.
    Put(out, "fields renderedcurve strip=%u\n", kCurveStripRows);
  } else if (const auto* h = dynamic_cast<const CHistoryPart1Box*>(&e)) {
    const RECT& p = h->GetPlot();
    Put(out, "fields historytrend samples=%u plot=%d,%d,%d,%d\n", h->GetSampleCount(), static_cast<int>(p.left),
        static_cast<int>(p.top), static_cast<int>(p.right), static_cast<int>(p.bottom));
  } else if (const auto* r = dynamic_cast<const CRangeValueBox*>(&e)) {
    Put(out, "fields range min=%u max=%u range=%d low=%u high=%u target=%u showrange=%d showtarget=%d bounds=%d "
             "barstyle=%u\n",
        r->GetMinimum(), r->GetMaximum(), r->GetRange(), r->GetLowLimit(), r->GetHighLimit(), r->GetTarget(),
        r->ShowsRange() ? 1 : 0, r->ShowsTarget() ? 1 : 0, r->HasMinMaxVariation() ? 1 : 0, r->GetBarStyle());
  } else if (const auto* f = dynamic_cast<const CCAGFitting*>(&e)) {
    Put(out, "fields fitting width=%d orientation=%d\n", f->PipeWidth(), f->Orientation());
  } else if (const auto* p = dynamic_cast<const CCAGFlowPipe*>(&e)) {
    // The shift drops the low eight bits of the frame style, so a style of 0x0C02 prints font=12.
    Put(out, "fields flow font=%u\n", static_cast<unsigned>(p->GetFrameStyle() >> 8));
  } else if (const auto* m1 = dynamic_cast<const CMovePart1Box*>(&e)) {
    Put(out, "fields states mode=%u last=%u\n", m1->Mode(), m1->GetHighestState());
  } else if (const auto* m2 = dynamic_cast<const CMovePart2Box*>(&e)) {
    // Any nonzero frame style prints as moves=1; the full value is in the style field of the
    // element line.
    Put(out, "fields states moves=%d last=%u\n", m2->GetFrameStyle() != 0 ? 1 : 0, m2->GetHighestState());
  } else if (const auto* shape = dynamic_cast<const CMoveShapeBox*>(&e)) {
    Put(out, "fields shape vary=%u pen=%d outline=%d\n", shape->GetVary(), shape->PenWidth(),
        shape->OutlineOnly() ? 1 : 0);
  }
}

// Writes the element line, then the fields line if its class has one, then a line per state. The
// flag affects only the class name, while kind is the word that starts the line.
void DumpElement(std::string& out, const char* kind, const CElement& e, bool auxKey) {
  const RECT& r = e.GetRect();
  const RECT& d = e.GetDesignRect();
  // The strings behind these c_str() calls are temporaries that live until the end of this
  // statement. Storing the pointers in variables first would leave them dangling.
  Put(out,
      "%s screen=%u id=0x%X code=0x%08X class=%s rect=%d,%d,%d,%d design=%d,%d,%d,%d drawing=%dx%d style=%u "
      "border=%u level=%u angle=%u read=%s/%u/%u write=%s/%u/%u states=%u current=%d\n",
      kind, e.GetScreen() ? e.GetScreen()->GetId() : 0u, e.GetId(), e.GetTypeCode(), ClassOf(e, auxKey).c_str(),
      r.left, r.top, r.right, r.bottom, d.left, d.top, d.right, d.bottom, e.GetDrawingWidth(), e.GetDrawingHeight(),
      e.GetFrameStyle(), e.GetBorderColour(), e.GetLevel(), e.GetAngle(), Address(e.GetReadItem()).c_str(),
      e.GetReadItem().memLen, e.GetReadFormat(), Address(e.GetWriteItem()).c_str(), e.GetWriteItem().memLen,
      e.GetWriteFormat(), e.GetStateCount(), e.GetStateIndex());
  DumpFields(out, e);
  // The loop follows the stored states, not GetStateCount(), and needs each entry to be non-null.
  // Screen and id are repeated on the state line so that it can be matched to its element on its
  // own.
  for (size_t i = 0; i < e.GetStates().size(); ++i) {
    const ElementState& s = *e.GetStates()[i];
    Put(out,
        "state screen=%u id=0x%X index=%zu fg=%u bg=%u twinkle=%u picture=%d align=%u trans=%u at=%d,%d effect=%u "
        "text=%d texts=%s font=%u fontalign=%u\n",
        e.GetScreen() ? e.GetScreen()->GetId() : 0u, e.GetId(), i, s.foreColour, s.backColour, s.twinkle,
        s.pictureOffset, s.pictureAlign, s.transColour, s.pictureX, s.pictureY, s.transEffect, s.textOffset,
        Numbers(s.textOffsets).c_str(), s.fontColour, s.fontAlign);
  }
}

}  // namespace

// Appends to out without clearing it and hands back the loader's result. A nonzero result does not
// stop the dump; the caller decides what to show, and main discards the text when the result is
// -1.
int DumpProject(const std::string& cinPath, const DumpOptions& options, std::string& out, std::string* error) {
  // The lines below read process-wide globals as well as content, so both resets come before the
  // load to keep values of an earlier project out of this dump.
  ResetCoreGlobals();
  ResetProjectGlobals();
  if (!options.panelDat.empty()) SetPanelDatPath(options.panelDat);
  ProjectReadOptions read;
  read.systemPictureFolder = options.systemPictureFolder;
  CProjectContent content;
  const int result = LoadProjectFile(cinPath, read, content);
  // The panel database path is meant for this one load, so it is replaced straight after and does
  // not carry over into a later call.
  SetPanelDatPath("");
  if (error) *error = content.error;

  const ProjectHeader& h = content.header;
  Put(out, "file %s size=%u crc32=%08X\n", cinPath.c_str(), g_ProjectFileSize, g_ProjectFileCrc);
  Put(out, "header magic=%04X textoffset=%u model=%08X series=%s\n", h.magic, h.textOffset, h.model,
      SeriesName(CurrentPanelSeries()));
  // The separating space is written only when there is an error text, so a clean load prints just
  // "result 0".
  Put(out, "result %d%s%s\n", result, content.error.empty() ? "" : " ", content.error.c_str());
  Put(out,
      "globals width=%d height=%d bezel=%u,%u fontstep=%d firmware=%s(0x%X) languages=%u default=%u current=%u "
      "screen=%u twinkle=%u startlevel=%u levelprompt=0x%X rotate=%d\n",
      g_PanelWidth, g_PanelHeight, g_BezelOffsetX, g_BezelOffsetY, g_SystemFontStep, g_ProjectFirmwareText,
      g_ProjectFirmware, g_TotalLanguage, g_DefaultLanguage, static_cast<unsigned>(g_CurrentLanguage.load()),
      static_cast<unsigned>(g_CurrentScreenId.load()), g_TwinkleTime, static_cast<unsigned>(g_StartLevel.load()),
      g_LevelPromptFlags, g_PanelRotate);
  // Banks are numbered from 1 up to and including kPictureBankCount, so slot 0 is not visited. An
  // empty slot prints nothing, which can leave gaps in the numbers.
  for (int i = 1; i <= kPictureBankCount; ++i) {
    if (const CPrivateAVISBitmap* bank = g_PictureBank[i]) {
      Put(out, "bank %d pictures=%zu keys=%s\n", i, bank->Count(), Numbers(bank->Keys()).c_str());
    }
  }
  // Each screen line is followed by its elements and then its auxiliary keys, and its two counts
  // tell how many of each to expect.
  for (const CScreen* s : content.screens) {
    const RECT& r = s->GetRect();
    Put(out,
        "screen id=%u rect=%d,%d,%d,%d sub=%d bg=%u picture=%d titlebar=%u titles=%s frame=%u elements=%zu "
        "auxkeys=%zu\n",
        s->GetId(), r.left, r.top, r.right, r.bottom, s->IsSubScreen() ? 1 : 0, s->GetBackColour(),
        s->GetPictureOffset(), s->GetUseTitleBar(), Numbers(s->GetTitleOffsets()).c_str(), s->GetUseFrame(),
        s->GetElements().size(), s->GetAuxKeys().size());
    for (const CElement* e : s->GetElements()) DumpElement(out, "element", *e, false);
    for (const CElement* e : s->GetAuxKeys()) DumpElement(out, "auxkey", *e, true);
  }
  // These come after the screens, and one that has no screen prints screen=0.
  for (const CElement* e : content.unplaced) DumpElement(out, "unplaced", *e, false);
  if (content.screenSaver) {
    // Numbers takes 32-bit values, hence the copy. Begin and end come from two separate calls, so
    // GetScreenNumbers() has to return a reference to the same container both times.
    std::vector<int32_t> numbers(content.screenSaver->GetScreenNumbers().begin(),
                                 content.screenSaver->GetScreenNumbers().end());
    Put(out, "saver delay=%u screens=%s\n", content.screenSaver->GetDelay(), Numbers(numbers).c_str());
  }
  return result;
}

}  // namespace cinmake
