/*
 * Turns fixed texts into message ids, and ids into pictures held in one current table, which is
 * either a built-in file or a block taken from the project. BuildMessageMap fills the text map,
 * picks the built-in table and hooks the drawer into the theme painters; ParseLanguageEntry stores
 * the project's blocks and SelectMessageLanguage makes one of them current. The state sits in
 * g_msg, whose current pointer refers to a block owned by the same struct, so code that replaces
 * the blocks must also reset the pointer.
 */
#include "vistell/syswin/message_map.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/byte_io.h"
#include "platform/folders.h"
#include "platform/whole_file.h"
#include "vistell/core/globals.h"
#include "vistell/core/project_cursor.h"
#include "vistell/core/series.h"
#include "vistell/gfx/gfx_picture_format.h"
#include "vistell/gfx/text_box.h"
#include "vistell/syswin/message_texts.h"
#include "vistell/syswin/theme_manager.h"
#include "vistell/gfx/gfx_context.h"

std::map<std::string, uint32_t> MessageMap;

namespace {

using Block = std::vector<uint8_t>;

struct BuiltIn {
  bool loaded = false;
  Block table;
};

struct MessageState {
  std::string folder;
  BuiltIn builtIn[2];  // 0 other models, 1 CE
  uint8_t languageCount = 0;
  uint8_t tablesRead = 0;
  std::vector<std::string> names;
  std::vector<Block> tables;
  std::string pendingName;
  bool namePending = false;
  // The current table: its block and the offsets checked against it.
  const Block* current = nullptr;
  std::vector<uint32_t> offsets;
};
MessageState g_msg;

bool IsCE(uint32_t model) { return IsCeModelCode(model); }

// The built-in tables are some hundred kilobytes of pictures; a file far
// past that, or one that is no regular file, gives no table (no pictures,
// the texts are drawn instead) rather than a read without end.
constexpr size_t kMaxMessageFileBytes = 16u << 20;

Block ReadMessageFile(const std::string& path) {
  Block out;
  if (!platform::ReadWholeFile(path, kMaxMessageFileBytes, out, nullptr)) out.clear();
  return out;
}

const Block& GetBuiltInMessageTable(uint32_t model) {
  BuiltIn& b = g_msg.builtIn[IsCE(model) ? 1 : 0];
  if (!b.loaded) {
    // Set before the read, so a missing or refused file is tried once and then stays an empty
    // table until SetBuiltInMessageFolder resets the entry.
    b.loaded = true;
    const std::string folder = g_msg.folder.empty() ? platform::ProgramFolder() : g_msg.folder;
    b.table = ReadMessageFile(platform::JoinPath(folder, IsCE(model) ? kBuiltInMessageFileCE : kBuiltInMessageFile));
  }
  return b.table;
}

// A table's offsets, each kept only when a whole picture lies there; one that
// does not is 0xFFFFFFFF and gives no picture.
std::vector<uint32_t> CheckedOffsets(const Block& table) {
  std::vector<uint32_t> out;
  platform::ByteReader in(table.data(), table.size());
  const uint32_t n = in.U32LE();
  // Dividing the bytes left, rather than multiplying n by 4, keeps a huge count from overflowing.
  // In a 40-byte table 36 bytes follow the count, so n may be at most 9.
  if (!in.ok() || n > in.remaining() / 4) return out;
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t at = in.U32LE();
    // The tests run left to right: the offset must lie inside the block before the size left is
    // computed, and the picture must fit before its format is read.
    const bool fits = at >= 4 && at < table.size() && GfxPictureFits(table.data() + at, table.size() - at) &&
                      GfxGetPictureFormat(table.data() + at) == 1;
    out.push_back(fits ? at : 0xFFFFFFFFu);
  }
  return out;
}

void MakeCurrent(const Block* table) {
  g_msg.current = table;
  g_msg.offsets = table ? CheckedOffsets(*table) : std::vector<uint32_t>{};
  // A null table, a cut header or a count of 0 leaves no current table, while a list holding
  // nothing but refused entries still counts as one.
  if (g_msg.offsets.empty()) g_msg.current = nullptr;
}

// The theme painters draw titles through this while a map is built.
bool ThemeDrawMessage(GfxContext* context, const char* text, const RECT& box, uint8_t alignment, uint32_t colour) {
  const uint32_t id = MessageIdFromText(text);
  if (id == kUnknownMessageId || !GetMessagePicture(id)) return false;
  GfxSetPenColour(context, colour);
  DrawMessageById(context, id, box, alignment);
  return true;
}

}  // namespace

void SetBuiltInMessageFolder(const std::string& folder) {
  g_msg.folder = folder;
  // The old blocks are freed here, so current, which may point at one, is dropped too; there are
  // no pictures until a table is selected again.
  for (BuiltIn& b : g_msg.builtIn) b = BuiltIn{};
  g_msg.current = nullptr;
  g_msg.offsets.clear();
}

void BuildMessageMap(uint32_t model) {
  // emplace keeps an entry that is already there, so of several rows with the same text the first
  // gives the id.
  for (const MessageTextRow& row : kMessageTextRows) MessageMap.emplace(row.text, row.id);
  SelectBuiltInMessageTable(model);
  SetThemeMessageDrawer(&ThemeDrawMessage);
}

void SelectBuiltInMessageTable(uint32_t model) { MakeCurrent(&GetBuiltInMessageTable(model)); }

int ParseLanguageEntry(ProjectCursor& cursor, const char* key, const char* value) {
  if (!key || !value) return 1;
  if (std::strcmp(key, "TotalLang") == 0) {
    g_msg.languageCount = static_cast<uint8_t>(ProjectNumber(value));
    g_msg.tablesRead = 0;
    g_msg.names.assign(g_msg.languageCount, std::string());
    g_msg.tables.assign(g_msg.languageCount, Block());
    g_msg.namePending = false;
    MakeCurrent(nullptr);
    return 1;
  }
  // The digits after LangName are not read; the name goes to the slot numbered tablesRead. It is
  // also remembered, because the entry that carries the block uses the language name itself as its
  // key.
  if (std::strncmp(key, "LangName", 8) == 0) {
    if (g_msg.tablesRead < g_msg.names.size()) g_msg.names[g_msg.tablesRead] = value;
    g_msg.pendingName = value;
    g_msg.namePending = true;
    return 1;
  }
  if (g_msg.namePending && g_msg.tablesRead < g_msg.languageCount && g_msg.pendingName == key) {
    const int32_t length = ProjectNumber(value);
    // A block longer than the project text is not stored; the cursor then
    // stands at the end and the reader reports the project as cut.
    if (length >= 0 && cursor.Has(static_cast<size_t>(length))) {
      const uint8_t* start = cursor.Current();
      g_msg.tables[g_msg.tablesRead].assign(start, start + length);
      cursor.Skip(static_cast<size_t>(length));
      cursor.Skip(2);
    } else {
      cursor.SkipBlock(length);
    }
    // Counts a refused block too, so later languages keep their own index and the refused slot
    // stays empty.
    ++g_msg.tablesRead;
    g_msg.namePending = false;
  }
  return 1;
}

int SelectMessageLanguage(int index) {
  if (index < 0 || index >= g_msg.languageCount) return -1;
  const Block& table = g_msg.tables[static_cast<size_t>(index)];
  // A project block with a readable header is used even if some of its pictures were refused;
  // otherwise the built-in table of g_ModelId steps in.
  if (!table.empty() && !CheckedOffsets(table).empty())
    MakeCurrent(&table);
  else
    SelectBuiltInMessageTable(g_ModelId);
  return 0;
}

// The built-in tables and their folder stay cached, so a later BuildMessageMap does not read the
// same file again.
void ClearMessageMap() {
  SetThemeMessageDrawer(nullptr);
  MessageMap.clear();
  g_msg.current = nullptr;
  g_msg.offsets.clear();
  g_msg.tables.clear();
  g_msg.names.clear();
  g_msg.languageCount = 0;
  g_msg.tablesRead = 0;
  g_msg.namePending = false;
  g_msg.pendingName.clear();
}

uint32_t MessageIdFromText(const char* text) {
  if (!text) return kUnknownMessageId;
  auto it = MessageMap.find(text);
  return it == MessageMap.end() ? kUnknownMessageId : it->second;
}

const uint8_t* GetMessagePicture(uint32_t id) {
  if (id == kUnknownMessageId || !g_msg.current || g_msg.offsets.empty()) return nullptr;
  // An id past the end shows picture 0: with 521 pictures, id 548 uses offsets[0]. The list is not
  // empty here, so index 0 exists.
  const uint32_t at = g_msg.offsets[id < g_msg.offsets.size() ? id : 0];
  return at == 0xFFFFFFFFu ? nullptr : g_msg.current->data() + at;
}

int GetMessageWidth(uint32_t id) {
  const uint8_t* p = GetMessagePicture(id);
  return p ? GfxGetPictureWidth(p) : 0;
}

int GetMessageHeight(uint32_t id) {
  const uint8_t* p = GetMessagePicture(id);
  return p ? GfxGetPictureHeight(p) : 0;
}

int GetMessageWidthByText(const char* text) { return GetMessageWidth(MessageIdFromText(text)); }
int GetMessageHeightByText(const char* text) { return GetMessageHeight(MessageIdFromText(text)); }
const uint8_t* GetMessagePictureByText(const char* text) { return GetMessagePicture(MessageIdFromText(text)); }

// The low four bits place the picture across and the next four down: 2 centres, 4 goes to the far
// edge, other values stay at left or top. The + 1 is there because right and bottom belong to the
// rectangle: with left 10, right 109 and width 20, centring gives (10 + 109 - 20 + 1) >> 1 = 50.
POINT MessagePicturePosition(const RECT& rect, int w, int h, uint32_t alignment) {
  POINT p{rect.left, rect.top};
  switch (alignment & 0x0F) {
    case 2: p.x = (rect.left + rect.right - w + 1) >> 1; break;
    case 4: p.x = rect.right - w + 1; break;
    default: break;
  }
  switch (alignment & 0xF0) {
    case 0x20: p.y = (rect.top + rect.bottom - h + 1) >> 1; break;
    case 0x40: p.y = rect.bottom - h + 1; break;
    default: break;
  }
  return p;
}

void DrawMessageById(GfxContext* context, uint32_t id, const RECT& rect, uint32_t alignment) {
  const uint8_t* picture = GetMessagePicture(id);
  if (!context || !picture) return;
  const POINT p = MessagePicturePosition(rect, GfxGetPictureWidth(picture), GfxGetPictureHeight(picture), alignment);
  GfxDrawPictureClipped(context, p.x, p.y, picture, nullptr);
}

void DrawMessageByText(GfxContext* context, const char* text, const RECT& rect, uint32_t alignment) {
  DrawMessageById(context, MessageIdFromText(text), rect, alignment);
}
