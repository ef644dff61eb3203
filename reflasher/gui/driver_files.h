// Writing the carried files into the updater's private temporary folder at
// start-up, deleting them at the end, and installing the USB access rule on
// an explicit request through pkexec with a fixed argument list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "reflasher/gui/carried_files.h"

// Creates or overwrites folder/name with the bytes, whole or not at all;
// false, with errno telling why, when the file cannot be written whole.
bool WriteResourceToFile(const CarriedFile& file, const std::string& folder);
// Writes every file into folder, in order. When one cannot be written, none
// stays (a USB update then fails where it needs them) and the answer says
// which and why; empty when all are written.
std::string WriteDriverFiles(const std::vector<CarriedFile>& files, const std::string& folder);
// Deletes the files that exist in folder; a missing one is no error.
void DeleteDriverFiles(const std::vector<CarriedFile>& files, const std::string& folder);

// Runs a program with its arguments (argv[0] is an absolute path) and gives
// its exit status, or -1 when it could not be started or was killed.
class PrivilegedRunner {
 public:
  virtual ~PrivilegedRunner() = default;
  virtual int Run(const std::vector<std::string>& argv) = 0;
};

// Starts the program without a shell and waits for it, calling whileWaiting
// about every 20 ms so that a window stays drawn.
class ProcessRunner : public PrivilegedRunner {
 public:
  explicit ProcessRunner(std::function<void()> whileWaiting = {}) : whileWaiting_(std::move(whileWaiting)) {}
  int Run(const std::vector<std::string>& argv) override;

 private:
  std::function<void()> whileWaiting_;
};

// pkexec's exit status when the user dismissed the authentication dialog.
constexpr int kPkexecDismissed = 126;

// The fixed command that installs the rule as root: pkexec runs /bin/sh on a
// script that carries the rule text itself, so nothing from the user's
// folders is trusted; the rule's path is its one positional argument. Then
// udev reloads its rules and re-applies them to the panel's device only.
std::vector<std::string> UdevInstallCommand(const std::string& rulePath);
std::string UdevRulePath();

// Installs the rule through the runner; the runner's result.
int InstallUdevRule(PrivilegedRunner& runner);
