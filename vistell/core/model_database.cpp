#include "vistell/core/model_database.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/folders.h"
#include "vistell/core/ini_file.h"

namespace {

constexpr size_t kVersionCapacity = 2048;
constexpr size_t kPathCapacity = 1024;

std::mutex g_stateMutex;
std::string g_pathOverride;
char g_version[kVersionCapacity] = {};

void CopyBounded(char* buffer, size_t capacity, const std::string& text) {
  if (!buffer || capacity == 0) return;
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Panel.dat section of a model: the code as eight upper-case hexadecimal digits.
struct ModelEntry {
  explicit ModelEntry(uint32_t model) {
    std::snprintf(section, sizeof(section), "%08X", model);
    char path[kPathCapacity];
    GetPanelDatPath(path, sizeof(path));
    ini.Load(path);
  }
  ~ModelEntry() { ini.FreeBuffers(); }
  char section[9];
  IniFile ini;
};

}  // namespace

size_t GetProgramDir(char* buffer, size_t capacity) {
  const std::string folder = platform::ProgramFolder();
  CopyBounded(buffer, capacity, folder);
  return capacity ? std::min(folder.size(), capacity - 1) : 0;
}

void GetPanelDatPath(char* buffer, size_t capacity) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_stateMutex);
    path = g_pathOverride;
  }
  if (path.empty()) path = platform::JoinPath(platform::ProgramFolder(), "Panel.dat");
  CopyBounded(buffer, capacity, path);
}

void SetPanelDatPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_stateMutex);
  g_pathOverride = path;
}

bool GetPanelSize(uint32_t model, int32_t* width, int32_t* height, std::string* problem) {
  constexpr int32_t kDefaultWidth = 320, kDefaultHeight = 240;
  ModelEntry entry(model);
  int32_t w = kDefaultWidth;
  int32_t h = kDefaultHeight;
  entry.ini.GetInt(entry.section, "Width", &w);
  entry.ini.GetInt(entry.section, "Height", &h);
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
  ModelEntry entry(model);
  std::lock_guard<std::mutex> lock(g_stateMutex);
  entry.ini.GetString(entry.section, "Version", g_version, sizeof(g_version));
  return g_version;
}

int32_t GetPanelBpp(uint32_t model) {
  ModelEntry entry(model);
  int32_t colours = 16;
  entry.ini.GetInt(entry.section, "BPP", &colours);
  return colours;
}

void GetBezelOffset(uint32_t model, uint16_t* left, uint16_t* top) {
  ModelEntry entry(model);
  if (left) entry.ini.GetUShort(entry.section, "Left", left);
  if (top) entry.ini.GetUShort(entry.section, "Top", top);
}

size_t GetBezelBitmapPath(uint32_t model, char* buffer, size_t capacity) {
  ModelEntry entry(model);
  char mylar[IniFile::kMaxValueChars + 1];
  const size_t length = entry.ini.GetString(entry.section, "Mylar", mylar, sizeof(mylar));
  if (length == 0) return 0;
  CopyBounded(buffer, capacity, platform::JoinPath(platform::ProgramFolder(), mylar));
  return length;
}

int IsModelSupported(uint32_t model) {
  ModelEntry entry(model);
  int32_t support = 0;
  entry.ini.GetInt(entry.section, "Support", &support);
  return support;
}
