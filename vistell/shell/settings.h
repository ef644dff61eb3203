// The program settings ("Vistell.env", [Environment]) and the current
// connection (".vin" files, [Panel]): 8-bit texts in the thread's ANSI code
// page in fixed fields, each value taken whole or kept out as if its key were
// missing. The numbers are atomics: the settings dialog changes them while
// the session's threads read them on every cycle.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fixed_field.h"
#include "vistell/link/globals.h"

struct EnvironmentSettings {
  static inline std::atomic<int32_t> SearchIP{0};
  static inline char StaticIP[257] = {};
  static inline std::atomic<uint16_t> NetPort{0};
  static inline char Language[128] = {};
  static inline std::atomic<uint16_t> RefreshTimeSpan{0};
  static inline std::atomic<uint16_t> bAlarmRecord{0};
  static inline char RecordPath[260] = {};
  static inline std::atomic<uint16_t> CommDelayTime{0};
  static inline std::atomic<uint16_t> nReconnect{0};
  static inline std::atomic<uint16_t> bReconnect{0};
  // The embedded web server's switch: off at every start, never stored.
  static inline std::atomic<int32_t> WebService{0};
  static inline std::atomic<uint16_t> HttpPort{0};
};

// ConnectionSettings lives with the driver that reads it (vistell/link/globals.h).

// Defaults of keys that are missing or empty.
constexpr uint16_t kDefaultNetPort = 12348;
constexpr uint16_t kDefaultRefreshTimeSpan = 33;
constexpr uint16_t kDefaultReconnectTries = 3;
constexpr uint16_t kDefaultHttpPort = 80;
// The ranges the settings dialog allows; values from the file are kept within
// them too, but for nReconnect 0 (no reconnect), which only a file gives.
constexpr uint16_t kMinRefreshTimeSpan = 33;
constexpr uint16_t kMaxRefreshTimeSpan = 5000;
constexpr uint16_t kMaxCommDelayTime = 1000;
constexpr uint16_t kMaxReconnectTries = 10;

// Zeroes both sets, as at program start; for tests.
void ResetSettings();

// "<app data>/Korva Industrial Automation/QMX Vistell/<version>", where the
// version is the three-part text of the program's version; empty when
// there is no folder of the user's alone (platform::AppDataFolder), where
// no settings are kept and the path names the folder refused.
std::string PerUserSettingsFolder();
std::string PerUserSettingsPath();

// The record folder a settings file without RecordPath gives: "RecordVideo"
// in the program folder. One whose path is too long for its field is not
// taken: RecordPath then stays as it was (empty at start).
std::string DefaultRecordFolder(const std::string& programFolder);
// What the program says of a record folder whose path RecordPath cannot
// hold: string 161 ("Record folder path too long: %s") with the path as shown.
std::u16string RecordFolderTooLongText(const std::string& folder);

// Reads the per-user file, else the program folder's file (an empty file
// counts as none). RefreshTimeSpan, CommDelayTime and nReconnect are kept
// within the settings dialog's ranges, nReconnect from 0; one box names the
// file and each value put to its nearest bound. With neither, the
// box "Open %s fail" names the program folder's file and the defaults apply,
// so a first start without files still runs with usable values.
void LoadEnvironment();
// The same with places given (the program folder: Vistell.env, RecordVideo).
// A program folder that a launcher unpacked and holds makes this a
// launcher's run (see SaveEnvironment).
void LoadEnvironmentFrom(const std::string& perUserPath, const std::string& programFolder);
// Every text is written so that it reads back as it was (IniFile::StoredText).
// Writes every key to the per-user file, creating its folder; false when the
// file could not be written whole (the old file then stays as it was). A
// launcher's run keeps only what the user set in it: each key as the user's
// own file held it at the start (as no file gives it, when there was none)
// unless the run changed it, and nothing at all when it changed none.
bool SaveEnvironment();
// Why SaveEnvironment failed with errno `why`, for the line and the box
// that tell it: what is wrong with the folder refused for the settings, a
// folder too deep to be made, or what ReplaceFailureText says of the file.
std::string SaveFailureText(int why);
// Writes the settings file at the path, replacing it only once the new one
// is whole on the disk; false when that failed.
bool WriteEnvironmentFile(const std::string& path);

// (A connection file is read by ReadConnectionFile, vistell/core/desktop.h.)
// Writes the connection file anew, without the password; false when it could
// not be written whole.
bool WriteVinFile(const char* path);

// Creates the folder and its missing parents, each with `mode` less the
// umask. 1 when it made the folder; 0 for an empty path, a path of 260
// characters or more (errno ENAMETOOLONG), a folder that exists, or one that
// cannot be created.
int CreateDirectoryTree(const std::string& path, mode_t mode = 0777);

// platform::CopyToField for a text whose source already holds it within the
// field (a constant, a dialog's checked value, an upload that took it whole).
// One that still does not fit is this program's fault: a line on standard
// error names the field, and the field keeps what it held.
[[nodiscard]] bool CopyBoundedToField(char* field, size_t size, std::string_view text, const char* fieldName);
template <size_t N>
[[nodiscard]] bool CopyBoundedToField(char (&field)[N], std::string_view text, const char* fieldName) {
  return CopyBoundedToField(field, N, text, fieldName);
}

class IniFile;

// The starting password of both file-maker dialog fields: the shipped value of
// "FileMakerPassword" in [Environment] of Vistell.env.
constexpr char kDefaultFileMakerPassword[] = "90517306";
constexpr char kFileMakerPasswordKey[] = "FileMakerPassword";

struct FileMakerSettings {
  static inline char DefaultPassword[kPasswordMaxBytes + 1] = "90517306";
};
// Takes the key from a loaded settings file; a missing or empty key, and one
// longer than the session sends (ConnPassHolds), keeps the shipped value.
void ReadFileMakerSettings(const IniFile& ini);
// The line the settings file stores it with ("FileMakerPassword=...").
std::string FileMakerSettingsLine();
void ResetFileMakerSettings();
