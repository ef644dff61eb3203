#include "tests/e2e/x_close.h"

// Xlib's macros (None, Bool...) stay in this file.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace e2e {
namespace {

// Whether the window manager says it takes _NET_CLOSE_WINDOW.
bool ManagerCloses(Display* display, Atom close) {
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == close;
  }
  if (data != nullptr) XFree(data);
  return found;
}

// A window gone meanwhile is no failure of the test program: Xlib's own
// handler would end it.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool AskToClose(const std::string& name, const std::string& window) {
  char* end = nullptr;
  const unsigned long id = std::strtoul(window.c_str(), &end, 10);
  if (window.empty() || *end != '\0') return false;
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return false;
  XSync(display, False);
  const auto before = XSetErrorHandler(IgnoreError);
  const Atom close = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.format = 32;
  if (ManagerCloses(display, close)) {
    event.xclient.message_type = close;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // asked by a pager, as a user's tool asks
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
  } else {
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, id, False, NoEventMask, &event);
  }
  XSync(display, False);
  XSetErrorHandler(before);
  XCloseDisplay(display);
  return true;
}

}  // namespace e2e
