// The destination dialog (template 168): in Ethernet mode it asks which panel
// to update, either a static IPv4 address and port or one panel picked from
// an automatic search of the local network. The search runs on a worker
// thread; the dialog cannot be confirmed while it runs, and closing it
// stops the search.
#pragma once

#include "widgets/dialog.h"
#include <QFrame>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "reflasher/external_io.h"
#include "vistell/link/panel_search.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class CExternalEthIO;

// Windows' IP address control: four fields of 0 to 255 separated by dots. A
// field entered by a click has its number selected wherever the click lands,
// so that what is typed replaces it; a second click places the caret. A
// field that shows only "0" takes the first digit typed in its place.
class CIpAddressCtrl : public QFrame {
  Q_OBJECT
 public:
  explicit CIpAddressCtrl(QWidget* parent = nullptr);
  // Host byte order, first octet in the most significant byte.
  void SetAddress(uint32_t address);
  uint32_t GetAddress() const;
  // The first field (0 to 3) that is empty or out of range; -1 when none is.
  int BadField() const;
  void FocusField(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* fields_[4] = {};
  // Whether the user clicked or typed in the field since it took the focus.
  bool entered_[4] = {};
  // The field whose entering click is under way: its move and release are
  // the click's, not a selection.
  QLineEdit* entering_ = nullptr;
};

// One destination: IPv4 address in host byte order and TCP port.
struct PanelRecord {
  uint32_t address = 0;
  uint16_t port = 0;
};
using PanelRecordList = std::vector<PanelRecord>;

// What the user chose at the last Start, offered again at the next Update.
struct DestinationChoice {
  uint32_t address = 0;
  uint16_t port = kDefaultUpdatePort;
  bool automatic = false;
};

class CDestinationDlg : public widgets::Dialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 168;
  static constexpr int kAnimateMs = 1000;

  explicit CDestinationDlg(QWidget* parent = nullptr);
  ~CDestinationDlg() override;

  // How the search looks for panels (tests use ports of their own).
  SearchOptions searchOptions;
  uint32_t searchMs = 5000;

  // Fills the static address and port and sets the search choice; a search
  // choice starts a search as checking "Auto Seach" does.
  void SetChoice(const DestinationChoice& choice);
  DestinationChoice Choice() const;

  const PanelRecordList& Results() const { return results_; }
  bool Automatic() const { return automatic_; }
  bool Searching() const { return searching_.load(); }
  int DotCounter() const { return dots_; }

  void accept() override;

 protected:
  // Escape and the close box wait for the search (Close is disabled while
  // it runs); the window destroyed stops it and ends the dialog as Close.
  bool Waiting() const override { return searching_.load(); }
  void StopWaiting() override { StopSearch(); }

 private:
  void OnAutoSearch();
  bool StartSearch();
  // Stops a running search at once and waits for its thread.
  void StopSearch();
  void SearchThreadProc(std::unique_ptr<CExternalEthIO> io);
  void ShowAnswers(const std::vector<PanelSearchRecord>& answers);
  void SetSearchControlsEnabled(bool enabled);
  void OnTimer();

  CIpAddressCtrl* address_ = nullptr;
  QLineEdit* port_ = nullptr;
  QCheckBox* auto_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* close_ = nullptr;

  PanelRecordList results_;
  bool automatic_ = false;
  int dots_ = 1;
  std::atomic<bool> searching_{false};
  std::atomic<bool> stopSearch_{false};
  std::thread searchThread_;
  QTimer animation_;
};
