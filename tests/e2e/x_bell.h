// The bell of a real X server, as a user hears it: every bell a client
// rings on the display (a program's beep is the core protocol's Bell) is
// counted from the server's own notice of it, whoever rang it.
#pragma once

#include <memory>
#include <string>

namespace e2e {

class BellCounter {
 public:
  // Listens from the moment it is made: no bell after that is missed.
  explicit BellCounter(const std::string& display);
  ~BellCounter();
  BellCounter(const BellCounter&) = delete;
  BellCounter& operator=(const BellCounter&) = delete;

  bool Listening() const;
  int Count() const;
  // Whether the count reached `count` within the time.
  bool WaitFor(int count, int timeoutMs = 20000) const;

 private:
  struct Listener;
  std::unique_ptr<Listener> listener_;
};

}  // namespace e2e
