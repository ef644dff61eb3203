// The root view of a running project: it owns the project's screens, opens a
// project into them, follows the panel's poll with the screens, sub-screen
// windows and system windows it shows, routes input to them and paints every
// frame with the panel's chrome and overlays.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/read_result.h"
#include "platform/sync.h"
#include "vistell/core/hmi_multi_view.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/link_state.h"
#include "vistell/core/panel_read.h"
#include "vistell/core/project_file.h"

class CScreen;
class CDesktopWindow;

struct ShowScreenResult {
  enum Kind { kNoScreen = 0, kAlreadyShown = 1, kMainScreen = 2, kNewWindow = 3 };
  Kind kind = kNoScreen;
  // The desktop for a main screen, the new window for a sub-screen.
  CHmiView* view = nullptr;
};

// What the loader needs from the session's progress dialog: a cancel flag
// the dialog's button sets, and the progress it shows.
struct ProjectOpenProgress {
  std::atomic<bool> cancel{false};
  std::function<void(size_t offset, size_t total)> progress;
};

// The one reader of a connection file: its [Panel] keys into the session
// settings (a password the session cannot send whole is passed over, the
// one held stays). False, with the box "Open <path> fail", when the file
// cannot be read; nothing then changes.
bool ReadConnectionFile(const char* path);

class CDesktop : public CHmiMultiView {
 public:
  explicit CDesktop(const RECT& rect);
  ~CDesktop() override;

  // Reads the connection file and opens the project it names: 0, or the
  // negative result of LoadProject with the banks and tables freed again.
  int OpenProject(const char* vinPath);
  // 0 loaded; -1 unreadable; -2 model not supported (also a screen larger
  // than the program shows); -3 cancelled; -4 the project's firmware is
  // newer than the model supports.
  int LoadProject(const char* cinPath);
  // The session's progress dialog, or null to load without one.
  void SetOpenProgress(ProjectOpenProgress* progress) { openProgress_ = progress; }

  void HandleMessage(const ViewMessage* message) override;
  void Paint(GfxContext* context) override;
  void RenderFrame() override;
  // Whether the frame RenderFrame last rendered carries the reconnect box:
  // a picture made from it then needs no mark (the Drawing thread, under
  // the view lock, after RenderFrame).
  bool FrameCarriesBox();
  // Brings the last frame up to date where the current screen's dirty
  // elements changed it, and says where (`drawn`, right and bottom
  // outside). False, with nothing drawn, unless the last frame showed that
  // screen alone (no window, message, overlay or screen saver over it): the
  // whole frame must then be rendered.
  bool RenderChanged(std::vector<RECT>* drawn);
  // Whether an element of the current screen is dirty.
  bool HasDirtyElements();
  // Whether an element of a screen shown in a window is dirty: such frames
  // are rendered whole.
  bool HasDirtyWindowElements();
  void Refresh() override { Refresh(true); }
  // Refresh, telling whether the drivers may have learnt anything new since
  // the last refresh: elements that cannot tell their own changes are
  // marked dirty only then.
  void Refresh(bool dataMoved);
  // Whether the last frame showed the current screen alone and it still
  // stands alone: a change of its elements' data is then drawn by redrawing
  // the elements it dirtied, and nothing else needs a whole frame.
  bool FrameShowsScreenAlone();
  // Whether a screen shown, alone or in a window, draws from the alarm
  // tables.
  bool ShowsAlarms();
  // The oldest date of what the shown elements of the screens shown, alone
  // or in a window, and the system windows show from their own requests,
  // and of the alarm table when the frame shows it (AlarmTableDate);
  // unknown when none shows anything of the kind.
  PictureDate ContentDate();
  // The drivers learnt something while the last refresh ran: elements that
  // cannot tell their own changes may have taken it, and are drawn again.
  void DirtyUnknownChanges();
  void PenMove(uint32_t wparam, int x, int y) override;
  void PenDown(uint32_t wparam, int x, int y) override;
  void PenUp(uint32_t wparam, int x, int y) override;

  ShowScreenResult ShowScreen(uint16_t number);
  // Whether a screen shown anew (current, or in a window) waits for the
  // panel's element visibility of its visit, asked for at `now` less than
  // a request's time-out ago: a frame of it drawn before would show its
  // elements as the visit before left them, or all of them, not as the
  // panel shows them.
  bool AwaitsVisibility(uint32_t now);
  // Whether the refresh just run ended that wait: a frame is due.
  bool TakeVisibilityCame();
  void OpenSystemWindow();
  void PaintPanelMessage(GfxContext* context);
  void DrawLockedOverlay(GfxContext* context);
  void DrawBusyOverlay(GfxContext* context);
  // The reconnect box with its text and dots.
  void DrawReconnectOverlay(GfxContext* context, const OverlayChoice& choice);

  const std::vector<CScreen*>& GetScreens() const { return screens_; }
  CScreen* GetCurrentScreen();
  CDesktopWindow* GetOpenSystemWindow();
  // Adds and removes top-level windows (desktop services).
  void AddWindow(CHmiView* window) { AddChild(window); }
  void RemoveWindow(CHmiView* window) { RemoveChild(window); }
  // The child windows bottom first (tests and the demo).
  std::vector<CHmiView*> GetWindows() const { return {children_.begin(), children_.end()}; }

 private:
  void FollowScreenRecords() REQUIRES(lock_);
  void FollowSystemWindowFlags() REQUIRES(lock_);
  // Applies the panel's element-visibility records asked for at the refresh
  // before, and asks for the next ones; taken() is the screens they
  // reached. A reply of none is whole.
  platform::ReadResult FollowVisibility() REQUIRES(lock_);
  // The panel's message box: its texts are read while it is up, away from
  // the view lock, and the mirror follows each answer.
  void FollowSystemMessage() REQUIRES(lock_);
  platform::ReadResult ApplyVisibility(const uint8_t* buffer, size_t length) REQUIRES(lock_);
  // A screen was shown anew: it waits for the visibility asked for next.
  void AwaitVisibility() REQUIRES(lock_);
  void OrderChildren();
  void CloseSystemWindow() REQUIRES(lock_);
  void FreeProjectTables();

  // Whether the frame shows the current screen with nothing over it, the
  // link's answer for it being `link`.
  bool ScreenAlone(const OverlayChoice& link) const REQUIRES(lock_);

  // Guards what the poll, the input and the frames change of the desktop:
  // the members marked with it. Taken inside the view lock.
  platform::CriticalSection lock_;
  // Fixed once the project is loaded.
  std::vector<CScreen*> screens_;
  CScreen* currentScreen_ GUARDED_BY(lock_) = nullptr;
  // The screen the last frame showed alone, or null: what RenderChanged
  // may bring up to date.
  CScreen* aloneInFrame_ GUARDED_BY(lock_) = nullptr;
  bool boxInFrame_ GUARDED_BY(lock_) = false;
  // The visibility records asked for and not yet taken: the panel may take
  // long to answer, and the view lock is not held while it does. They date
  // nothing: the elements' own reads date what they show.
  QueuedRead<std::vector<uint8_t>> visibility_ GUARDED_BY(lock_);
  // The visits begun when the visibility on its way was asked for.
  uint64_t visibilityAskedAtVisit_ GUARDED_BY(lock_) = 0;
  // The texts of the panel's message box, which the mirror box shows: the
  // desktop's own read, so it dates the frame while the box is up.
  struct SystemMessageAnswer {
    SystemMessageRead read;
    bool fromPanel = false;
  };
  PanelRead<SystemMessageAnswer> systemMessage_ GUARDED_BY(lock_){Reads()};
  // Screens shown anew so far; the visit that waits for its visibility
  // (0: none) and since when.
  uint64_t visits_ GUARDED_BY(lock_) = 0;
  uint64_t awaitedVisit_ GUARDED_BY(lock_) = 0;
  uint32_t awaitedSince_ GUARDED_BY(lock_) = 0;
  bool visibilityCame_ GUARDED_BY(lock_) = false;
  CDesktopWindow* openSystemWindow_ GUARDED_BY(lock_) = nullptr;
  // g_SysWinOpen was set for window flags that opened no window.
  bool windowlessFlag_ GUARDED_BY(lock_) = false;
  // Elements made before the first screen: kept so none leaks, never shown.
  std::vector<CElement*> unplaced_;
  std::unique_ptr<CPrivateAVISBitmap> banks_[kPictureBankCount + 1];
  ProjectOpenProgress* openProgress_ = nullptr;
  std::string dataFolder_;
};

// The reconnect overlay's dots advance once a second; the step is kept for
// the whole run of the program.
void ResetReconnectDots();

// Where the reconnect box stands on the panel: 300 x 100 in the middle
// (right and bottom inclusive, so 301 x 101 pixels).
RECT ReconnectBoxRect();
// The reconnect box's look over `box`: the system's red, the text in font 2
// white and centred (lines split at '|'), a raised frame around.
void DrawReconnectBox(GfxContext* context, const RECT& box, const char* text);
