// mkbezel FOLDER: writes every bezel picture into FOLDER.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/folders.h"
#include "platform/tool_options.h"
#include "tools/mkbezel/bezel_bitmap.h"

namespace {
constexpr char kUsage[] = "usage: mkbezel FOLDER\n";
}  // namespace

int main(int argc, char** argv) {
  // Zero or more is the exit status of a call already answered; a negative value lets the run go
  // on.
  if (const int status = platform::AnswerHelpOrUnknownOption("mkbezel", kUsage, argc, argv); status >= 0)
    return status;
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  for (const BezelPicture& p : BezelPictures()) {
    const std::vector<uint8_t> bytes = BezelBmpFile(p);
    const std::string path = platform::JoinPath(argv[1], p.fileName);
    FILE* f = fopen(path.c_str(), "wb");
    bool ok = f != nullptr && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Taken before fclose, which can change errno, so the message gives the cause of a failed open
    // or write.
    const int why = errno;
    // Buffered bytes may reach the disk only at the close, so a failed close also fails the
    // picture.
    if (f != nullptr && fclose(f) != 0 && ok) ok = false;
    if (!ok) {
      fprintf(stderr, "mkbezel: cannot write %s: %s\n", path.c_str(), std::strerror(why != 0 ? why : errno));
      return 1;
    }
  }
  return 0;
}
