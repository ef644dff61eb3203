// Headless Chromium driving Vistell's web page: a driver page that logs in
// through the real index.htm in a same-origin frame, waits for the first
// picture and clicks one of its points, and the browser process that loads it.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace browser_test {

// The installed Chromium, or "" when there is none.
inline std::string ChromiumPath() {
  for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(candidate, X_OK) == 0) return candidate;
  return {};
}

// The frame is wide enough for the picture's natural size, so the point
// clicked is the picture's own pixel.
inline std::string DriverPage(const std::string& password, int x, int y) {
  return R"(<!DOCTYPE html>
<html><body style="margin:0">
<iframe id="f" src="index.htm" width="1200" height="900" style="border:0"></iframe>
<script>
var f = document.getElementById("f");
f.onload = function () {
  var d = f.contentDocument;
  d.getElementById("account").value = "operator";
  d.getElementById("password").value = ")" +
         password + R"(";
  d.getElementById("login").requestSubmit();
  var poll = setInterval(function () {
    var s = d.getElementById("screen");
    if (s.style.display !== "block" || s.naturalWidth === 0) return;
    clearInterval(poll);
    var r = s.getBoundingClientRect();
    s.dispatchEvent(new f.contentWindow.MouseEvent("click",
        { bubbles: true, clientX: r.left + s.clientLeft + )" +
         std::to_string(x) + ", clientY: r.top + s.clientTop + " + std::to_string(y) + R"( }));
  }, 100);
};
</script>
</body></html>
)";
}

// Chromium loading one address, headless, with a private profile; killed
// with its helper processes when this goes.
class HeadlessBrowser {
 public:
  HeadlessBrowser(const std::string& browser, const std::string& url, const std::string& profileFolder) {
    std::vector<std::string> args = {browser,
                                     "--headless=new",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-extensions",
                                     "--disable-breakpad",
                                     "--disable-crash-reporter",
                                     "--user-data-dir=" + profileFolder,
                                     url};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, browser.c_str(), &actions, &attr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  ~HeadlessBrowser() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

}  // namespace browser_test
