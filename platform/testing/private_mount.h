// Runs part of a test in a child process with a mount namespace of its own,
// where it may mount a tiny file system or make a folder read-only without
// touching the machine, whoever runs the test (root included: a read-only
// mount or a full disk stops root as well, where file modes do not).
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

namespace platform {

struct PrivateMountRun {
  // Empty when the body ran; otherwise why it could not (no namespaces
  // here), for the test to skip with.
  std::string skipped;
  // What the body returned.
  std::string report;
};

// Mounts a tmpfs of `bytes` on folder (which must exist).
inline bool MountTinyFileSystem(const std::string& folder, size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  return ::mount("none", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Makes folder read-only in this namespace.
inline bool MountReadOnly(const std::string& folder) {
  return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// body runs in a forked child inside new user and mount namespaces, with
// every mount private so that nothing it mounts is seen outside; it returns
// a report for the parent to check. A body that runs past a minute (far
// beyond the second or so each takes, also on a machine whose processors
// are all busy) ends the child, and the run reports "hung".
inline PrivateMountRun RunInPrivateMounts(const std::function<std::string()>& body) {
  PrivateMountRun run;
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    run.skipped = "no pipe";
    return run;
  }
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe[0]);
    ::close(pipe[1]);
    run.skipped = "no fork";
    return run;
  }
  if (child == 0) {
    ::close(pipe[0]);
    ::alarm(60);
    const auto writeText = [](const char* path, const std::string& text) {
      const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
      if (fd < 0) return false;
      const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::close(fd);
      return ok;
    };
    std::string out;
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
      writeText("/proc/self/setgroups", "deny");
      writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
      writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    } else if (::unshare(CLONE_NEWNS) != 0) {
      out = std::string("skip: no mount namespace: ") + std::strerror(errno);
    }
    if (out.empty() && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      out = std::string("skip: mounts stay shared: ") + std::strerror(errno);
    }
    if (out.empty()) out = "ran:" + body();
    const char* p = out.data();
    for (size_t left = out.size(); left > 0;) {
      const ssize_t n = ::write(pipe[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) {
    run.report = "hung or crashed";
  } else if (out.rfind("skip: ", 0) == 0) {
    run.skipped = out.substr(6);
  } else if (out.rfind("ran:", 0) == 0) {
    run.report = out.substr(4);
  } else {
    run.report = "no report: " + out;
  }
  return run;
}

}  // namespace platform
