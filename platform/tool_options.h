// The build's data generators answer their command lines as every tool does:
// --help (or -h), wherever it stands, prints the usage on standard output
// and succeeds; any other word beginning with '-' is an option they do not
// know, named on standard error before the usage, with status 2, before
// anything is read or written.
#pragma once

#include <cstdio>
#include <cstring>

namespace platform {

// The status to end with at once, or -1 when the words hold neither.
inline int AnswerHelpOrUnknownOption(const char* tool, const char* usage, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "%s: unknown option %s\n%s", tool, argv[i], usage);
      return 2;
    }
  }
  return -1;
}

}  // namespace platform
