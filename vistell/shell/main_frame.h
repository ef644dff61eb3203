// The main window: the menu bar of menu 128, the toolbars 128 and 319, and
// the main view in the whole client area. Every command goes to the view
// first; the frame itself only shuts the computer down (32790) and keeps the
// states of "close connection" and "full screen" up to date.
#pragma once
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>

class QMenu;
class QScrollArea;
class QToolBar;
class PowerControl;

// What the main view offers the frame.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // True when the view handled the command.
  virtual bool OnCommand(int id) = 0;
  // True when the view decides the command's state, given in enabled.
  virtual bool OnUpdateCommand(int id, bool& enabled) = 0;
};

namespace command {
constexpr int kNewConnection = 32771;
constexpr int kCloseConnection = 32772;
constexpr int kExit = 32773;
constexpr int kOpenConnection = 32774;
constexpr int kEnglish = 32776;
constexpr int kTradChinese = 32777;
constexpr int kSimpChinese = 32778;
constexpr int kZoomIn = 32779;
constexpr int kZoomOut = 32780;
constexpr int kZoomReset = 32781;
constexpr int kFullScreen = 32783;
constexpr int kLockScreen = 32784;
constexpr int kUnlockScreen = 32785;
constexpr int kMakeFile = 32786;
constexpr int kShutDown = 32790;
constexpr int kPrint = 32793;
constexpr int kWebSettings = 32795;
constexpr int kSettings = 32797;
constexpr int kStartRecording = 32798;
constexpr int kStopRecording = 32799;
constexpr int kAbout = 57670;
}  // namespace command

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kViewId = 59648;
  static constexpr int kMenuBarId = 59398;

  explicit CMainFrame(QWidget* parent = nullptr);
  ~CMainFrame() override;

  // Builds the menu bar and toolbars in the current language. The menu bar
  // never shows 32774; 32772 starts grayed.
  bool LoadFrame();
  // The main view (owned by the frame from then on) and its commands. The
  // view fills the client area; a view larger than that scrolls.
  void SetView(QWidget* view, CommandTarget* target);
  QWidget* View() const { return view_; }
  void SetSessionOpenQuery(std::function<bool()> query) { sessionOpen_ = std::move(query); }
  void SetPowerControl(PowerControl* power) { power_ = power; }

  // Routes a command: the view first, then the frame's own handlers.
  void OnCommand(int id);
  // Brings every command's enabled state up to date.
  void UpdateCommandStates();
  // The menu bar's or a toolbar's action of a command (null when none).
  QAction* Action(int id) const;
  QToolBar* MainToolBar() const { return mainToolBar_; }
  QToolBar* RecordToolBar() const { return recordToolBar_; }

  void ShowBars(bool show);
  void EnterFullScreen();
  void LeaveFullScreen();
  bool IsFullScreenMode() const { return fullScreen_; }
  // The small bar that floats over the view in full screen: its one button
  // leaves full screen through the zoom-reset command.
  QToolBar* FullScreenBar() const { return fullScreenBar_; }

  // Sizes the frame around a view of `client` pixels, leaving full screen
  // first. The frame never outgrows the available area of its screen: the
  // view scrolls beyond it. With keepPosition the frame's top-left stays
  // where it is (so the bars stay under the pointer); else it is centred.
  void FitViewTo(QSize client, bool keepPosition);

  // Menu 315, the view's context menu, with its commands routed here.
  QMenu* CreateContextMenu(QWidget* parent);

  // Asks kShutDownQuestion and shuts down on "yes"; false when it did not.
  bool OnShutDown();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  QAction* AddCommand(QMenu* menu, int id, const QString& text);
  QAction* MakeAction(int id, const QString& text, QObject* parent);
  void BuildMenuBar();
  void BuildToolBars();
  void BuildFullScreenBar();
  // The window manager's frame around the client area (none when unknown).
  QMargins Decoration() const;
  // Puts the frame's outer top-left at `topLeft` (moved only as far as the
  // available area needs) with a client area of `inner`, cut to what the
  // area leaves from there; the scroll bars a cut brings are allowed for.
  void PlaceFrame(QPoint topLeft, QSize inner, bool centre);

  QWidget* view_ = nullptr;
  QScrollArea* scrollArea_ = nullptr;
  CommandTarget* target_ = nullptr;
  std::function<bool()> sessionOpen_;
  PowerControl* power_ = nullptr;
  QToolBar* mainToolBar_ = nullptr;
  QToolBar* recordToolBar_ = nullptr;
  QToolBar* fullScreenBar_ = nullptr;
  // Context menus come and go; their actions drop out of the map when gone.
  std::multimap<int, QPointer<QAction>> actions_;
  bool fullScreen_ = false;
  bool barsShownBeforeFullScreen_ = true;
  // The size the view was last fitted to (empty: it follows the frame).
  QSize viewSize_;
  // Where the frame stood before full screen, and its window manager frame.
  QRect normalFrame_;
  QSize normalClient_;
  QMargins normalDecoration_;
  // A placement made before the window manager framed the window (a frame
  // shown just now): made again once the frame is known, so that the title
  // bar too lands on the screen.
  struct Placement {
    QPoint topLeft;
    QSize inner;
    bool centre = false;
  };
  std::optional<Placement> unframedPlacement_;
  // Looks for the frame a while: not every window system says it came.
  QTimer framedCheck_;
  int framedChecks_ = 0;
  void PlaceAgainWhenFramed();
  QTimer updateTimer_;
};

// Hides every bar but the full-screen bar, so only the view remains.
void HidePanesForFullScreen(CMainFrame* frame);
