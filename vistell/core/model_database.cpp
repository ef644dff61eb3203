#include "vistell/core/model_database.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/folders.h"
#include "platform/mutex.h"
#include "vistell/core/ini_file.h"

namespace {

constexpr size_t kVersionCapacity = 2048;
constexpr size_t kPathCapacity = 1024;

platform::Mutex g_stateMutex;
std::string g_pathOverride GUARDED_BY(g_stateMutex);
char g_version[kVersionCapacity] GUARDED_BY(g_stateMutex) = {};

void CopyBounded(char* buffer, size_t capacity, const std::string& text) {
  if (!buffer || capacity == 0) return;
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Panel.dat as last read, taken by the next query while the file is still
// the one read: the same device, inode, size and change time, that change
// time older than the read by more than any file system's timestamp step.
// A file changed after the read gets a later change time and is read
// again; one changed just before the read could share its change time with
// a change still to come within the same step, so it is read again at
// every query until it has settled.
constexpr time_t kSettleSeconds = 2;

struct Snapshot {
  std::string path;
  struct stat info {};
  bool settled = false;
  IniFile ini;
};
platform::Mutex g_snapshotMutex;
Snapshot g_snapshot GUARDED_BY(g_snapshotMutex);

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Runs query on the model's section of the database as the file holds it
// now; a missing or unreadable file answers every query with its default.
template <typename Query>
auto WithModel(uint32_t model, Query query) {
  char section[9];
  std::snprintf(section, sizeof(section), "%08X", model);
  char path[kPathCapacity];
  GetPanelDatPath(path, sizeof(path));
  struct stat info {};
  const bool there = ::stat(path, &info) == 0;
  platform::MutexLock lock(g_snapshotMutex);
  Snapshot& s = g_snapshot;
  if (!(there && s.settled && s.path == path && SameFile(s.info, info))) {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    s.ini.Load(path);
    s.path = path;
    s.info = info;
    s.settled = there && s.ini.IsLoaded() && info.st_ctim.tv_sec + kSettleSeconds < now.tv_sec;
  }
  return query(s.ini, section);
}

}  // namespace

size_t GetProgramDir(char* buffer, size_t capacity) {
  const std::string folder = platform::ProgramFolder();
  CopyBounded(buffer, capacity, folder);
  return capacity ? std::min(folder.size(), capacity - 1) : 0;
}

void GetPanelDatPath(char* buffer, size_t capacity) {
  std::string path;
  {
    platform::MutexLock lock(g_stateMutex);
    path = g_pathOverride;
  }
  if (path.empty()) path = platform::JoinPath(platform::ProgramFolder(), "Panel.dat");
  CopyBounded(buffer, capacity, path);
}

void SetPanelDatPath(const std::string& path) {
  platform::MutexLock lock(g_stateMutex);
  g_pathOverride = path;
}

bool ModelDatabaseRead(std::string* path) {
  char where[kPathCapacity];
  GetPanelDatPath(where, sizeof(where));
  if (path) *path = where;
  return WithModel(0, [](const IniFile& ini, const char*) { return ini.IsLoaded(); });
}

bool GetPanelSize(uint32_t model, int32_t* width, int32_t* height, std::string* problem) {
  constexpr int32_t kDefaultWidth = 320, kDefaultHeight = 240;
  int32_t w = kDefaultWidth;
  int32_t h = kDefaultHeight;
  WithModel(model, [&](const IniFile& ini, const char* section) {
    ini.GetInt(section, "Width", &w);
    ini.GetInt(section, "Height", &h);
  });
  const bool valid = w > 0 && w <= kMaxPanelWidth && h > 0 && h <= kMaxPanelHeight;
  if (!valid && problem) {
    char text[160];
    std::snprintf(text, sizeof(text), "Panel.dat gives model %08X a screen of %d x %d pixels; at most %d x %d is shown",
                  model, static_cast<int>(w), static_cast<int>(h), static_cast<int>(kMaxPanelWidth),
                  static_cast<int>(kMaxPanelHeight));
    *problem = text;
  }
  if (width) *width = valid ? w : kDefaultWidth;
  if (height) *height = valid ? h : kDefaultHeight;
  return valid;
}

const char* GetPanelVersion(uint32_t model) {
  WithModel(model, [](const IniFile& ini, const char* section) {
    platform::MutexLock lock(g_stateMutex);
    ini.GetString(section, "Version", g_version, sizeof(g_version));
  });
  return g_version;
}

int32_t GetPanelBpp(uint32_t model) {
  int32_t colours = 16;
  WithModel(model, [&](const IniFile& ini, const char* section) { ini.GetInt(section, "BPP", &colours); });
  return colours;
}

void GetBezelOffset(uint32_t model, uint16_t* left, uint16_t* top) {
  WithModel(model, [&](const IniFile& ini, const char* section) {
    if (left) ini.GetUShort(section, "Left", left);
    if (top) ini.GetUShort(section, "Top", top);
  });
}

size_t GetBezelBitmapPath(uint32_t model, char* buffer, size_t capacity) {
  char mylar[IniFile::kMaxValueChars + 1];
  const size_t length = WithModel(
      model, [&](const IniFile& ini, const char* section) { return ini.GetString(section, "Mylar", mylar, sizeof(mylar)); });
  if (length == 0) return 0;
  CopyBounded(buffer, capacity, platform::JoinPath(platform::ProgramFolder(), mylar));
  return length;
}

int IsModelSupported(uint32_t model) {
  int32_t support = 0;
  WithModel(model, [&](const IniFile& ini, const char* section) { ini.GetInt(section, "Support", &support); });
  return support;
}
