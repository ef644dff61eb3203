// cinmake DESCRIPTION OUTPUT.cin   writes the project (and its .IMG beside it)
// cinmake --dump FILE.cin [--panel-dat PATH] [--sysimg-folder DIR]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/cinmake/cinmake.h"
#include "vistell/elements/register_elements.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: cinmake DESCRIPTION OUTPUT.cin\n"
               "       cinmake --dump FILE.cin [--panel-dat PATH] [--sysimg-folder DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && !std::strcmp(argv[1], "--dump")) {
    cinmake::DumpOptions options;
    for (int i = 3; i + 1 < argc; i += 2) {
      if (!std::strcmp(argv[i], "--panel-dat")) {
        options.panelDat = argv[i + 1];
      } else if (!std::strcmp(argv[i], "--sysimg-folder")) {
        options.systemPictureFolder = argv[i + 1];
      } else {
        return Usage();
      }
    }
    RegisterElementClasses();
    std::string out;
    const int result = cinmake::DumpProject(argv[2], options, out);
    std::fputs(out.c_str(), stdout);
    return result == 0 ? 0 : 1;
  }
  if (argc != 3) return Usage();
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cinmake: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  cinmake::Project project;
  std::string error;
  if (!cinmake::BuildProject(text.str(), project, error) || !cinmake::WriteProject(project, argv[2], error)) {
    std::fprintf(stderr, "cinmake: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
