/*
 * Writes a set of carried files into a folder as a unit, deletes them again, and runs an outside
 * program that installs the udev rule. WriteDriverFiles falls back on DeleteDriverFiles when one
 * write fails. UdevInstallCommand only builds an argument list, and InstallUdevRule hands it to
 * whichever runner the caller passes, so a test can record the command instead of running it.
 */
#include "reflasher/gui/driver_files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folders.h"
#include "platform/replace_file.h"

extern char** environ;

bool WriteResourceToFile(const CarriedFile& file, const std::string& folder) {
  // Whole or not at all: a helper cut short by a full disk must never run.
  return platform::ReplaceWholeFile(platform::JoinPath(folder, file.name), [&file](int fd) {
    // The mode is set on the open descriptor before any byte is written; a failure of either step
    // makes the whole write fail.
    return fchmod(fd, file.mode) == 0 && platform::WriteWhole(fd, file.bytes.data(), file.bytes.size());
  });
}

std::string WriteDriverFiles(const std::vector<CarriedFile>& files, const std::string& folder) {
  for (const CarriedFile& file : files) {
    if (WriteResourceToFile(file, folder)) continue;
    const std::string path = platform::JoinPath(folder, file.name);
    // errno must be read here, before DeleteDriverFiles makes system calls that can change it.
    const std::string why = "cannot write " + path + ": " + platform::ReplaceFailureText(path, errno);
    // Part of the set runs no better than none of it.
    DeleteDriverFiles(files, folder);
    return why;
  }
  return {};
}

void DeleteDriverFiles(const std::vector<CarriedFile>& files, const std::string& folder) {
  for (const CarriedFile& file : files) {
    const std::string path = platform::JoinPath(folder, file.name);
    struct stat info {};
    // lstat does not follow a symbolic link, so a dangling link is found too, and unlink removes
    // the link, not its target.
    if (lstat(path.c_str(), &info) == 0) unlink(path.c_str());
  }
}

int ProcessRunner::Run(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return -1;
  std::vector<char*> args;
  // The pointers lead into argv's own strings, which therefore have to outlive the spawn; the
  // array must end in a null pointer.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child still runs, which leaves this thread free to call
    // whileWaiting_ between polls.
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return -1;
    if (whileWaiting_) whileWaiting_();
    usleep(20000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string UdevRulePath() { return platform::JoinPath(kUdevRulesFolder, kUdevRuleName); }

std::vector<std::string> UdevInstallCommand(const std::string& rulePath) {
  // The quoted 'RULE' keeps the shell from expanding anything in the rule text, which must end in
  // a newline so that the closing RULE stands on its own line. With "set -e" a failed write ends
  // the script before udev is told to reload.
  const std::string script = std::string("set -e\numask 022\ncat > \"$1\" <<'RULE'\n") + UdevRuleText() +
                             "RULE\nudevadm control --reload-rules\n"
                             "udevadm trigger --action=add --subsystem-match=usb --attr-match=idVendor=" +
                             kPanelUsbVendor + " --attr-match=idProduct=" + kPanelUsbProduct + "\n";
  // After "sh -c script" the next word becomes $0 and the one behind it $1, so "reflasher-udev" is
  // just a name and rulePath is what the script writes to.
  return {"/usr/bin/pkexec", "/bin/sh", "-c", script, "reflasher-udev", rulePath};
}

int InstallUdevRule(PrivilegedRunner& runner) { return runner.Run(UdevInstallCommand(UdevRulePath())); }
