// An append-only text-file writer: every Write opens the file, appends and
// closes it again, so a crash loses nothing already written. It allocates
// nothing and uses only open/write/close, so the crash handler may use it.
#pragma once

#include <cstddef>

class COutput {
 public:
  static constexpr size_t kMaxNameChars = 259;

  // "<temp folder>/%Y-%m-%d %H-%M-%S.log" of the current local time (the
  // temporary folder stands where a drive root was meant).
  COutput();
  // The name is copied, cut to 259 characters.
  explicit COutput(const char* name);

  // Appends the text, creating the file when missing. Errors are swallowed.
  void Write(const char* text) const;
  // Appends one line end (CR LF).
  void WriteLine() const;
  void SetName(const char* name);
  const char* GetName() const { return name_; }

 private:
  void Append(const char* bytes, size_t count) const;

  char name_[kMaxNameChars + 1] = {};
};
