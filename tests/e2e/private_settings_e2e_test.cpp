// With no home in the environment, the settings (the launcher maker's
// password among them) go where no other user can read or plant them. The
// program runs with no HOME and no XDG_CONFIG_HOME in namespaces of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/another_user.h"
#include "tests/e2e/vistell_process.h"

namespace {

namespace fs = std::filesystem;

class PrivateSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_private_settings");
    ASSERT_FALSE(work_.empty());
  }
  void TearDown() override { platform::RemoveTree(work_); }

  // `before` runs first in the same namespaces, with the work folder as $1.
  // "skip" when the namespaces cannot be had.
  std::string Run(const std::string& home, const std::string& before) {
    fs::remove_all(work_ + "/tmp");
    fs::create_directories(work_ + "/tmp");
    std::ofstream(work_ + "/passwd") << "root:x:0:0:root:" << home << ":/bin/sh\n";
    const std::string out = e2e::RunCommand(
        "unshare -rm sh -c 'mount --bind \"$1/passwd\" /etc/passwd || exit 77\n" + before +
        "\numask 022\nexec env -u HOME -u XDG_CONFIG_HOME -u DISPLAY -u WAYLAND_DISPLAY -u VISTELL_TEST_CONTROL "
        "TMPDIR=\"$1/tmp\" QT_QPA_PLATFORM=offscreen timeout 120 \"$0\" 127.0.0.1 1 secret' '" +
        platform::JoinPath(platform::ProgramFolder(), "vistell") + "' '" + work_ + "' 2>&1; echo \"exit $?\"");
    return out.find("exit 77") != std::string::npos ? "skip" : out;
  }

  // Every folder below `top` (itself too) and the settings file there with
  // their modes, "" when there is no settings file.
  static std::string Modes(const std::string& top) {
    std::string modes, file;
    const auto mode = [](const fs::path& path) {
      struct stat st {};
      ::lstat(path.c_str(), &st);
      char text[8];
      std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(st.st_mode & 07777));
      return std::string(text);
    };
    std::error_code error;
    if (!fs::is_directory(top, error)) return "";
    modes = mode(top);
    for (const auto& entry : fs::recursive_directory_iterator(top, error)) {
      if (entry.is_directory()) modes += " " + mode(entry.path());
      if (entry.path().filename() == "Vistell.env") file = mode(entry.path());
    }
    return file.empty() ? "" : "folders " + modes + ", file " + file;
  }

  std::string work_;
};

TEST_F(PrivateSettings, WithNoHomeTheSettingsGoToAFolderOfTheUsersAlone) {
  // The home the system names, when it is a folder the user may write.
  fs::create_directories(work_ + "/home");
  std::string out = Run(work_ + "/home", "");
  if (out == "skip") GTEST_SKIP() << "no user and mount namespaces here";
  EXPECT_NE(std::string::npos, out.find("\nexit 1\n")) << out;
  EXPECT_EQ("folders 700 700 700 700, file 600", Modes(work_ + "/home/.config")) << out;
  EXPECT_FALSE(fs::exists(work_ + "/tmp/vistell-0"));

  // None there, or no folder: a folder of the user's in the temporary one.
  for (const std::string& home : {work_ + "/no-home-here", work_ + "/passwd"}) {
    SCOPED_TRACE(home);
    out = Run(home, "");
    EXPECT_NE(std::string::npos, out.find("\nexit 1\n")) << out;
    EXPECT_EQ("folders 700 700 700 700, file 600", Modes(work_ + "/tmp/vistell-0")) << out;
  }
}

// Only a folder of the user's that nobody else may enter is taken: anything
// else keeps no settings, and a line names it and says what is wrong with it.
TEST_F(PrivateSettings, AFolderPutThereInAdvanceOrOpenToOthersIsNotTaken) {
  const std::string other = platform::AnotherUsersPrivateFolder();
  const struct {
    const char* what;
    std::string before;
    const char* cause;
  } cases[] = {
      {"open to others", "mkdir -m 755 \"$1/tmp/vistell-0\"", "other users may enter the folder"},
      {"open to the group", "mkdir -m 750 \"$1/tmp/vistell-0\"", "other users may enter the folder"},
      {"a link to a private folder", "mkdir -m 700 \"$1/elsewhere\" && ln -s \"$1/elsewhere\" \"$1/tmp/vistell-0\"",
       "a link is there, not a folder"},
      {"a file", "echo x > \"$1/tmp/vistell-0\"", "a file is there, not a folder"},
      {"another user's",
       other.empty() ? "" : "mkdir -m 700 \"$1/tmp/vistell-0\" && mount --bind '" + other + "' \"$1/tmp/vistell-0\"",
       "another user's folder is there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before.empty()) continue;
    fs::remove_all(work_ + "/elsewhere");
    const std::string out = Run(work_ + "/no-home-here", c.before);
    if (out == "skip") GTEST_SKIP() << "no user and mount namespaces here";
    EXPECT_NE(std::string::npos,
              out.find("vistell: Save " + work_ + "/tmp/vistell-0 fail: " + c.cause + "\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("\nexit 1\n")) << out;
    EXPECT_EQ("", Modes(work_ + "/tmp/vistell-0")) << "settings were kept there";
    EXPECT_EQ("", Modes(work_ + "/elsewhere")) << "settings were kept there";
  }
  if (other.empty()) GTEST_SKIP() << "no private folder of another user on this machine: the rest tested";
}

}  // namespace
