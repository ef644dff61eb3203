// The walk and the list file of filelister: every file and folder
// below a folder, files in walk order, folders innermost first.
#pragma once

#include <string>
#include <vector>

namespace filelister {

// Longest path the walk forms. An entry whose path would be longer is left
// out whole: a cut path would name another file.
constexpr size_t kMaxPath = 4095;

// Appends the paths below `folder` ("folder/name") to the two lists,
// recursing into each subfolder as soon as it is met, so a folder precedes
// its subfolders in `folders`. A folder that cannot be read adds nothing
// below it, and an entry whose path would be too long is left out; each
// such gap is added to `skipped`, when given, as a line that names it.
// Links are listed as files and never followed, so a link loop cannot recurse.
void ListFolderTree(const std::string& folder, std::vector<std::string>& folders,
                    std::vector<std::string>& files, std::vector<std::string>* skipped = nullptr);

// The whole program: argv[1] is the list file's name, argv[2] the folder;
// further arguments are ignored. Returns 0 when the list was written (and
// for --help); a missing argument or an unknown option prints the usage and
// returns 2; a missing folder, a list file that cannot be created or a
// failed write says so on standard error and returns 1; the list file is
// then as it was before (none when there was none). The list is written
// with CR LF line ends, as it has always been. A list written with gaps (a
// folder it could not read, a path too long) is kept as it is; each gap is
// named on standard error and the status is 1.
int RunFileLister(int argc, const char* const* argv);

}  // namespace filelister
