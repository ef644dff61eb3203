// Reflasher's main dialog (template 102): it lists the firmware types of the
// package beside the program, offers the transfer mode and the Update button,
// and runs an information session and then an update session per panel.
// Only one copy runs per user; the files USB updates need are written into a
// private temporary folder at start-up and removed when the dialog ends.
#pragma once

#include "widgets/dialog.h"
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "reflasher/firmware_package.h"
#include "reflasher/gui/carried_files.h"
#include "reflasher/gui/destination_dialog.h"
#include "reflasher/gui/driver_files.h"
#include "reflasher/gui/single_instance.h"
#include "reflasher/update_session.h"
#include "vistell/link/panel_search.h"

class QButtonGroup;
class QComboBox;
class QPushButton;
class QRadioButton;
class CFixedHeaderListCtrl;
class CHoverButton;
class CSessionWindow;

// What the program takes from its surroundings; tests put in their own.
struct UpdaterSettings {
  std::string programFolder;  // empty: the program's own folder
  std::string lockPath;       // empty: DefaultInstanceLockPath()
  PrivilegedRunner* runner = nullptr;  // null: pkexec started directly
  // The files written for USB updates; empty: the ones the program carries.
  std::vector<CarriedFile> carriedFiles;
  UsbPlatform* usb = nullptr;  // null: the system's USB devices and disks
  SessionTimings timings;
  SearchOptions searchOptions;
  uint32_t searchMs = 5000;
  // Called on each destination dialog before it runs (tests drive it).
  std::function<void(CDestinationDlg&)> onDestination;
};

class CAboutDlg : public widgets::Dialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 100;
  explicit CAboutDlg(QWidget* parent = nullptr);
};

class CUpdaterDlg : public widgets::Dialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 102;
  static constexpr uint32_t kAboutHoverColor = 0xF5EADD;

  explicit CUpdaterDlg(UpdaterSettings settings = {}, QWidget* parent = nullptr);
  ~CUpdaterDlg() override;

  // The start-up; false when the program is to end (the reason was shown).
  bool OnInitDialog();

  int GetMode() const { return mode_; }
  int GetComPort() const { return comPort_; }
  const CFirmwareTypeArray& GetFirmwareTypes() const { return types_; }
  const std::string& TempFolder() const { return tempFolder_; }
  bool Busy() const { return busy_; }

  // 0 stop, 1 go on, 2 go on with a password step.
  int QueryPanelInfo(CSessionWindow& window, CUpdateSessionDlg& session);

  void done(int result) override;
  // Ctrl-C and SIGTERM: ends the program without leaving its files behind.
  void RequestClose();
  // The display went away: a session under way ends as on a broken link,
  // without its box, and the program's files go. The text that box would
  // have shown; empty when no session ran. Touches no window; any thread,
  // while the user-interface thread does nothing more.
  std::string EndWithoutWindow();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  bool EndStartUp(std::initializer_list<std::string> messages);
  void FillFirmwareList();
  void OnUpdate();
  void OnReinstall();
  void OnAboutLink();
  // target: the Ethernet destination; null in USB and COM mode.
  void UpdatePanel(const PanelRecord* target);
  void ConfigureSession(CUpdateSessionDlg& session, const PanelRecord* target) const;
  int RunSession(CSessionWindow& window, CUpdateSessionDlg& session);
  void ReportEnd(const CSessionWindow& window, const CUpdateSessionDlg& session, bool update);
  void CleanUp();
  std::vector<CarriedFile> Carried() const;
  // Close or Escape while the information session (which shows no window
  // and so no Stop) runs: that session is given up.
  void GiveUpInformation();

  UpdaterSettings settings_;
  SingleInstance instance_;
  std::string programFolder_;
  std::string tempFolder_;
  int comPort_ = 1;
  int mode_ = kModeEthernet;
  int imageHeaderFlag_ = 0;
  bool busy_ = false;
  bool cleaned_ = false;
  bool closeRequested_ = false;
  CUpdateSessionDlg* currentSession_ = nullptr;
  bool informationRunning_ = false;
  bool informationGivenUp_ = false;
  DestinationChoice lastDestination_;
  CFirmwareTypeArray types_;

  CFixedHeaderListCtrl* list_ = nullptr;
  CHoverButton* about_ = nullptr;
  QComboBox* ports_ = nullptr;
  QRadioButton* usb_ = nullptr;
  QRadioButton* com_ = nullptr;
  QRadioButton* ethernet_ = nullptr;
  QPushButton* update_ = nullptr;
  QPushButton* reinstall_ = nullptr;
};
