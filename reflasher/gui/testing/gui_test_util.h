// Helpers of the updater's dialog tests: a program folder with a firmware
// package written by the independent package script, a private temporary
// folder for the files the dialog writes, and typing into widgets.
#pragma once

#include <stdlib.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>
#include <dirent.h>
#include <net/if.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "reflasher/updater_constants.h"
#include "vistell/shell/testing/shell_test_util.h"
#include "widgets/testing/armed_timer.h"

// A program folder with "Firmware.bin" and a temporary folder ($TMPDIR) that
// the test looks into; both removed at the end.
class UpdaterFolders {
 public:
  UpdaterFolders() : program(platform::MakePrivateTempFolder("rfprog")), temp(platform::MakePrivateTempFolder("rftmp")) {
    const char* old = getenv("TMPDIR");
    oldTemp_ = old != nullptr ? old : "";
    hadTemp_ = old != nullptr;
    setenv("TMPDIR", temp.c_str(), 1);
  }
  ~UpdaterFolders() {
    if (hadTemp_) {
      setenv("TMPDIR", oldTemp_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    platform::RemoveTree(program);
    platform::RemoveTree(temp);
  }

  // Writes the package with the script; images are CODE,NAME,VERSION,ROMS,HEX.
  bool MakePackage(const std::vector<std::string>& images, const std::string& version = "1.4") {
    std::string command = "python3 " + std::string(VISTELL_SOURCE_DIR) + "/reflasher/testing/make_package.py " +
                          program + "/Firmware.bin " + std::to_string(kPackageTailMask) + " '" + version + "' -";
    for (const std::string& image : images) command += " '" + image + "'";
    return system(command.c_str()) == 0;
  }

  // Names in the temporary folder, and one level below.
  std::vector<std::string> TempEntries() const {
    std::vector<std::string> names;
    List(temp, "", names);
    return names;
  }

  std::string LockPath() const { return temp + "/instance.lock"; }

  std::string program;
  std::string temp;

 private:
  static void List(const std::string& folder, const std::string& prefix, std::vector<std::string>& names) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || name == "instance.lock") continue;
      names.push_back(prefix + name);
      if (prefix.empty() && entry->d_type == DT_DIR) List(folder + "/" + name, name + "/", names);
    }
    closedir(dir);
  }

  std::string oldTemp_;
  bool hadTemp_ = false;
};

// One type record of a package, CODE,NAME,VERSION,ROMS,HEX, its image the
// bytes 00 01 02 ... of the given count. The hex text travels as one
// command-line argument: keep images below 64 KiB.
inline std::string PackageImage(const std::string& code, const std::string& name, const std::string& version,
                                const std::string& roms, size_t bytes) {
  std::string hex;
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes; ++i) {
    hex += digits[(i >> 4) & 0xF];
    hex += digits[i & 0xF];
  }
  return code + "," + name + "," + version + "," + roms + "," + hex;
}

// True inside a network namespace whose only interface is loopback
// (scripts/netns-run): only there may a test broadcast a panel search.
inline bool InPrivateNamespace() {
  struct if_nameindex* names = if_nameindex();
  if (names == nullptr) return false;
  int others = 0;
  for (struct if_nameindex* n = names; n->if_index != 0; ++n) others += strcmp(n->if_name, "lo") != 0;
  if_freenameindex(names);
  return others == 0;
}

// Sends the text to the widget as typed characters.
inline void TypeText(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    const int key = c.isLetter() ? int{c.toUpper().unicode()} : c == QLatin1Char(' ') ? int{Qt::Key_Space} : int{c.unicode()};
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(widget, &release);
  }
}

// Runs action on the modal dialog of the template id once it shows up; the
// watch ends with the object returned, so a dialog that never showed in this
// test cannot be acted on in the next.
template <typename Action>
widgets::testing::ArmedTimer WhenModalShows(const char* id, Action action) {
  auto done = std::make_shared<bool>(false);
  return widgets::testing::ArmedTimer::Every(10, [done, action, id] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (*done || dialog == nullptr || dialog->objectName() != QLatin1String(id)) return;
    *done = true;
    action(dialog);
  });
}
