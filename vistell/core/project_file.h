// Reading a screen project (.cin): the gzip container, the 34-byte header and
// the CR LF text with its binary blocks, into screens, elements, picture
// banks, the screen saver and the project globals. The desktop opens a
// project through LoadProjectFile and takes over what it made.
#pragma once

#include <zlib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vistell/core/globals.h"
#include "vistell/core/project_container.h"
#include "vistell/core/project_cursor.h"

class CElement;
class CScreen;
class CScreenSaver;
class CPrivateAVISBitmap;

// Load results, as the session opener reports them.
constexpr int kProjectLoaded = 0;
constexpr int kProjectUnreadable = -1;
constexpr int kProjectModelUnsupported = -2;
constexpr int kProjectCancelled = -3;
constexpr int kProjectFirmwareTooNew = -4;
// The connection file could not be read (its reader has said so): without
// it there is no address to connect to.
constexpr int kConnectionFileUnreadable = -5;

// Unpacked content larger than this is refused rather than held in memory.
constexpr size_t kMaxProjectContentBytes = 256u << 20;
// Real panels stay in the hundreds of elements per screen and some thousands
// per project; beyond these a project is refused, so a small text cannot make
// millions of objects. An element counts its states in 16 bits.
constexpr size_t kMaxProjectScreens = 65536;
constexpr size_t kMaxScreenElements = 16384;
constexpr size_t kMaxProjectElements = 131072;
constexpr size_t kMaxElementStates = 65535;
constexpr size_t kMaxProjectStates = 262144;
// The loader's line buffer: project lines hold at most 511 bytes.
constexpr size_t kProjectLineBytes = 512;

// The gzip container. Open unpacks the whole content at once.
class CGZipFile {
 public:
  CGZipFile() = default;
  virtual ~CGZipFile();
  // 1 when the file opened and held some content, its gzip stream read to
  // its end; 0 otherwise, with the reason in Error().
  virtual int Open(const char* path);
  virtual void Close();
  virtual size_t GetSize() const { return content_.size(); }
  // Copies at most n bytes from the read position and advances it.
  virtual size_t Read(void* buffer, size_t n);
  const std::string& Error() const { return error_; }

 private:
  size_t position_ = 0;
  std::vector<uint8_t> content_;
  std::string error_;
  StoredProjectFile stored_;
};

// A firmware text ("3.007A") as a number: the point removed with four digits
// kept after it (filled with zeros or cut), read as hexadecimal (0x3007A).
uint32_t FirmwareVersionNumber(const char* text);

// Keys of the sections whose parsers live with other services (alarms,
// history, project fonts, system messages). Each returns 1 when it took the
// key and may move the cursor past a block. The defaults take nothing, except
// that system-message tables (a key naming a language given before by a
// "LangName" key, followed by n + 2 bytes) are stepped over, so the text after
// them still reads as lines.
class ProjectSectionHooks {
 public:
  virtual ~ProjectSectionHooks() = default;
  virtual int AlarmKey(ProjectCursor& cursor, const char* key, const char* value);
  virtual int HistoryKey(ProjectCursor& cursor, const char* key, const char* value);
  virtual int SysFontKey(ProjectCursor& cursor, const char* key, const char* value);
  virtual int SystemMessageKey(ProjectCursor& cursor, const char* key, const char* value);

 private:
  std::vector<std::string> languageNames_;
};

struct ProjectReadOptions {
  // The model's Panel.dat "Version"; null skips the firmware check.
  const char* panelVersion = nullptr;
  // Set by another thread (the progress dialog) to stop the load with -3.
  const std::atomic<bool>* cancel = nullptr;
  // Told the offset reached before each line.
  std::function<void(size_t offset, size_t total)> progress;
  ProjectSectionHooks* hooks = nullptr;
  // LoadProjectFile: where SYSIMG.IMG lies; empty means the program folder.
  std::string systemPictureFolder;
};

// What reading a project made. The desktop takes the screens over; until then
// this owns them, the elements that belong to no screen, the screen saver and
// the picture banks it had to make because their g_PictureBank slot was empty
// (the desktop makes all five itself). The globals g_PictureBank and
// g_ScreenSaver may point into it; its destructor clears those slots.
class CProjectContent {
 public:
  CProjectContent();
  ~CProjectContent();
  CProjectContent(const CProjectContent&) = delete;
  CProjectContent& operator=(const CProjectContent&) = delete;

  ProjectHeader header;
  std::vector<CScreen*> screens;
  // Elements made before the first screen: kept (so none leaks), never shown.
  std::vector<CElement*> unplaced;
  CScreenSaver* screenSaver = nullptr;
  std::unique_ptr<CPrivateAVISBitmap> banks[kPictureBankCount + 1];
  // Why the load failed, for a message or a log; empty on success.
  std::string error;
};

// Parses the text that starts at textStart of the unpacked content. Sets the
// project globals, fills banks 1 to 3 and makes screens and elements. Returns
// 0, -3 (cancelled), -4 (firmware newer than the model supports) or -1 (a
// block or line that does not fit the data, or counts beyond the limits
// above; content.error says what and where).
int ParseProjectText(const uint8_t* data, size_t size, size_t textStart, const ProjectReadOptions& options,
                     CProjectContent& content);
// The same from a stream that unpacks the text as it is read; a fault of the
// stream itself is left to the caller (the stream's Error()).
int ParseProjectText(ProjectContentStream& stream, size_t textStart, const ProjectReadOptions& options,
                     CProjectContent& content);

// Opens a project file as the desktop does: container, header, model (from
// Panel.dat: support, size, bezel, version), size and CRC-32 of the stored
// file, the text, then the .IMG file beside it (B and CE models) and
// SYSIMG.IMG (CE models). Returns 0 or the negative results above.
int LoadProjectFile(const std::string& path, const ProjectReadOptions& options, CProjectContent& content);
