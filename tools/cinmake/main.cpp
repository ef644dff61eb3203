// cinmake DESCRIPTION OUTPUT.cin   writes the project (and its .IMG beside it)
// cinmake --dump FILE.cin [--panel-dat PATH] [--sysimg-folder DIR]
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/whole_file.h"
#include "tools/cinmake/cinmake.h"
#include "vistell/core/ini_file.h"
#include "vistell/elements/register_elements.h"
#include "vistell/variants/register_list_variants.h"
#include "vistell/variants/register_variants.h"

namespace {

int Usage(const char* complaint = nullptr, const char* what = nullptr) {
  if (complaint != nullptr) std::fprintf(stderr, "cinmake: %s%s\n", complaint, what != nullptr ? what : "");
  std::fprintf(complaint != nullptr ? stderr : stdout,
               "usage: cinmake DESCRIPTION OUTPUT.cin\n"
               "       cinmake --dump FILE.cin [--panel-dat PATH] [--sysimg-folder DIR]\n"
               "The picture bank, when the description has one, goes beside OUTPUT.cin\n"
               "as OUTPUT.IMG. A description larger than 16 MiB is refused.\n");
  return complaint != nullptr ? 2 : 0;
}

// A model database that the runtime's reader would refuse (none there, a
// folder, a device, a pipe, one past its bound) is named with the reason
// here, before the dump, which could only say that no model is known.
bool CanRead(const std::string& path, size_t maxBytes) {
  std::string why;
  const int fd = platform::OpenRegularFile(path, maxBytes, &why);
  if (fd < 0) {
    std::fprintf(stderr, "cinmake: cannot read %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return Usage();
  if (argc >= 2 && !std::strcmp(argv[1], "--dump")) {
    if (argc < 3) return Usage("--dump needs a project file");
    cinmake::DumpOptions options;
    for (int i = 3; i < argc; i += 2) {
      if (i + 1 >= argc) return Usage("no value after ", argv[i]);
      if (!std::strcmp(argv[i], "--panel-dat")) {
        options.panelDat = argv[i + 1];
      } else if (!std::strcmp(argv[i], "--sysimg-folder")) {
        options.systemPictureFolder = argv[i + 1];
      } else {
        return Usage("unknown option ", argv[i]);
      }
    }
    if (!options.panelDat.empty() && !CanRead(options.panelDat, IniFile::kMaxFileBytes)) return 1;
    RegisterElementClasses();
    RegisterVariantClasses();
    RegisterListVariantClasses();
    std::string out, error;
    const int result = cinmake::DumpProject(argv[2], options, out, &error);
    if (result == -1) {
      // Nothing of it could be read: a dump of empty fields would mislead.
      std::fprintf(stderr, "cinmake: %s is not a screen project: %s\n", argv[2], error.c_str());
      return 1;
    }
    std::fputs(out.c_str(), stdout);
    if (result != 0) std::fprintf(stderr, "cinmake: the project reader refused %s with %d\n", argv[2], result);
    return result == 0 ? 0 : 1;
  }
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-' && argv[i][1] != '\0') return Usage("unknown option ", argv[i]);
  if (argc != 3) return Usage("a description and an output file are needed");
  std::string text, why;
  if (!platform::ReadWholeFile(argv[1], cinmake::kMaxDescriptionBytes, text, &why)) {
    std::fprintf(stderr, "cinmake: cannot read %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  cinmake::Project project;
  std::string error;
  if (!cinmake::BuildProject(text, project, error) || !cinmake::WriteProject(project, argv[2], error)) {
    std::fprintf(stderr, "cinmake: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
