#include "filelister/file_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace filelister {
namespace {

std::FILE* g_listStream = nullptr;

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
                    std::vector<std::string>& files) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    if (path.size() > kMaxPath) continue;
    if (IsFolder(path, entry)) {
      folders.push_back(path);
      ListFolderTree(path, folders, files);
    } else {
      files.push_back(std::move(path));
    }
  }
}

bool OpenListFile(const std::string& path) {
  CloseListFile();
  g_listStream = std::fopen(path.c_str(), "wb");
  return g_listStream != nullptr;
}

void WriteListLine(const std::string& text) {
  if (!g_listStream) return;
  // Write errors are not reported: the list is all the program gives back.
  std::fwrite(text.data(), 1, text.size(), g_listStream);
  std::fputs("\r\n", g_listStream);
  std::fflush(g_listStream);
}

void CloseListFile() {
  if (g_listStream) std::fclose(g_listStream);
  g_listStream = nullptr;
}

int RunFileLister(int argc, const char* const* argv) {
  if (argc < 3 || !argv[1] || !argv[2]) return 0;
  const std::string listName = argv[1];
  const std::string folder = argv[2];
  const std::string listPath = folder + "/" + listName;
  if (listPath.size() > kMaxPath || !OpenListFile(listPath)) return 0;

  // The list file exists before the walk, so it lists itself.
  std::vector<std::string> folders;
  std::vector<std::string> files;
  ListFolderTree(folder, folders, files);

  WriteListLine("[FILE]");
  for (const std::string& file : files) WriteListLine(file);
  WriteListLine("[DIR]");
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) WriteListLine(*it);
  CloseListFile();
  return 0;
}

}  // namespace filelister
