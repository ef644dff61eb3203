// The dialog classes a program's sources define, read from the sources
// themselves: a table test of a rule every dialog must keep lists them all,
// so that a dialog added later without the rule fails it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cctype>
#include <map>
#include <string>

namespace widgets::testing {

// "class NAME [final] : public BASE" in a source's text: NAME's base, by name.
inline void ReadBases(const std::string& text, std::map<std::string, std::string>& bases) {
  const auto word = [&text](size_t& at, bool qualified) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    const size_t start = at;
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_' ||
                                (qualified && text[at] == ':')))
      ++at;
    return text.substr(start, at - start);
  };
  for (size_t at = text.find("class "); at != std::string::npos; at = text.find("class ", at)) {
    at += 6;
    const std::string name = word(at, false);
    std::string next = word(at, false);
    if (next == "final") next = word(at, false);
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (name.empty() || !next.empty() || at >= text.size() || text[at] != ':') continue;
    ++at;
    if (word(at, false) != "public") continue;
    const std::string base = word(at, true);
    if (!base.empty()) bases[name] = base;
  }
}

// Each class derived, directly or through another, from a dialog of the
// toolkit's or the shared one, by name: its direct base.
inline std::map<std::string, std::string> DialogClassesIn(const std::string& folder) {
  std::map<std::string, std::string> bases;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    if ((ext != ".h" && ext != ".cpp") || name.find("_test.cpp") != std::string::npos) continue;
    std::ifstream in(entry.path());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ReadBases(text, bases);
  }
  std::map<std::string, std::string> dialogs;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [name, base] : bases) {
      const bool toolkit = base == "QDialog" || base == "QMessageBox" || base == "QProgressDialog" ||
                           base == "QInputDialog" || base == "QFileDialog" || base == "QWizard";
      if (!dialogs.count(name) && (toolkit || base == "widgets::Dialog" || dialogs.count(base))) {
        dialogs[name] = base;
        grew = true;
      }
    }
  }
  return dialogs;
}

// Whether a class is the shared dialog's, directly or through another.
inline bool KeepsTheSharedRule(const std::map<std::string, std::string>& dialogs, std::string name) {
  for (int depth = 0; depth < 8 && dialogs.count(name); ++depth) {
    name = dialogs.at(name);
    if (name == "widgets::Dialog") return true;
  }
  return false;
}

}  // namespace widgets::testing
