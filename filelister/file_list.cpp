#include "filelister/file_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/replace_file.h"

namespace filelister {
namespace {

constexpr int kUsageError = 2;
constexpr int kFailed = 1;

void PrintUsage(std::FILE* out) {
  std::fputs("usage: filelister LIST-FILE-NAME FOLDER\n"
             "Writes the paths of every file and folder below FOLDER into FOLDER/LIST-FILE-NAME:\n"
             "\"[FILE]\", the files in walk order, then \"[DIR]\", the folders innermost first.\n",
             out);
}

bool IsFolderPath(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

bool IsFolder(const std::string& path, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_UNKNOWN) return false;
  // Some file systems do not fill the entry's type.
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void ListFolderTree(const std::string& folder, std::vector<std::string>& folders,
                    std::vector<std::string>& files, std::vector<std::string>* skipped) {
  const auto skip = [skipped](const std::string& line) {
    if (skipped) skipped->push_back(line);
  };
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) {
    skip(folder + ": cannot read the folder: " + std::strerror(errno));
    return;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) skip(folder + ": cannot read the whole folder: " + std::strerror(errno));
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    if (path.size() > kMaxPath) {
      skip(path + ": the path is longer than " + std::to_string(kMaxPath) + " characters");
      continue;
    }
    if (IsFolder(path, entry)) {
      folders.push_back(path);
      ListFolderTree(path, folders, files, skipped);
    } else {
      files.push_back(std::move(path));
    }
  }
}

namespace {

// The name the walk gives the list file, as if it stood there already: the
// walk's path of the folder that holds it and its own name. Empty when no
// folder of the walk holds it (a name such as ../list.txt).
std::string ListedName(const std::string& listPath, const std::string& folder,
                       const std::vector<std::string>& folders) {
  const size_t slash = listPath.find_last_of('/');
  const std::string name = listPath.substr(slash + 1);
  struct stat holder {};
  if (name.empty() || name == "." || name == ".." || stat(listPath.substr(0, slash).c_str(), &holder) != 0) return {};
  const auto holds = [&holder](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_dev == holder.st_dev && st.st_ino == holder.st_ino;
  };
  if (holds(folder)) return folder + "/" + name;
  for (const std::string& walked : folders)
    if (holds(walked)) return walked + "/" + name;
  return {};
}

// Where the walk would have put `entry`, a file or folder of a folder the
// walk went through: past every file it took before it entered that folder
// and every file it took from that folder's entries before this one.
size_t PlaceInWalk(const std::string& entry, const std::string& top, const std::vector<std::string>& files) {
  const size_t slash = entry.find_last_of('/');
  if (slash == std::string::npos) return 0;
  const std::string holder = entry.substr(0, slash);
  const std::string name = entry.substr(slash + 1);
  // A folder's files follow one another in the walk, from where the walk
  // met the folder among its own folder's entries.
  size_t place = holder.size() <= top.size() ? 0 : PlaceInWalk(holder, top, files);
  std::unique_ptr<DIR, DirCloser> dir(opendir(holder.c_str()));
  if (!dir) return place;
  while (const dirent* met = readdir(dir.get())) {
    const std::string metName = met->d_name;
    if (metName == name) return place;
    if (metName == "." || metName == "..") continue;
    const std::string path = holder + "/" + metName;
    const std::string inside = path + "/";
    while (place < files.size() && (files[place] == path || files[place].compare(0, inside.size(), inside) == 0))
      ++place;
  }
  return place;
}

}  // namespace

int RunFileLister(int argc, const char* const* argv) {
  if (argc >= 2 && argv[1] && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    PrintUsage(stdout);
    return 0;
  }
  if (argc >= 2 && argv[1] && argv[1][0] == '-' && argv[1][1] != '\0') {
    std::fprintf(stderr, "filelister: unknown option %s\n", argv[1]);
    PrintUsage(stderr);
    return kUsageError;
  }
  if (argc < 3 || !argv[1] || !argv[2]) {
    PrintUsage(stderr);
    return kUsageError;
  }
  const std::string listName = argv[1];
  const std::string folder = argv[2];
  if (!IsFolderPath(folder)) {
    std::fprintf(stderr, "filelister: %s is not a folder\n", folder.c_str());
    return kFailed;
  }
  const std::string listPath = folder + "/" + listName;
  if (listPath.size() > kMaxPath) {
    std::fprintf(stderr, "filelister: %s: the path is too long\n", listPath.c_str());
    return kFailed;
  }
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::vector<std::string> skipped;
  ListFolderTree(folder, folders, files, &skipped);
  // The list lists itself among the files. It is made only after the walk,
  // so a lister killed during the walk leaves no empty list under its name.
  const std::string listed = ListedName(listPath, folder, folders);
  bool made = false;
  if (!listed.empty() && std::find(files.begin(), files.end(), listed) == files.end()) {
    const int fd = open(listPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) {
      std::fprintf(stderr, "filelister: cannot create %s: %s\n", listPath.c_str(),
                   platform::ReplaceFailureText(listPath, errno).c_str());
      return kFailed;
    }
    made = fd >= 0;
    if (made) close(fd);
    files.insert(files.begin() + static_cast<std::ptrdiff_t>(PlaceInWalk(listed, folder, files)), listed);
  }

  // Whole or not at all: a full disk leaves the earlier list, never a cut one.
  std::string list = "[FILE]\r\n";
  for (const std::string& file : files) list += file + "\r\n";
  list += "[DIR]\r\n";
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) list += *it + "\r\n";
  if (!platform::ReplaceWholeFile(listPath, list)) {
    const int why = errno;
    if (made) unlink(listPath.c_str());
    std::fprintf(stderr, "filelister: writing %s failed: %s\n", listPath.c_str(),
                 platform::ReplaceFailureText(listPath, why).c_str());
    return kFailed;
  }
  // The list stays as written; what it lacks is named, and the status says
  // it is not the whole tree.
  for (const std::string& line : skipped) std::fprintf(stderr, "filelister: left out %s\n", line.c_str());
  return skipped.empty() ? 0 : kFailed;
}

}  // namespace filelister
