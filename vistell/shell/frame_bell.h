// Workers wake the GUI thread through an eventfd its event loop watches, never
// posting or waiting; rings before it looks are heard once.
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
