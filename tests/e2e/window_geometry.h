// Vistell's window on a real X server as the end-to-end tests see it: its
// places in screen pixels as the program's test control tells them, and a
// program folder whose settings name the test's panel.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/folders.h"
#include "tests/e2e/vistell_process.h"

namespace e2e {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  int Right() const { return x + w; }
  int Bottom() const { return y + h; }
  bool Contains(const Rect& r) const { return r.x >= x && r.y >= y && r.Right() <= Right() && r.Bottom() <= Bottom(); }
  bool Contains(int px, int py) const { return px >= x && py >= y && px < Right() && py < Bottom(); }
  bool operator==(const Rect&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

// The answer to "geometry": the screen's available area, the frame with the
// window manager's border, the window's client area, the view, the part of
// the view shown, and whether the frame is in full-screen mode.
struct Geometry {
  Rect area, frame, window, view, shown;
  bool fullScreen = false;
  bool valid = false;
  bool operator==(const Geometry&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << "area " << g.area << " frame " << g.frame << " window " << g.window << " view " << g.view
             << " shown " << g.shown << " full " << g.fullScreen;
}

inline Geometry ParseGeometry(const std::string& reply) {
  Geometry g;
  std::istringstream in(reply);
  std::string word;
  in >> word;
  if (word != "geometry") return g;
  for (Rect* r : {&g.area, &g.frame, &g.window, &g.view, &g.shown}) {
    in >> word >> r->x >> r->y >> r->w >> r->h;
    if (!in) return g;
  }
  int full = 0;
  in >> word >> full;
  g.fullScreen = full == 1;
  g.valid = static_cast<bool>(in);
  return g;
}

// The answer to "where COMMAND": a tool bar button's place on the screen.
inline Rect ParseWhere(const std::string& reply) {
  Rect r;
  std::istringstream in(reply);
  std::string word;
  in >> word >> r.x >> r.y >> r.w >> r.h;
  return word == "where" && in ? r : Rect{};
}

// WORK/program: the build's program folder, linked, with a settings file
// that names the panel at 127.0.0.1:PORT, so that the connection dialog
// offers it, and holds the lines of `more` besides.
inline std::string ProgramFolderFor(const std::string& work, uint16_t port, const std::string& more = "") {
  return PrivateProgramFolder(work, "[Environment]\r\nSearchIP=0\r\nStaticIP=127.0.0.1\r\nNetPort=" +
                                        std::to_string(port) + "\r\nLanguage=English\r\nRefreshTimeSpan=100\r\n" +
                                        more);
}

// ASAN_OPTIONS for a program on a real display: the X libraries keep what
// they allocate to the end, so no leak check.
inline std::string AsanOptionsForX() {
  std::string asan = "ASAN_OPTIONS=detect_leaks=0";
  if (const char* given = std::getenv("ASAN_OPTIONS"); given != nullptr && *given != '\0')
    asan = std::string("ASAN_OPTIONS=") + given + ":detect_leaks=0";
  return asan;
}

}  // namespace e2e
