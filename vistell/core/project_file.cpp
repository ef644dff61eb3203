/*
 * Loads a screen project: the stored stream is unpacked through a moving window, its header names
 * the panel model, and the text behind it is parsed line by line into screens, elements, states,
 * pictures and a screen saver. LoadProjectFile sets the model's globals before the parse, since
 * elements ask for them as they are made, and puts them back when the project proves unreadable.
 * TextParser keeps the current section, screen and element, so the order of the lines decides
 * where a key lands. Whoever takes a binary block shares the parser's cursor and must leave it
 * just behind that block.
 */
#include "vistell/core/project_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/byte_io.h"
#include "platform/fixed_field.h"
#include "platform/folders.h"
#include "vistell/core/debug.h"
#include "vistell/core/element.h"
#include "vistell/core/element_factory.h"
#include "vistell/core/model_database.h"
#include "vistell/core/picture_bank.h"
#include "vistell/core/project_gfx_source.h"
#include "vistell/core/project_line.h"
#include "vistell/core/screen.h"
#include "vistell/core/screen_saver.h"
#include "vistell/core/series.h"
#include "vistell/core/text_utils.h"

// ---- Container ----

namespace {

// The project globals before a read, put back when the read is refused.
class ProjectGlobalsSnapshot {
 public:
  ProjectGlobalsSnapshot()
      : model_(g_ModelId), width_(g_PanelWidth), height_(g_PanelHeight), bezelX_(g_BezelOffsetX),
        bezelY_(g_BezelOffsetY), fontStep_(g_SystemFontStep), fileSize_(g_ProjectFileSize),
        fileCrc_(g_ProjectFileCrc), firmware_(g_ProjectFirmware), totalLanguage_(g_TotalLanguage),
        defaultLanguage_(g_DefaultLanguage), currentLanguage_(g_CurrentLanguage), screen_(g_CurrentScreenId),
        twinkle_(g_TwinkleTime), startLevel_(g_StartLevel), levelPrompt_(g_LevelPromptFlags), rotate_(g_PanelRotate) {
    // An array cannot be copied in the initialiser list. The copy takes kFirmwareTextCapacity
    // bytes, so the global must be at least that large.
    std::memcpy(firmwareText_, g_ProjectFirmwareText, sizeof firmwareText_);
  }

  // A global that the load or TextParser newly writes has to be added here, to the constructor and
  // to the fields, or a refused project would leave its value behind.
  void Restore() const {
    g_ModelId = model_;
    g_PanelWidth = width_;
    g_PanelHeight = height_;
    g_BezelOffsetX = bezelX_;
    g_BezelOffsetY = bezelY_;
    g_SystemFontStep = fontStep_;
    g_ProjectFileSize = fileSize_;
    g_ProjectFileCrc = fileCrc_;
    std::memcpy(g_ProjectFirmwareText, firmwareText_, sizeof firmwareText_);
    g_ProjectFirmware = firmware_;
    g_TotalLanguage = totalLanguage_;
    g_DefaultLanguage = defaultLanguage_;
    g_CurrentLanguage = currentLanguage_;
    g_CurrentScreenId = screen_;
    g_TwinkleTime = twinkle_;
    g_StartLevel = startLevel_;
    g_LevelPromptFlags = levelPrompt_;
    g_PanelRotate = rotate_;
  }

 private:
  uint32_t model_;
  int32_t width_, height_;
  uint16_t bezelX_, bezelY_;
  int32_t fontStep_;
  uint32_t fileSize_, fileCrc_;
  char firmwareText_[kFirmwareTextCapacity];
  uint32_t firmware_;
  uint8_t totalLanguage_, defaultLanguage_, currentLanguage_;
  uint16_t screen_;
  uint16_t twinkle_;
  uint8_t startLevel_;
  uint32_t levelPrompt_;
  int32_t rotate_;
};

}  // namespace

CGZipFile::~CGZipFile() { Close(); }

// Drops the previous file first, so its error, size and CRC cannot be taken for the new one's. The
// whole content is unpacked here, up to kMaxProjectContentBytes, and Read then only copies from
// memory. A null path is handled as an empty one.
int CGZipFile::Open(const char* path) {
  Close();
  error_.clear();
  stored_ = {};
  return ReadProjectContainer(path ? path : "", kMaxProjectContentBytes, content_, &error_, &stored_) ? 1 : 0;
}

void CGZipFile::Close() {
  position_ = 0;
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity of a
  // large project.
  std::vector<uint8_t>().swap(content_);
}

// Returns fewer bytes than asked for near the end and 0 at it: with 10 bytes held and the position
// at 8, a request for 5 gives 2. The position never passes the size, so the subtraction cannot
// wrap.
size_t CGZipFile::Read(void* buffer, size_t n) {
  const size_t count = std::min(n, content_.size() - position_);
  if (count) std::memcpy(buffer, content_.data() + position_, count);
  position_ += count;
  return count;
}

// Turns a version into a number that compares in order: the part before the point, then exactly
// four places after it, all read as hexadecimal digits. "1.2" becomes 0x12000, "2" becomes 0x20000
// and "1.10" becomes 0x11000, which is below "1.2". Null gives 0.
uint32_t FirmwareVersionNumber(const char* text) {
  if (!text) return 0;
  std::string digits;
  const char* point = std::strchr(text, '.');
  if (!point) {
    digits = text;
    digits += "0000";
  } else {
    digits.assign(text, point);
    std::string fraction(point + 1);
    // Pads and cuts in one step: "2" becomes "2000" and "23456" becomes "2345". Without the fixed
    // width, 1.2 and 1.20 would differ.
    fraction.resize(4, '0');
    digits += fraction;
  }
  return static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

// ---- Hooks of the sections other services parse ----

int ProjectSectionHooks::AlarmKey(ProjectCursor&, const char*, const char*) { return 0; }
// Returning 0 means the key was not taken, and TextParser then at most traces it. An override that
// takes a key with a binary block must move the cursor past the block, or its bytes are read as
// project lines.
int ProjectSectionHooks::HistoryKey(ProjectCursor&, const char*, const char*) { return 0; }
int ProjectSectionHooks::SysFontKey(ProjectCursor&, const char*, const char*) { return 0; }

// The LangName lines must come first: their values become the keys that later announce a block.
// After a LangName line with the value English, "English=40" moves the cursor 42 bytes on. The sum
// is made in long long, so a length at the 32-bit limit does not overflow.
int ProjectSectionHooks::SystemMessageKey(ProjectCursor& cursor, const char* key, const char* value) {
  if (!std::strncmp(key, "LangName", 8)) {
    languageNames_.emplace_back(value);
    return 1;
  }
  for (const std::string& name : languageNames_) {
    if (name == key) {
      cursor.SkipBlock(static_cast<long long>(ProjectNumber(value)) + 2);
      return 1;
    }
  }
  return 0;
}

// ---- The text ----

CProjectContent::CProjectContent() = default;

// A global is cleared only where it still points at this content's own object, so a bank made
// elsewhere or the saver of a project loaded since stays in place. The banks themselves are freed
// after this body, when their slots no longer refer to them.
CProjectContent::~CProjectContent() {
  for (int i = 1; i <= kPictureBankCount; ++i) {
    if (g_PictureBank[i] == banks[i].get()) g_PictureBank[i] = nullptr;
  }
  if (g_ScreenSaver == screenSaver) g_ScreenSaver = nullptr;
  for (CScreen* screen : screens) delete screen;
  for (CElement* element : unplaced) delete element;
  delete screenSaver;
}

namespace {

// Zero must stay the unknown section: the parser starts in it and EnterSection falls back to it,
// so lines under no known header reach the default case of HandleLine and are dropped.
enum Section {
  kNoSection = 0,
  kApplication = 1,
  kMultiLanguage = 2,
  kScreenSection = 3,
  kElementSection = 4,
  kStateSection = 5,
  kSubMacro = 7,
  kAlarm = 8,
  kHistory = 9,
  kAuxKey = 11,
  kPictureSection = 15,
  kBackground = 16,
  kFile = 22,
  kFlashTransfer = 23,
  kTextSection = 24,
  kSaveScreen = 25,
  kSystemMessage = 26,
  kSysFont = 29,
  kListColumn = 30,
};

struct SectionName {
  const char* header;
  Section code;
};
// Headers are compared whole, with brackets and case. A section that carries binary blocks needs
// its entry here and a case that skips them, or the block's bytes would be taken for lines.
constexpr SectionName kSections[] = {
    {"[Application]", kApplication}, {"[Multi-Language]", kMultiLanguage}, {"[Screen]", kScreenSection},
    {"[Element]", kElementSection},  {"[State]", kStateSection},           {"[SubMacro]", kSubMacro},
    {"[Alarm]", kAlarm},             {"[History]", kHistory},             {"[AuxKey]", kAuxKey},
    {"[Picture]", kPictureSection},  {"[Background]", kBackground},       {"[File]", kFile},
    {"[FlashTransfer]", kFlashTransfer}, {"[Text]", kTextSection},        {"[SaveScreen]", kSaveScreen},
    {"[SystemMessage]", kSystemMessage}, {"[SysFont]", kSysFont},         {"[ListColumn]", kListColumn},
};

// The bank in the global slot (the desktop makes all five before it loads);
// when the slot is empty, one the content owns.
CPrivateAVISBitmap& BankFor(CProjectContent& content, int bank) {
  // A bank made here is also put in the global slot, so later calls and other users of the slot
  // find the same one. The content keeps ownership, and its destructor empties the slot again.
  if (!g_PictureBank[bank]) {
    content.banks[bank] = std::make_unique<CPrivateAVISBitmap>();
    g_PictureBank[bank] = content.banks[bank].get();
  }
  return *g_PictureBank[bank];
}

constexpr uint32_t kTypeButton = 1;
constexpr uint32_t kTypeFunctionKey = 12;

bool IsButtonMacroKey(std::string_view key) {
  return key == "ButtonOnMacroLen" || key == "ButtonOffMacroLen" || key == "AfterExecMacroLen" ||
         key == "BeforeExecMacroLen";
}

// The format must take exactly two strings. Keys nobody handles end here, so an unknown key never
// stops a load.
void ProjectTrace(const char* format, const char* a, const char* b) {
  if (g_DebugLevel & kDebugProject) DebugPrint(format, a, b);
}

// A line-driven state machine over the text: Run fetches a line, HandleLine either changes the
// section or passes the key to the section's handler, and a handler may move the cursor over a
// block before the next line is fetched. It is meant for a single Run, as its counts and current
// objects are not reset.
class TextParser {
 public:
  // `stream`, when the text arrives in pieces, tells the length for progress.
  TextParser(ProjectCursor& cursor, const ProjectContentStream* stream, const ProjectReadOptions& options,
             CProjectContent& content)
      : cursor_(cursor), stream_(stream), options_(options), content_(content) {
    // The fallback is a member, so it lives as long as the parser; a copy of the parser would
    // still point at the first one's hooks.
    hooks_ = options.hooks ? options.hooks : &defaultHooks_;
    // Right and bottom are the last pixels inside: 320 by 240 gives 0, 0, 319, 239, which is also
    // the default while no panel size is set.
    if (g_PanelWidth > 0 && g_PanelHeight > 0) panelRect_ = RECT{0, 0, g_PanelWidth - 1, g_PanelHeight - 1};
  }

  // Ends with kProjectLoaded when nothing is left or only padding is, otherwise with the first
  // result that is not kProjectLoaded. Cancel and progress are looked at once a line, so a large
  // block is passed without a call in between.
  int Run() {
    for (;;) {
      if (options_.cancel && options_.cancel->load()) return kProjectCancelled;
      // With a stream, cursor_.size is only the end of the present view, so the length comes from
      // the stream; for a text in memory it is the true size.
      if (options_.progress) options_.progress(cursor_.pos, stream_ ? stream_->ExpectedSize() : cursor_.size);
      // A whole line in view, when the text still holds one.
      if (!cursor_.Has(kBufferLineBytes + 1) && cursor_.Remaining() == 0) return kProjectLoaded;
      if (!NextLine()) return Fail(TailIsBlank() ? "" : "a line has no CR LF within 780 bytes");
      // HandleLine looks at the first and the last character, so it must not see an empty line.
      if (lineLength_ != 0) {
        const int result = HandleLine();
        if (result != kProjectLoaded) return result;
      }
      // Handlers ignore what SkipBlock returns. This one check after each line catches a negative
      // or overlong length from any of them.
      if (cursor_.truncated) return Fail("a block runs past the end of the project");
    }
  }

 private:
  // An empty reason gives kProjectLoaded, which lets Run end at a blank tail through the same
  // call. The offset is where the last line read began, counted from the start of the unpacked
  // content, not of the stored file.
  int Fail(const char* why) {
    if (!*why) return kProjectLoaded;
    char where[96];
    std::snprintf(where, sizeof(where), " (at offset %zu)", lineStart_);
    content_.error = std::string(why) + where;
    return kProjectUnreadable;
  }

  // A cut-off project may end in padding; anything else there is damage.
  bool TailIsBlank() {
    do {
      const uint8_t* at = cursor_.Current();
      for (size_t i = 0; i < cursor_.Remaining(); ++i) {
        const uint8_t b = at[i];
        if (b != 0 && b != ' ' && b != '\r' && b != '\n' && b != '\t') return false;
      }
      // Moving to the end of the view makes Has(1) ask the feed for the next piece, so the whole
      // tail is looked at however small the window is.
      cursor_.pos = cursor_.size;
    } while (cursor_.Has(1));
    return true;
  }

  // Lines longer than the loader's buffer never come from a sound project;
  // they are dropped whole rather than cut into a different key. A line ends
  // at its first CR LF (found within kBufferLineBytes) and, as text, at its
  // first NUL byte. The line is read where it lies: it stays in view until a
  // parser moves the cursor.
  bool NextLine() {
    for (;;) {
      lineStart_ = cursor_.pos;
      const char* at = reinterpret_cast<const char*>(cursor_.Current());
      const ProjectLineShape shape = ScanProjectLine(at, cursor_.Remaining());
      if (shape.length == kNoProjectLineEnd) return false;
      // Steps over the line and its CR LF before the line is handled, so a block that follows the
      // line starts exactly at the cursor.
      cursor_.pos += shape.length + 2;
      // A line shorter than kProjectLineBytes leaves room for the closing NUL, so neither key_ nor
      // value_ can overflow in SplitLine.
      if (shape.length < kProjectLineBytes) {
        line_ = at;
        // Counted from line_, not from the cursor: a line of 10 bytes with 50 bytes in view behind
        // its CR LF gives 62.
        lineReadable_ = cursor_.Remaining() + shape.length + 2;
        lineLength_ = shape.text;
        equals_ = shape.equals;
        plainKey_ = shape.plainKey;
        return true;
      }
      DebugPrint("Project line of %zu bytes at offset %zu dropped\n", shape.length, lineStart_);
      // The next line has to be brought into view before it is scanned. When the dropped line was
      // the last, an empty line is returned, and Run finds the end in its next round.
      if (!cursor_.Has(kBufferLineBytes + 1) && cursor_.Remaining() == 0) {
        lineLength_ = 0;
        return true;
      }
    }
  }

  // The key (blanks, CR and LF dropped) and the value (CR and LF trimmed at
  // both ends) of a "key=value" line; both empty without an equals sign.
  void SplitLine() {
    key_[0] = value_[0] = '\0';
    keyLength_ = 0;
    if (equals_ == kNoProjectLineEnd) return;
    size_t k = equals_;
    if (plainKey_) {
      CopyShort(key_, line_, k, lineReadable_);
    } else {
      // Every character is written, but k moves on only past those that are kept, so the next one
      // overwrites a dropped blank: "a b" ends as "ab" with k at 2.
      k = 0;
      for (size_t i = 0; i < equals_; ++i) {
        const char c = line_[i];
        key_[k] = c;
        k += c != ' ' && c != '\r' && c != '\n';
      }
    }
    key_[k] = '\0';
    keyLength_ = k;
    size_t from = equals_ + 1, to = lineLength_;
    while (from < to && (line_[from] == '\r' || line_[from] == '\n')) ++from;
    while (to > from && (line_[to - 1] == '\r' || line_[to - 1] == '\n')) --to;
    CopyShort(value_, line_ + from, to - from, lineReadable_ - from);
    value_[to - from] = '\0';
  }

  // Keys and values are mostly a few bytes long: copied as one block of 16
  // where that many may be read (the buffers hold any line).
  static void CopyShort(char* to, const char* from, size_t n, size_t readable) {
    // The bytes past n are strays from the text behind, so the caller must write its NUL at to[n]
    // after the copy, as SplitLine does. With fewer than 16 readable bytes exactly n are copied,
    // so nothing outside the view is read.
    if (n <= 16 && readable >= 16) {
      std::memcpy(to, from, 16);
    } else {
      std::memcpy(to, from, n);
    }
  }

  bool KeyIs(std::string_view name) const {
    return keyLength_ == name.size() && std::memcmp(key_, name.data(), name.size()) == 0;
  }

  // Refers to the text in view, so it is good only until the cursor is moved or asked for more.
  std::string_view Line() const { return std::string_view(line_, lineLength_); }

  int HandleLine() {
    if (line_[0] == '[' && line_[lineLength_ - 1] == ']') {
      EnterSection();
      return kProjectLoaded;
    }
    // The key and the value are copied out before any handler runs: a handler that moves the
    // cursor may shift the window, and line_ then no longer points at this line.
    SplitLine();
    switch (section_) {
      case kApplication:
        return ApplicationKey();
      case kMultiLanguage:
        if (KeyIs("DefaultLanguage")) {
          g_DefaultLanguage = static_cast<uint8_t>(ProjectNumber(value_));
        } else if (KeyIs("TotalLanguage")) {
          g_TotalLanguage = static_cast<uint8_t>(ProjectNumber(value_));
        } else {
          ProjectTrace("Multi-Language : %s=%s\n", key_, value_);
        }
        break;
      case kScreenSection:
        return ScreenKey();
      case kElementSection:
        return ElementKey();
      case kStateSection:
        if (KeyIs("Value")) {
          // States belong to the element made by the last SubType line. It is null before the
          // first one and after a class the model lacks, and the value is then dropped without
          // being counted.
          if (element_) {
            // Only a value past the last state makes a new one; an element
            // counts its states in 16 bits.
            const size_t before = element_->GetStates().size();
            if (before >= kMaxElementStates) return Fail("an element has too many states");
            element_->AddState(ProjectNumber(value_));
            // Counts growth rather than lines: 3 states before and 4 after add 1, while a value
            // that lands on an existing state adds 0.
            stateCount_ += element_->GetStates().size() - before;
            if (stateCount_ > kMaxProjectStates) return Fail("the project has too many states");
          }
        } else if (!element_ || !element_->ParseStateProperty(cursor_, key_, value_)) {
          DebugPrint("State : %s=%s\n", key_, value_);
        }
        break;
      case kSubMacro:
        if (KeyIs("SubMacroLen")) cursor_.SkipBlock(ProjectNumber(value_));
        break;
      case kAlarm:
        if (!hooks_->AlarmKey(cursor_, key_, value_)) ProjectTrace("Alarm : %s=%s\n", key_, value_);
        break;
      case kHistory:
        if (!hooks_->HistoryKey(cursor_, key_, value_)) ProjectTrace("History : %s=%s\n", key_, value_);
        break;
      case kAuxKey:
        ProjectTrace("Auxkey : %s=%s\n", key_, value_);
        break;
      case kPictureSection:
      case kBackground:
      case kTextSection:
        if (KeyIs("Size")) PictureBlock();
        break;
      case kFile:
        if (KeyIs("FileSize")) cursor_.SkipBlock(ProjectNumber(value_));
        break;
      case kFlashTransfer:
        if (KeyIs("Size")) cursor_.SkipBlock(ProjectNumber(value_));
        break;
      case kSaveScreen:
        if (!content_.screenSaver || !content_.screenSaver->ParseKey(cursor_, key_, value_)) {
          ProjectTrace("ScreenSaver : %s=%s\n", key_, value_);
        }
        break;
      case kSystemMessage:
        hooks_->SystemMessageKey(cursor_, key_, value_);
        break;
      case kSysFont:
        if (!hooks_->SysFontKey(cursor_, key_, value_)) ProjectTrace("SysFont : %s=%s\n", key_, value_);
        break;
      case kListColumn:
        if (!element_ || !element_->ParseListColumnProperty(cursor_, key_, value_)) {
          ProjectTrace("Column : %s=%s\n", key_, value_);
        }
        break;
      default:
        DebugPrint("UNKNOW SECTION - %.*s\n", static_cast<int>(lineLength_), line_);
        break;
    }
    return kProjectLoaded;
  }

  // Only the section changes here. The current screen and element stay, which is how a [State] or
  // [ListColumn] section finds the element it belongs to.
  void EnterSection() {
    section_ = kNoSection;
    for (const SectionName& s : kSections) {
      if (Line() == s.header) {
        section_ = s.code;
        break;
      }
    }
    switch (section_) {
      case kNoSection:
        if (g_DebugLevel & kDebugProject) DebugPrint("Unknow section %.*s\n", static_cast<int>(lineLength_), line_);
        break;
      case kScreenSection:
        auxGroup_ = false;
        break;
      case kAuxKey:
        // From here on new elements go to the screen's aux keys instead of its elements, until the
        // next [Screen] header switches back.
        auxGroup_ = true;
        break;
      case kSaveScreen:
        // A repeated section replaces the earlier saver, so the content owns just one, and the
        // global moves along with it.
        delete content_.screenSaver;
        content_.screenSaver = new CScreenSaver();
        g_ScreenSaver = content_.screenSaver;
        break;
      default:
        break;
    }
  }

  int ApplicationKey() {
    const int32_t v = ProjectNumber(value_);
    // Version and TextOffset have empty branches so that they are accepted silently and not traced
    // as unknown keys.
    if (KeyIs("Version")) {
    } else if (KeyIs("Firmware")) {
      platform::CopyToField(g_ProjectFirmwareText, value_, platform::kCutToFit);
      const uint32_t firmware = FirmwareVersionNumber(value_);
      // A panel at "1.2" (0x12000) refuses a project for "1.3" (0x13000); equal versions pass.
      // Without a panel version the check is left out.
      if (options_.panelVersion && FirmwareVersionNumber(options_.panelVersion) < firmware) {
        content_.error = std::string("project firmware ") + value_ + " is newer than the model supports";
        return kProjectFirmwareTooNew;
      }
      g_ProjectFirmware = firmware;
    } else if (KeyIs("TotalLanguage")) {
      g_TotalLanguage = static_cast<uint8_t>(v);
      // Languages count from 0, so the default must lie below the total: a default of 2 with a
      // total of 2 goes back to 0.
      if (g_TotalLanguage <= g_DefaultLanguage) {
        g_DefaultLanguage = 0;
        g_CurrentLanguage = 0;
      }
    } else if (!std::strncmp(key_, "TextOffset", 10)) {
    } else if (KeyIs("TwinkleTime")) {
      g_TwinkleTime = static_cast<uint16_t>(v);
    } else if (KeyIs("InitialMacroLen") || KeyIs("BackgroundMacroLen") || KeyIs("ClockMacroLen")) {
      cursor_.SkipBlock(v);
    } else if (KeyIs("DefaultScreen")) {
      g_CurrentScreenId = static_cast<uint16_t>(v);
    } else if (KeyIs("StartLevel")) {
      g_StartLevel = static_cast<uint8_t>(v);
    } else if (KeyIs("LevelPrompt")) {
      if (v != 0) g_LevelPromptFlags |= 0x2;
    } else if (KeyIs("PanelRotate")) {
      g_PanelRotate = v;
    } else {
      ProjectTrace("Application : %s=%s\n", key_, value_);
    }
    return kProjectLoaded;
  }

  // The ID line makes the screen, not the section header, so keys ahead of the first ID are only
  // traced. The content owns the screen as soon as it is listed, and a load refused later still
  // frees it.
  int ScreenKey() {
    if (KeyIs("ID")) {
      if (content_.screens.size() >= kMaxProjectScreens) return Fail("the project has too many screens");
      screen_ = new CScreen(panelRect_);
      screen_->SetId(static_cast<uint16_t>(ProjectNumber(value_)));
      content_.screens.push_back(screen_);
      return kProjectLoaded;
    }
    if (!screen_ || !screen_->ParseProperty(cursor_, key_, value_)) ProjectTrace("Screen : %s=%s\n", key_, value_);
    return kProjectLoaded;
  }

  // Counted before anything is made, so a project beyond the limits is
  // refused at the first element too many.
  int CountElement() {
    // Elements of a class the model lacks count as well, because this runs before CreateElement.
    // Exactly kMaxProjectElements are let through.
    if (++elementCount_ > kMaxProjectElements) return Fail("the project has too many elements");
    if (screen_) {
      const size_t onScreen = auxGroup_ ? screen_->GetAuxKeys().size() : screen_->GetElements().size();
      if (onScreen >= kMaxScreenElements) return Fail("a screen has too many elements");
    }
    return kProjectLoaded;
  }

  int ElementKey() {
    if (KeyIs("Type")) {
      type_ = static_cast<uint32_t>(ProjectNumber(value_)) & 0xFFFF;
      return kProjectLoaded;
    }
    if (KeyIs("SubType")) {
      if (const int refused = CountElement(); refused != kProjectLoaded) return refused;
      // Type fills the low 16 bits and SubType the high ones: Type=1 and SubType=2 give
      // 0x00020001. Type must therefore come first, as type_ otherwise still holds the previous
      // element's.
      const uint32_t code = (static_cast<uint32_t>(ProjectNumber(value_)) << 16) | type_;
      element_ = CreateElement(code, auxGroup_ ? 1 : 0);
      // Set before the null check below, so the macro blocks of a button whose class is missing
      // are still skipped.
      buttonFamily_ = auxGroup_ || type_ == kTypeButton || type_ == kTypeFunctionKey;
      if (!element_) return kProjectLoaded;  // a class the model's series lacks: its keys are dropped
      element_->SetScreen(screen_);
      if (!screen_) {
        // Without a screen nobody else would hold the element; the content's destructor deletes
        // those in this list.
        content_.unplaced.push_back(element_);
        ProjectTrace("Element : %s=%s\n", key_, value_);
      } else if (auxGroup_) {
        screen_->AddAuxKey(element_);
      } else {
        screen_->AddElement(element_);
      }
      if (element_->GetTypeCode() == 0) ProjectTrace("Dummy Element : %s=%s\n", key_, value_);
      return kProjectLoaded;
    }
    if (element_ && element_->ParseProperty(cursor_, key_, value_)) return kProjectLoaded;
    // The macro code of buttons, function keys and aux keys follows its key
    // in the stream. Whichever class stands in for them must not take those
    // bytes for project lines, or a block holding a section header would
    // open a screen of its own.
    if (buttonFamily_ && IsButtonMacroKey(std::string_view(key_, keyLength_))) {
      cursor_.SkipBlock(ProjectNumber(value_));
      return kProjectLoaded;
    }
    ProjectTrace("Element : %s=%s\n", key_, value_);
    return kProjectLoaded;
  }

  void PictureBlock() {
    const int bank = section_ == kPictureSection ? 1 : section_ == kBackground ? 2 : 3;
    BankFor(content_, bank).ReadPictureBlocks(cursor_, ProjectNumber(value_));
  }

  ProjectCursor& cursor_;
  const ProjectContentStream* stream_;
  const ProjectReadOptions& options_;
  CProjectContent& content_;
  ProjectSectionHooks defaultHooks_;
  ProjectSectionHooks* hooks_;
  RECT panelRect_{0, 0, 319, 239};
  Section section_ = kNoSection;
  bool auxGroup_ = false;
  // The screen and the element are borrowed from the content and never deleted here.
  CScreen* screen_ = nullptr;
  CElement* element_ = nullptr;
  uint32_t type_ = 0;
  bool buttonFamily_ = false;
  size_t elementCount_ = 0;
  size_t stateCount_ = 0;
  size_t lineStart_ = 0;
  size_t lineLength_ = 0;
  // The bytes from line_ on that are in view.
  size_t lineReadable_ = 0;
  size_t keyLength_ = 0;
  size_t equals_ = kNoProjectLineEnd;
  bool plainKey_ = false;
  const char* line_ = nullptr;
  char key_[kProjectLineBytes] = {};
  char value_[kProjectLineBytes] = {};
};

int ParseStreamedText(ProjectContentStream& stream, ProjectCursor& cursor, size_t textStart,
                      const ProjectReadOptions& options, CProjectContent& content) {
  // Moves only the distance still ahead: a start of 34 with the cursor at 0 skips 34 bytes, and a
  // start at or before the cursor skips none instead of wrapping.
  if (!cursor.Skip(textStart - std::min(textStart, cursor.pos))) {
    content.error = "the header points past the end of the project";
    return kProjectUnreadable;
  }
  return TextParser(cursor, &stream, options, content).Run();
}

}  // namespace

int ParseProjectText(const uint8_t* data, size_t size, size_t textStart, const ProjectReadOptions& options,
                     CProjectContent& content) {
  // The cursor's constructor would cut a start beyond the data to its end, and the project would
  // then pass as an empty one.
  if (textStart > size) {
    content.error = "the header points past the end of the project";
    return kProjectUnreadable;
  }
  ProjectCursor cursor(data, size, textStart);
  return TextParser(cursor, nullptr, options, content).Run();
}

int ParseProjectText(ProjectContentStream& stream, size_t textStart, const ProjectReadOptions& options,
                     CProjectContent& content) {
  ProjectCursor cursor;
  stream.Attach(cursor);
  return ParseStreamedText(stream, cursor, textStart, options, content);
}

// ---- Opening a project file ----

namespace {

// The five loads of the picture file beside the project, in the loader's order.
struct ImgLoad {
  int bank;
  uint8_t type;
};
// Bank 1 is loaded twice, once for each of its two picture types.
constexpr ImgLoad kImgLoads[] = {
    {3, kImgText}, {1, kImgPicture}, {1, kImgPictureE}, {2, kImgBackground}, {4, kImgFont}};
const std::vector<int32_t> kSystemPictureIndexes = {46, 47, 52, 53, 55, 60, 61, 62, 64, 66, 198, 199, 200, 201};

// Requires bits 31, 29 and 28 to be set. For 0xAE320401 the mask leaves 0xA0000000, so that model
// does not match.
bool IsBModelWithPictures(uint32_t model) { return (model & 0xB0000000u) == 0xB0000000u; }
bool IsCeModel(uint32_t model) { return IsCeModelCode(model); }

}  // namespace

int LoadProjectFile(const std::string& path, const ProjectReadOptions& options, CProjectContent& content) {
  // The content is unpacked as the text is read, never held whole. A fault of
  // the stored stream outweighs whatever the reader made of the bytes before
  // it: the file is reported unreadable, as if it had been unpacked first.
  ProjectContentStream stream;
  ProjectCursor cursor;
  const auto unreadable = [&] {
    content.error = "cannot read " + path + ": " + stream.Error();
    return kProjectUnreadable;
  };
  if (!stream.OpenFile(path, kMaxProjectContentBytes)) return unreadable();
  stream.Attach(cursor);
  // The result is not needed: with too few bytes in view, ParseProjectHeader refuses the project
  // below.
  cursor.Has(kProjectHeaderBytes);
  if (!stream.Error().empty()) return unreadable();
  if (stream.Ended() && stream.Unpacked() == 0) {
    content.error = "cannot read " + path + ": the file holds no content";
    return kProjectUnreadable;
  }
  const StoredProjectFile stored = stream.Stored();
  if (!ParseProjectHeader(cursor.Current(), cursor.Remaining(), content.header)) {
    // The rest is unpacked even for a refused project, so that a damaged file is reported as
    // damaged and not as a wrong magic.
    if (!stream.Finish(cursor)) return unreadable();
    content.error = "not a screen project (short content or wrong magic)";
    return kProjectUnreadable;
  }
  const uint32_t model = content.header.model;
  if (!IsModelSupported(model)) {
    char text[64];
    std::snprintf(text, sizeof(text), "model %08X is not supported", model);
    content.error = text;
    return stream.Finish(cursor) ? kProjectModelUnsupported : unreadable();
  }
  // Decoded into locals first: the elements made while the text is read ask
  // the model's globals, which are put back when the text turns out damaged,
  // so a refused project changes nothing. A screen larger than the program
  // can show is a model it does not support.
  int32_t width = 0, height = 0;
  if (!GetPanelSize(model, &width, &height, &content.error))
    return stream.Finish(cursor) ? kProjectModelUnsupported : unreadable();
  uint16_t bezelX = g_BezelOffsetX, bezelY = g_BezelOffsetY;
  GetBezelOffset(model, &bezelX, &bezelY);
  const bool fontsB = UsesSystemFontsB(model);

  // Must stand before the first global is written, or Restore would bring back the new model's
  // values.
  ProjectGlobalsSnapshot before;
  g_ModelId = model;
  g_PanelWidth = width;
  g_PanelHeight = height;
  g_BezelOffsetX = bezelX;
  g_BezelOffsetY = bezelY;
  g_SystemFontStep = fontsB && width > 480 ? 1 : 0;
  g_ProjectFileSize = stored.size;
  g_ProjectFileCrc = stored.crc;
  UseLoadedProjectForGfx();

  ProjectReadOptions withVersion = options;
  std::string version;
  // panelVersion only points at the text, so the string has to outlive the parse; hence it is
  // declared outside this block.
  if (!withVersion.panelVersion) {
    version = GetPanelVersion(model);
    withVersion.panelVersion = version.c_str();
  }
  // The text begins 4 bytes behind the stated offset: 30 gives 34, just past the header.
  int result = ParseStreamedText(stream, cursor, content.header.textOffset + 4u, withVersion, content);
  // A load the user stopped is not read on; any other end learns whether
  // the stream was sound (a full read has already reached its end).
  if (result != kProjectCancelled && !stream.Finish(cursor)) result = unreadable();
  // Comes after Finish, so damage found only at the stream's end also brings the old globals back.
  if (result == kProjectUnreadable) before.Restore();
  if (result != kProjectLoaded) return result;

  // The last four characters are replaced whatever they are: "a/b.cin" gives "a/b.IMG". The length
  // check keeps the subtraction from wrapping. What the loads return is not looked at, so they
  // cannot turn a loaded project into a refused one.
  if ((IsBModelWithPictures(model) || IsCeModel(model)) && path.size() >= 4) {
    const std::string img = path.substr(0, path.size() - 4) + ".IMG";
    for (const ImgLoad& load : kImgLoads) BankFor(content, load.bank).LoadImgFile(img, load.type);
  }
  if (IsCeModel(model)) {
    const std::string folder = options.systemPictureFolder.empty() ? platform::ProgramFolder() : options.systemPictureFolder;
    BankFor(content, 5).LoadImgFileSelected(platform::JoinPath(folder, "SYSIMG.IMG"), kImgPicture, kSystemPictureIndexes);
  }
  // Done last, when the list of screens is complete. The saver gets the address of the content's
  // own list, not a list made for it.
  if (content.screenSaver) content.screenSaver->SetScreenList(&content.screens);
  return kProjectLoaded;
}
