// A test-only remote control, off unless the environment variable
// VISTELL_TEST_CONTROL names a folder. The GUI thread then looks for a file
// "cmd" in it every 100 ms, removes it, carries out its one line and writes
// the answer to "reply" (through "reply.tmp" and a rename, so a reader never
// sees half of it). Commands:
//   click X Y     a left press and release at window point (X, Y)
//   key CODE      a key press with the Qt key code
//   grab PATH     the view as it shows (bezel and panel) as a PNG file
//   grab-window PATH  the whole main window (menus, tool bars, view)
//   web PORT      turns the web view on at PORT, as its settings dialog does
//   frames [WORD]  "renders R elements E checked C wrong W": what the
//                 Drawing thread did; WORD "check" has each frame compared
//                 with a whole render from then on, any other stops it
//   command ID    runs menu command ID, as if chosen, after the reply
//   box [BUTTON]  "box TEXT" of an open message box, which it then ends
//                 with its default button or the one named (ok, cancel,
//                 yes, no, retry); "none" without one
//   menus         "menus ID:E ..." the commands of the shown menu bar and
//                 tool bars (E 1 when enabled)
//   trigger ID    chooses command ID there, if shown and enabled
//   enabled ID    "enabled E": whether command ID's menu item and tool-bar
//                 button are enabled (E 1), shown or not
//   dialog        "dialog NAME" of the window that takes input now, "none"
//   window        "window ID" of that dialog's (or box's) native window,
//                 for a test's keys to go to it; "none" without one
//   dismiss       closes that dialog as its Cancel would
//   press ID      clicks that dialog's button ID
//   spot ID       "where X Y W H": the screen rectangle of that dialog's
//                 shown control ID; "none" without one
//   rows ID       "rows N": the rows of that dialog's list ID
//   pick ID ROW   makes row ROW of that list the chosen one
//   focus ID      gives that dialog's control ID the focus as Tab does, so
//                 what is typed next replaces a field's text
//   field ID      "field TEXT" of that dialog's line field ID
//   type TEXT     key presses for TEXT into the focused widget
//   peek          "box TEXT" of an open message box, left open; "none"
//   status        "session S frames N title T"
//   geometry      "geometry area X Y W H frame X Y W H window X Y W H view
//                 X Y W H shown X Y W H full F" in screen pixels: the
//                 screen's available area, the main window with and without
//                 the window manager's frame, the whole view, the part of
//                 the view in sight, and 1 in full screen
//   where ID      "where X Y W H": the screen rectangle of the shown tool
//                 bar button of command ID; "none" when no bar shows one
//   timeouts MS   waits longer than MS end after MS when nothing came and
//                 count as waited in full; "timeouts 0" waits them out again
//   print PATH    the print command, its dialog left with a PDF file at
//                 PATH (one point per panel pixel, unshrunk, at the top
//                 left of the page); "ok" once printed
//   close         closes the main window (the program then exits)
// The end-to-end test and the demo's screenshot use it; nothing else does,
// and only builds configured with VISTELL_TEST_CONTROL have it.
#pragma once
#include <QObject>
#include <QString>
#include <QTimer>

class CChildView;
class CMainFrame;

class TestControl : public QObject {
 public:
  // Starts before the window exists, so that the start-up's message boxes
  // can be seen ("peek", "box"); the other commands answer "error not
  // ready" until SetWindow.
  explicit TestControl(const QString& folder);
  void SetWindow(CMainFrame* frame, CChildView* view);

 private:
  void Poll();
  QString Run(const QString& line);

  QString folder_;
  CMainFrame* frame_ = nullptr;
  CChildView* view_ = nullptr;
  QTimer timer_;
};
