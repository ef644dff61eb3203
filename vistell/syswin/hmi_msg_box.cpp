/*
 * Turns a two-number panel status into a title and four lines of text, then paints them in a red
 * box. FormatSystemMessage chooses the wording: a negative code is a macro error, and the rest are
 * communication errors with port and station packed into the code. CHmiMsgBox::SetPanelMessage
 * stores the result in the window title and in lines_, and the paint methods work from those
 * stored strings alone. While painting, a string or single word that has a message id is drawn as
 * a picture, and the others as plain text.
 */
#include "vistell/syswin/hmi_msg_box.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fixed_field.h"
#include "vistell/core/globals.h"
#include "vistell/core/series.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/text_draw.h"
#include "vistell/syswin/message_map.h"
#include "vistell/syswin/window_sizes.h"

namespace {

// Gives null for a code without a name, such as -4 to -9, and FormatSystemMessage then shows the
// bare number instead.
const char* MacroErrorName(int32_t code) {
  switch (code) {
    case -1: return "PROGRAM_END";
    case -2: return "ERROR_OP";
    case -3: return "ERROR_LOCK_COM";
    case -10: return "ERROR_OP_GOTO";
    case -11: return "ERROR_OVERFLOW";
    case -12: return "ERROR_CALL_NULL";
    case -13: return "ERROR_GET_DATA";
    case -14: return "ERROR_SET_DATA";
    case -15: return "ERROR_DIV";
    case -16: return "ERROR_BCD";
    case -17: return "ERROR_A2H";
    case -18: return "ERROR_NEXT_OFFSET";
    case -19: return "ERROR_CHAR";
    case -20: return "ERROR_BIN";
    case -21: return "ERROR_SUBMACRO_DATA";
    case -22: return "ERROR_FOR_OFFSET";
    case -23: return "ERROR_INITION";
    case -24: return "ERROR_MEMORY";
    case -25: return "ERROR_COMPORT";
    case -26: return "ERROR_PRINTPORT";
    case -27: return "ERROR_PARAMETER";
    case -28: return "ERROR_IF_ELSE";
    case -29: return "ERROR_PENWIDTH";
    case -30: return "ERROR_HISTORY_DATA";
    case -31: return "ERROR_EXPORT";
    default: return nullptr;
  }
}

// Details 0, 10 and 11 do not get here because FormatSystemMessage tests for them first. Null, as
// for 1 or 14, leads to its unknown-error wording.
const char* MacroKindTitle(int32_t detail) {
  switch (detail) {
    case 2: return "Initial Macro Error ...";
    case 3: return "Background Macro Error ...";
    case 4: return "Clock Macro Error ...";
    case 5: return "Open Macro Error ...";
    case 6: return "Close Macro Error ...";
    case 7: return "Cycle Macro Error ...";
    case 8: return "ON Macro Error ...";
    case 9: return "OFF Macro Error ...";
    case 12: return "Pre-Macro Error ...";
    case 13: return "After-Macro Error ...";
    default: return nullptr;
  }
}

// `code` is compared with the low six bits of the status detail, so a row numbered above 63 could
// never be found.
struct CommRow {
  int code;
  const char* line3;
  const char* line4;
  const char* title;
};

// The number that ends a title is the code in hexadecimal: code 16 shows as 10 and code 35 as 23.
// A code without a row, such as 17, gets the general wording in FormatSystemMessage.
constexpr CommRow kCommRows[] = {
    {1, "Communication Busy ...", "", "Communication Error 1"},
    {2, "Receive Unknown Code ...", "", "Communication Error 2"},
    {3, "Controller No Response ...", "Check the Wiring, Communication Parameter setting", "Communication Error 3"},
    {4, "Check Sum Error in HMI Message ...", "", "Communication Error 4"},
    {5, "Check Sum Error in Controller Message ...", "", "Communication 5"},
    {6, "Command Can Not be Executed ...", "", "Communication Error 6"},
    {7, "Address Fault ...", "", "Communication Error 7"},
    {8, "Value is Incorrect ...", "", "Communication Error 8"},
    {9, "Controller is Busy ...", "", "Communication Error 9"},
    {10, "CTS Signal Fail ...", "", "Communication Error A"},
    {11, "No Such Resource ...", "", "Communication Error B"},
    {12, "No Such Service ...", "", "Communication Error C"},
    {13, "Must Retry ...", "", "Communication Error D"},
    {14, "HMI Station Number Error ...", "", "Communication Error E"},
    {15, "Controller Station Number Error ...", "", "Communication Error F"},
    {16, "UART Communication Error ...", "", "Communication Error 10"},
    {32, "TCP Link Broken...", "", "Communication Error 20"},
    {33, "Trans ID Error...", "", "Communication Error 21"},
    {34, "No TCP Connection...", "", "Communication Error 22"},
    {35, "Gateway Path Unavailable...", "Check the Station No", "Communication Error 23"},
    {62, "No Communication Lib Load...", "", "Communication Error 3E"},
    {63, "Other Communication Error ...", "", "Communication Error 3F"},
};

// A null text counts as an empty one, so callers may pass on pointers without testing them.
void Put(MsgBoxLine& out, const char* text) { platform::CopyToField(out, text ? text : "", platform::kCutToFit); }

int TextWidth(const std::string& text, int font) {
  return GfxGetTextWidth(text.c_str(), static_cast<int>(text.size()), font);
}

}  // namespace

// `status` may be null, but otherwise must hold at least two values. For example, code 0x0203 with
// detail 0x43 gives port 3, station 2, the "Write " prefix and kind 3, so line1 is "Com 3 Station
// 2:" and line3 is "Controller No Response ...".
void FormatSystemMessage(MsgBoxLine& title, MsgBoxLine& line1, MsgBoxLine& line2, MsgBoxLine& line3,
                         MsgBoxLine& line4, const int32_t* status) {
  // Emptied before any return, because SetPanelMessage passes in arrays it has not initialised and
  // copies all five afterwards, whichever path was taken here.
  title[0] = line1[0] = line2[0] = line3[0] = line4[0] = '\0';
  if (!status) return;
  const int32_t code = status[0];
  const int32_t detail = status[1];
  if (code < 0) {
    if (const char* name = MacroErrorName(code))
      std::snprintf(line1, kMsgBoxLineCapacity, "%s (%ld)", name, static_cast<long>(code));
    else
      std::snprintf(line1, kMsgBoxLineCapacity, "Error Code: %ld", static_cast<long>(code));
    if (detail == 0) {
      std::snprintf(title, kMsgBoxLineCapacity, "Error Code: %ld", static_cast<long>(code));
    } else if (detail == 10) {
    } else if (detail == 11) {
      // Replaces the error name and number already written to line1, so for this detail the code
      // itself is not shown.
      Put(line1, "OverFlow !!!");
      Put(title, "Divisor is Zero");
    } else if (const char* kind = MacroKindTitle(detail)) {
      Put(title, kind);
    } else {
      // An unknown detail also overwrites line1, and the numeric code is lost from the box.
      Put(line1, "Error!!!");
      Put(title, "Unknown Error ...");
    }
    // Macro errors end here. Past this point the bits of the code are read as port and station,
    // which a negative number would fill with meaningless values.
    return;
  }
  // The lowest byte is the port and the next byte the station; higher bits are ignored.
  const unsigned port = static_cast<unsigned>(code) & 0xFF;
  const unsigned station = (static_cast<unsigned>(code) >> 8) & 0xFF;
  // Bit 0x40 is tested first, so a detail with both 0x40 and 0x80 set still reads as "Write ".
  // With neither set it is a read.
  const char* prefix = (detail & 0x40) ? "Write " : (detail & 0x80) ? " " : "Read ";
  const int kind = detail & 0x3F;
  std::snprintf(line1, kMsgBoxLineCapacity, "Com %d Station %d:", port, station);
  std::snprintf(line2, kMsgBoxLineCapacity, "%s Error", prefix);
  // Kind 0 leaves the title and the last two lines empty and shows just the port, station and
  // direction.
  if (kind == 0) return;
  const CommRow* row = nullptr;
  // The scan runs on after a match. The codes in the table are all different, so at most one row
  // is ever picked; with duplicates the last would win.
  for (const CommRow& r : kCommRows)
    if (r.code == kind) row = &r;
  if (!row) {
    Put(line3, "Undefine Communication Error ...");
    Put(title, "Communication Error!!!");
    return;
  }
  Put(line3, row->line3);
  Put(line4, row->line4);
  Put(title, row->title);
  // For kinds 32 to 35 the port byte holds two 4-bit numbers, so line1 is written again: port 0x21
  // becomes "Protocol 2 Link 1".
  if (kind >= 32 && kind <= 35) {
    std::snprintf(line1, kMsgBoxLineCapacity, "Protocol %d Link %d Station %d:", port >> 4, port & 0x0F, station);
    std::snprintf(line2, kMsgBoxLineCapacity, kind == 34 ? "%s Error!!!" : "%s Error", prefix);
  }
}

// The top of the picture is half the spare height below r.top: a band of 40 with a picture of 20
// starts it 10 pixels down. A picture taller than the band gives a negative offset and starts
// above r.top.
void PaintTitlePicture(GfxContext* context, CHmiWindow* window, uint32_t id) {
  RECT r = window->GetRect();
  GfxDeflateRectSides(&r, 4, 4, 4, 4);
  const int T = window->GetTitleHeight();
  const int h = GetMessageHeight(id);
  const RECT box{r.left, r.top + (T - h) / 2, r.right, r.top + T};
  GfxSetPenColour(context, window->GetTitleTextColor());
  DrawMessageById(context, id, box, 0x11);
}

CHmiMsgBox::CHmiMsgBox(const RECT& rect, CHmiView* parent) : CHmiMessageWindow(rect, parent) {
  SetCloseButton(0);
  SetCollapseButton(0);
  SetTitleHeight(GetSysWinTitleHeight());
}

CHmiMsgBox::~CHmiMsgBox() = default;

void CHmiMsgBox::SetLines(const char* line1, const char* line2, const char* line3, const char* line4) {
  Put(lines_[0], line1);
  Put(lines_[1], line2);
  Put(lines_[2], line3);
  Put(lines_[3], line4);
}

// Uses just the first two words of the block. All four lines are replaced on each call, so no line
// of an earlier message stays behind a shorter one.
void CHmiMsgBox::SetPanelMessage(const int32_t (&block)[kSystemMessageWords]) {
  MsgBoxLine title, l1, l2, l3, l4;
  FormatSystemMessage(title, l1, l2, l3, l4, block);
  SetTitle(title);
  SetTitleColor(static_cast<uint32_t>(g_GfxDarkBlueColour));
  SetLines(l1, l2, l3, l4);
}

// The whole title must match a known message text to be drawn as a picture. The id is looked up at
// each paint, so it cannot lag behind a changed title.
void CHmiMsgBox::PaintTitle(GfxContext* context) {
  const uint32_t id = MessageIdFromText(GetTitle());
  if (id == kUnknownMessageId)
    CHmiWindow::PaintTitle(context);
  else
    PaintTitlePicture(context, this, id);
}

void CHmiMsgBox::PaintClient(GfxContext* context) {
  if (!context) return;
  RECT client{};
  GetClientRect(client);
  GfxFillBlock(context, client.left, client.top, client.right, client.bottom, g_GfxRedColour);
  // Panels 320 wide use font 0, those 1024 wide font 3, and every other width font 1.
  const int font = g_PanelWidth == 320 ? 0 : g_PanelWidth == 1024 ? 3 : 1;
  const GfxColour white = g_GfxWhiteColour;
  GfxSetPenColour(context, white);
  context->font = static_cast<int16_t>(font);
  const bool splitWords = IsSeriesB() || IsSeriesCE();
  int y = client.top;
  for (int i = 0; i < 4; ++i) {
    const char* line = lines_[i];
    // An empty line takes no height, so the lines after it move up.
    if (line[0] == '\0') continue;
    // One and a half times the text height, with the half rounded down first: a height of 17 gives
    // 8 * 3 = 24.
    int lineHeight = GfxGetTextHeight(line, font) / 2 * 3;
    if (splitWords && i < 2) {
      std::vector<std::string> words;
      std::string rest = line;
      size_t at = 0;
      // Stops after ten words; what follows the tenth is neither measured nor drawn.
      while (words.size() < 10 && at < rest.size()) {
        const size_t blank = rest.find(' ', at);
        // Two blanks in a row produce an empty word between them, which still adds a gap to the
        // line. "Read  Error" therefore splits into three words.
        words.push_back(rest.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
        if (blank == std::string::npos) break;
        at = blank + 1;
      }
      const int gap = TextWidth(" ", font);
      int width = 0;
      // The full width is needed before the first word can be placed. This loop must choose
      // between picture and text exactly as the drawing loop below does, or the line ends up off
      // centre.
      for (const std::string& w : words) {
        const uint32_t id = MessageIdFromText(w.c_str());
        width += (id != kUnknownMessageId ? GetMessageWidth(id) : TextWidth(w, font)) + gap;
      }
      // Each word added a gap behind it, but none follows the last word.
      if (!words.empty()) width -= gap;
      // client.right is the last column, hence the 1: with right 199 and a width of 100 the line
      // starts at 50 in a client 200 pixels wide.
      int x = (client.right - width + 1) / 2;
      for (const std::string& w : words) {
        const uint32_t id = MessageIdFromText(w.c_str());
        if (id != kUnknownMessageId) {
          GfxSetPenColour(context, white);
          DrawMessageById(context, id, RECT{x, y, client.right, y + lineHeight}, 0x11);
          x += GetMessageWidth(id) + gap;
        } else {
          GfxSetPenColour(context, white);
          GfxDrawText(context, x, y, w.c_str());
          x += TextWidth(w, font) + gap;
        }
      }
    } else {
      const RECT box{client.left, y, client.right, y + lineHeight};
      const uint32_t id = MessageIdFromText(line);
      if (id != kUnknownMessageId) {
        GfxSetPenColour(context, white);
        DrawMessageById(context, id, box, 0x12);
        // A picture may differ in height from the font, so its own height sets the step to the
        // next line.
        lineHeight = GetMessageHeight(id) / 2 * 3;
      } else {
        GfxDrawTextBox(context, box.left, box.top, box.right, box.bottom, font, white, 0x12, 0, 0, line, 0, 0);
      }
    }
    y += lineHeight;
  }
}
