// How the workers wake the GUI thread without posting to it or waiting for
// it: an eventfd they write and the GUI thread's event loop watches. Rings
// that come before the GUI thread looks are heard once, so a still screen
// wakes nobody and a busy one wakes it no more often than it looks.
#pragma once

#include <functional>

class QObject;
class QSocketNotifier;

class FrameBell {
 public:
  // `heard` runs on the thread of `parent` after one or more rings.
  FrameBell(QObject* parent, std::function<void()> heard);
  ~FrameBell();
  FrameBell(const FrameBell&) = delete;
  FrameBell& operator=(const FrameBell&) = delete;

  // Any thread.
  void Ring();

 private:
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  std::function<void()> heard_;
};
