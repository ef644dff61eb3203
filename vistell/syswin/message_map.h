// System-message pictures: the English text of every fixed text of the
// system windows maps to a message id, and the current table holds one 1-bit
// picture for each id in the current language. Built-in tables come with the
// program (SysMsgCE.bin, SysMsg.bin beside it); a project may bring its own
// tables per language in its "[SystemMessage]" section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/win_types.h"

struct GfxContext;
struct ProjectCursor;

constexpr uint32_t kUnknownMessageId = 0xFFF9;

extern std::map<std::string, uint32_t> MessageMap;

// The files of the built-in tables, read once from the folder (the program
// folder unless a test names another).
constexpr const char* kBuiltInMessageFileCE = "SysMsgCE.bin";
constexpr const char* kBuiltInMessageFile = "SysMsg.bin";
void SetBuiltInMessageFolder(const std::string& folder);

void BuildMessageMap(uint32_t model);
void SelectBuiltInMessageTable(uint32_t model);
int ParseLanguageEntry(ProjectCursor& cursor, const char* key, const char* value);
int SelectMessageLanguage(int index);
void ClearMessageMap();

uint32_t MessageIdFromText(const char* text);
const uint8_t* GetMessagePicture(uint32_t id);
int GetMessageWidth(uint32_t id);
int GetMessageHeight(uint32_t id);
int GetMessageWidthByText(const char* text);
int GetMessageHeightByText(const char* text);
const uint8_t* GetMessagePictureByText(const char* text);
// The picture aligned in the inclusive rectangle, set bits in the pen colour.
void DrawMessageById(GfxContext* context, uint32_t id, const RECT& rect, uint32_t alignment);
void DrawMessageByText(GfxContext* context, const char* text, const RECT& rect, uint32_t alignment);
// Where DrawMessageById puts a w x h picture.
POINT MessagePicturePosition(const RECT& rect, int w, int h, uint32_t alignment);
