/*
 * Ring adds to an eventfd's counter, and a socket notifier on the event loop empties it and calls
 * the callback; without a descriptor, rings do nothing.
 */
#include "vistell/shell/frame_bell.h"

#include <QSocketNotifier>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

FrameBell::FrameBell(QObject* parent, std::function<void()> heard) : heard_(std::move(heard)) {
  fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd_ < 0) return;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, parent);
  QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] {
    uint64_t rings = 0;  // the count of rings since; one hearing serves them all
    // Reading zeroes the counter; left unread, it would keep the notifier firing.
    [[maybe_unused]] const ssize_t taken = ::read(fd_, &rings, sizeof rings);
    heard_();
  });
}

FrameBell::~FrameBell() {
  // The notifier goes first, so nothing watches the descriptor once it is closed.
  delete notifier_;
  if (fd_ >= 0) ::close(fd_);
}

void FrameBell::Ring() {
  const uint64_t ring = 1;
  if (fd_ >= 0) {
    [[maybe_unused]] const ssize_t rung = ::write(fd_, &ring, sizeof ring);
  }
}
