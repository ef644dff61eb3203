#include "vistell/shell/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/replace_file.h"
#include "platform/win_types.h"
#include "vistell/core/file_sp.h"
#include "vistell/core/ini_file.h"
#include "vistell/core/message_box.h"
#include "vistell/shell/file_version.h"

namespace {

constexpr const char* kEnvironment = "Environment";
constexpr size_t kMaxTreePath = 259;

// A value longer than its field is kept out whole, as a missing key is: the
// field keeps its default, and the file's other keys are read as ever.
void ReadText(const IniFile& ini, const char* section, const char* key, char* field, size_t size) {
  char buffer[IniFile::kMaxValueChars + 1];
  const size_t n = ini.GetString(section, key, buffer, sizeof buffer);
  if (n > 0) (void)platform::CopyToField(field, size, std::string_view(buffer, n));
}

// Whether the code page reads the bytes as characters that give the same
// bytes back: no byte stands for a '?' it does not hold.
bool CodePageReadsWhole(const char* bytes) {
  const std::optional<PanelText> back = WideToAnsiExact(AnsiToWide(PanelText(bytes)));
  return back && back->bytes == bytes;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder is taken whole or not at all: cut, at a character of the code
// page or anywhere, its path names another folder, where the recordings
// would then land. A longer one keeps the folder there was.
void ReadFolder(const IniFile& ini, const char* key, char* field, size_t size) {
  char buffer[IniFile::kMaxValueChars + 1];
  const size_t n = ini.GetString(kEnvironment, key, buffer, sizeof buffer);
  if (n > 0) (void)platform::CopyToField(field, size, std::string_view(buffer, n));
}

// The program folder's "RecordVideo", made when missing. A program folder
// so deep that the path does not fit the field gives no default at all: cut,
// it would name another folder. Recording then asks for a folder. No program
// folder gives none either.
void SetDefaultRecordFolder(const std::string& programFolder) {
  if (programFolder.empty()) return;
  const std::string recordPath = DefaultRecordFolder(programFolder);
  if (!platform::FitsField(recordPath, sizeof EnvironmentSettings::RecordPath)) return;
  if (!IsFolder(recordPath)) CreateDirectoryTree(recordPath);
  (void)platform::CopyToField(EnvironmentSettings::RecordPath, recordPath);
}

void ReadU16(const IniFile& ini, const char* key, std::atomic<uint16_t>& field, uint16_t fallback) {
  uint16_t value = fallback;
  ini.GetUShort(kEnvironment, key, &value);
  field = value;
}

// A number the settings dialog keeps within a range: a file edited by hand
// (or written by a broken save) must not give a frame period of 65 s or a
// reconnect count of 0. The low 16 bits are taken first, as for every key.
// A value outside takes the nearest bound, and a line of `told` says so:
// the dialog then shows the number in use.
void ReadU16InRange(const IniFile& ini, const char* key, std::atomic<uint16_t>& field, uint16_t fallback,
                    uint16_t low, uint16_t high, std::string& told) {
  uint16_t value = fallback;
  ini.GetUShort(kEnvironment, key, &value);
  field = std::clamp(value, low, high);
  if (field == value) return;
  char written[IniFile::kMaxValueChars + 1] = {};
  ini.GetString(kEnvironment, key, written, sizeof written);
  char line[IniFile::kMaxValueChars + 160];
  std::snprintf(line, sizeof line, "%s=%s is outside %u to %u; %u is used", key, written, unsigned{low},
                unsigned{high}, unsigned{field.load()});
  told += (told.empty() ? WideToUtf8(platform::ShownPath(ini.Path())) + ":\n" : std::string("\n")) + line;
}

// A settings file that holds nothing (left by a save that ran out of disk)
// is no settings file: the next place is tried.
bool LoadSettingsFile(IniFile& ini, const std::string& path) {
  if (path.empty() || !ini.Load(path.c_str())) return false;
  if (ini.HasContent()) return true;
  ini.FreeBuffers();
  return false;
}

void ReadI32(const IniFile& ini, const char* section, const char* key, std::atomic<int32_t>& field) {
  int32_t value = field;
  ini.GetInt(section, key, &value);
  field = value;
}

// The defaults of every key, as a file without any of them would give.
void ApplyDefaults(const std::string& programFolder) {
  EnvironmentSettings::NetPort = kDefaultNetPort;
  EnvironmentSettings::RefreshTimeSpan = kDefaultRefreshTimeSpan;
  EnvironmentSettings::bAlarmRecord = 0;
  SetDefaultRecordFolder(programFolder);
  EnvironmentSettings::CommDelayTime = 0;
  EnvironmentSettings::bReconnect = 0;
  EnvironmentSettings::nReconnect = kDefaultReconnectTries;
  EnvironmentSettings::WebService = 0;
  EnvironmentSettings::HttpPort = kDefaultHttpPort;
}

// A text key's line, which reads back as the value was. A value the file
// cannot hold was refused where it was entered; one that still comes is left
// out, never written as lines of other keys, and a line on standard error
// names it.
void WriteTextLine(CFileSP& file, const char* key, const char* value) {
  if (const std::optional<std::string> text = IniFile::StoredText(value)) {
    file.WriteLine("%s=%s", key, text->c_str());
    return;
  }
  std::fprintf(stderr, "vistell: the value of %s holds a line break, which the file cannot hold; it was not stored\n",
               key);
}

// The values the settings file keeps, apart from the globals that hold them.
struct StoredSettings {
  int32_t searchIP = 0;
  std::array<uint16_t, 7> numbers{};
  std::array<std::string, 4> texts;
  bool operator==(const StoredSettings&) const = default;
};

std::array<std::atomic<uint16_t>*, 7> StoredNumbers() {
  using E = EnvironmentSettings;
  return {&E::NetPort, &E::RefreshTimeSpan, &E::bAlarmRecord, &E::CommDelayTime, &E::bReconnect, &E::nReconnect,
          &E::HttpPort};
}

std::array<std::pair<char*, size_t>, 4> StoredTexts() {
  using E = EnvironmentSettings;
  return {{{E::StaticIP, sizeof E::StaticIP},
           {E::Language, sizeof E::Language},
           {E::RecordPath, sizeof E::RecordPath},
           {FileMakerSettings::DefaultPassword, sizeof FileMakerSettings::DefaultPassword}}};
}

StoredSettings TakeStored() {
  StoredSettings stored;
  stored.searchIP = EnvironmentSettings::SearchIP;
  for (size_t i = 0; i < stored.numbers.size(); ++i) stored.numbers[i] = *StoredNumbers()[i];
  for (size_t i = 0; i < stored.texts.size(); ++i) stored.texts[i] = StoredTexts()[i].first;
  return stored;
}

// Each text came from its field, which holds it.
void PutStored(const StoredSettings& stored) {
  EnvironmentSettings::SearchIP = stored.searchIP;
  for (size_t i = 0; i < stored.numbers.size(); ++i) *StoredNumbers()[i] = stored.numbers[i];
  for (size_t i = 0; i < stored.texts.size(); ++i)
    (void)platform::CopyToField(StoredTexts()[i].first, StoredTexts()[i].second, stored.texts[i]);
}

// The values as the program starts, before any file is read.
StoredSettings AtStart() {
  StoredSettings start;
  start.texts[3] = kDefaultFileMakerPassword;
  return start;
}

// A run of the program a launcher unpacked: it runs with the settings the
// launcher carries when the user has none, and with a record folder in the
// launcher's temporary folder; neither is the user's to keep.
struct LaunchersRun {
  bool on = false;
  StoredSettings user;    // the user's own file, as read (the defaults when there is none)
  StoredSettings loaded;  // what the run began with
};
LaunchersRun g_launchersRun;

}  // namespace

bool CopyBoundedToField(char* field, size_t size, std::string_view text, const char* fieldName) {
  if (platform::CopyToField(field, size, text)) return true;
  std::fprintf(stderr, "vistell: a value of %zu bytes for %s, whose field holds %zu, was not stored\n", text.size(),
               fieldName, size == 0 ? size_t{0} : size - 1);
  return false;
}

std::string DefaultRecordFolder(const std::string& programFolder) {
  return platform::JoinPath(programFolder, "RecordVideo");
}

std::u16string RecordFolderTooLongText(const std::string& folder) {
  return LoadStringFilled(StringId::kRecordFolderTooLong, {platform::ShownPath(folder)});
}

void ResetSettings() {
  EnvironmentSettings::SearchIP = 0;
  EnvironmentSettings::StaticIP[0] = '\0';
  EnvironmentSettings::NetPort = 0;
  EnvironmentSettings::Language[0] = '\0';
  EnvironmentSettings::RefreshTimeSpan = 0;
  EnvironmentSettings::bAlarmRecord = 0;
  EnvironmentSettings::RecordPath[0] = '\0';
  EnvironmentSettings::CommDelayTime = 0;
  EnvironmentSettings::nReconnect = 0;
  EnvironmentSettings::bReconnect = 0;
  EnvironmentSettings::WebService = 0;
  EnvironmentSettings::HttpPort = 0;
  ResetFileMakerSettings();
  ConnectionSettings::CinPath[0] = '\0';
  ConnectionSettings::Connect = 0;
  ConnectionSettings::ConnIP[0] = '\0';
  ConnectionSettings::ConnPort = 0;
  std::memset(ConnectionSettings::ConnPass, 0, sizeof ConnectionSettings::ConnPass);
  g_launchersRun = {};
}

std::string PerUserSettingsFolder() {
  const std::string appData = platform::AppDataFolder();
  if (appData.empty()) return {};
  return platform::JoinPath(platform::JoinPath(appData, "Korva Industrial Automation/QMX Vistell"),
                            g_FileVersion.GetVersionText());
}

std::string PerUserSettingsPath() {
  const std::string folder = PerUserSettingsFolder();
  // With no folder of the user's alone, a failed save names the one refused.
  return folder.empty() ? platform::PrivateFallbackFolder() : platform::JoinPath(folder, "Vistell.env");
}

void LoadEnvironment() {
  LoadEnvironmentFrom(PerUserSettingsFolder().empty() ? std::string() : PerUserSettingsPath(),
                      platform::ProgramFolder());
}

namespace {

// Reads the per-user file, else the program folder's (none when that is
// empty); false, with the defaults, when neither holds settings. Numbers
// outside their ranges are told in `outOfRange`.
bool ReadEnvironment(const std::string& perUserPath, const std::string& programFolder, std::string& outOfRange) {
  auto ini = std::make_unique<IniFile>();
  std::string programPath = platform::JoinPath(programFolder, "Vistell.env");
  if (!LoadSettingsFile(*ini, perUserPath) && (programFolder.empty() || !LoadSettingsFile(*ini, programPath))) {
    // Zeros would make the drawing loop spin and the ports unusable.
    ApplyDefaults(programFolder);
    return false;
  }
  ReadI32(*ini, kEnvironment, "SearchIP", EnvironmentSettings::SearchIP);
  ReadText(*ini, kEnvironment, "StaticIP", EnvironmentSettings::StaticIP, sizeof EnvironmentSettings::StaticIP);
  ReadU16(*ini, "NetPort", EnvironmentSettings::NetPort, kDefaultNetPort);
  ReadText(*ini, kEnvironment, "Language", EnvironmentSettings::Language, sizeof EnvironmentSettings::Language);
  ReadU16InRange(*ini, "RefreshTimeSpan", EnvironmentSettings::RefreshTimeSpan, kDefaultRefreshTimeSpan,
                 kMinRefreshTimeSpan, kMaxRefreshTimeSpan, outOfRange);
  ReadU16(*ini, "bAlarmRecord", EnvironmentSettings::bAlarmRecord, 0);
  SetDefaultRecordFolder(programFolder);
  ReadFolder(*ini, "RecordPath", EnvironmentSettings::RecordPath, sizeof EnvironmentSettings::RecordPath);
  ReadU16InRange(*ini, "CommDelayTime", EnvironmentSettings::CommDelayTime, 0, 0, kMaxCommDelayTime, outOfRange);
  ReadU16(*ini, "bReconnect", EnvironmentSettings::bReconnect, 0);
  ReadU16InRange(*ini, "nReconnect", EnvironmentSettings::nReconnect, kDefaultReconnectTries, 0,
                 kMaxReconnectTries, outOfRange);
  EnvironmentSettings::WebService = 0;
  ReadU16(*ini, "HttpPort", EnvironmentSettings::HttpPort, kDefaultHttpPort);
  ReadFileMakerSettings(*ini);
  return true;
}

}  // namespace

void LoadEnvironmentFrom(const std::string& perUserPath, const std::string& programFolder) {
  g_launchersRun = {};
  // A folder a launcher unpacked into, which it holds while it runs.
  if (platform::IsHeldFolder(programFolder)) {
    const StoredSettings before = TakeStored();
    PutStored(AtStart());
    std::string untold;
    (void)ReadEnvironment(perUserPath, "", untold);
    g_launchersRun.on = true;
    g_launchersRun.user = TakeStored();
    PutStored(before);
  }
  std::string outOfRange;
  const bool read = ReadEnvironment(perUserPath, programFolder, outOfRange);
  g_launchersRun.loaded = TakeStored();
  // After the defaults: an ending that cannot wait for the box (the display
  // lost, a hung one after an end signal) saves the settings while it is open.
  if (!read)
    MessageBoxFormat(MB_OK, "Open %s fail",
                     WideToUtf8(platform::ShownPath(platform::JoinPath(programFolder, "Vistell.env"))).c_str());
  if (!outOfRange.empty()) MessageBoxFormat(MB_OK, "%s", outOfRange.c_str());
}

bool WriteEnvironmentFile(const std::string& path) {
  return ReplaceFile(path, [](CFileSP& file) {
    file.WriteLine("[Environment]");
    file.WriteLine("SearchIP=%d", EnvironmentSettings::SearchIP.load());
    WriteTextLine(file, "StaticIP", EnvironmentSettings::StaticIP);
    file.WriteLine("NetPort=%d", EnvironmentSettings::NetPort.load());
    WriteTextLine(file, "Language", EnvironmentSettings::Language);
    file.WriteLine("RefreshTimeSpan=%d", EnvironmentSettings::RefreshTimeSpan.load());
    file.WriteLine("bAlarmRecord=%d", EnvironmentSettings::bAlarmRecord.load());
    WriteTextLine(file, "RecordPath", EnvironmentSettings::RecordPath);
    file.WriteLine("CommDelayTime=%d", EnvironmentSettings::CommDelayTime.load());
    file.WriteLine("bReconnect=%d", EnvironmentSettings::bReconnect.load());
    file.WriteLine("nReconnect=%d", EnvironmentSettings::nReconnect.load());
    file.WriteLine("HttpPort=%d", EnvironmentSettings::HttpPort.load());
    WriteTextLine(file, kFileMakerPasswordKey, FileMakerSettings::DefaultPassword);
  });
}

bool SaveEnvironment() {
  // A launcher's run that changed nothing has nothing to keep.
  const StoredSettings now = TakeStored();
  if (g_launchersRun.on && now == g_launchersRun.loaded) return true;
  const std::string folder = PerUserSettingsFolder();
  if (folder.empty()) {
    errno = EACCES;
    return false;
  }
  // The settings keep the launcher maker's password: new folders, as the
  // file, are the user's alone. A folder too deep to be made is the cause the
  // save's box gives, not the missing folder the write would then find.
  if (!IsFolder(folder) && CreateDirectoryTree(folder, 0700) == 0 && errno == ENAMETOOLONG) return false;
  if (!g_launchersRun.on) return WriteEnvironmentFile(PerUserSettingsPath());
  // The user's own file, with what the user set in this run.
  StoredSettings kept = g_launchersRun.user;
  const StoredSettings& loaded = g_launchersRun.loaded;
  if (now.searchIP != loaded.searchIP) kept.searchIP = now.searchIP;
  for (size_t i = 0; i < now.numbers.size(); ++i)
    if (now.numbers[i] != loaded.numbers[i]) kept.numbers[i] = now.numbers[i];
  for (size_t i = 0; i < now.texts.size(); ++i)
    if (now.texts[i] != loaded.texts[i]) kept.texts[i] = now.texts[i];
  PutStored(kept);
  const bool written = WriteEnvironmentFile(PerUserSettingsPath());
  const int why = errno;
  PutStored(now);
  errno = why;
  return written;
}

std::string SaveFailureText(int why) {
  const std::string folder = PerUserSettingsFolder();
  if (folder.empty()) {
    const std::string fault = platform::PrivateFolderFault(platform::PrivateFallbackFolder());
    if (!fault.empty()) return fault;
  } else if (why == ENAMETOOLONG && platform::ShownPath(folder).size() > kMaxTreePath) {
    return "its folder's path is longer than " + std::to_string(kMaxTreePath) + " characters";
  }
  return platform::ReplaceFailureText(PerUserSettingsPath(), why);
}

bool WriteVinFile(const char* path) {
  if (path == nullptr) return false;
  return ReplaceFile(path, [](CFileSP& file) {
    file.WriteLine("[Panel]");
    file.WriteLine("Connect=%d", ConnectionSettings::Connect.load());
    WriteTextLine(file, "ConnIP", ConnectionSettings::ConnIP);
    file.WriteLine("ConnPort=%d", ConnectionSettings::ConnPort.load());
    WriteTextLine(file, "CinPath", ConnectionSettings::CinPath);
  });
}

int CreateDirectoryTree(const std::string& target, mode_t mode) {
  if (target.empty()) return 0;
  if (platform::ShownPath(target).size() > kMaxTreePath) {
    errno = ENAMETOOLONG;
    return 0;
  }
  if (::mkdir(target.c_str(), mode) == 0) return 1;
  if (errno != ENOENT) return 0;
  // Rebuild the path folder by folder; prefixes that exist are passed over.
  size_t pos = target.front() == '/' ? 1 : 0;
  while (pos <= target.size()) {
    size_t slash = target.find('/', pos);
    std::string prefix = target.substr(0, slash);
    if (!prefix.empty() && prefix.back() != '/' && !IsFolder(prefix) && ::mkdir(prefix.c_str(), mode) != 0) return 0;
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return IsFolder(target) ? 1 : 0;
}

void ReadFileMakerSettings(const IniFile& ini) {
  // Both password fields start from it, and neither takes more than the
  // session sends, nor a byte the code page reads as no character, which
  // would show and go out as '?': such a value is refused as a missing key is.
  char value[IniFile::kMaxValueChars + 1] = {};
  if (ini.GetString("Environment", kFileMakerPasswordKey, value, sizeof value) > 0 && ConnPassHolds(value) &&
      CodePageReadsWhole(value))
    (void)CopyBoundedToField(FileMakerSettings::DefaultPassword, value, "FileMakerPassword");
}

std::string FileMakerSettingsLine() {
  return std::string(kFileMakerPasswordKey) + "=" +
         IniFile::StoredText(FileMakerSettings::DefaultPassword).value_or(std::string());
}

void ResetFileMakerSettings() {
  static_assert(sizeof kDefaultFileMakerPassword <= sizeof FileMakerSettings::DefaultPassword);
  (void)CopyBoundedToField(FileMakerSettings::DefaultPassword, kDefaultFileMakerPassword, "FileMakerPassword");
}
