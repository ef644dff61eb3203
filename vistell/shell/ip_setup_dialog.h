// The connection dialog (template 500): the panel's address and port typed, or
// picked from those answering a search. It connects to nothing itself.
#pragma once
#include "widgets/dialog.h"
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "vistell/shell/panel_finder.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The found panels as the dialog keeps them.
struct _NEIGHBOR_ {
  char localAddress[20];
  char panelAddress[20];
  char name[128];
  char model[128];
  uint16_t firstValue;
  uint16_t thirdValue;
  uint16_t port;
};

class CIPSetupDialog : public widgets::Dialog {
  Q_OBJECT
 public:
  static constexpr uint32_t kSearchTimeoutMs = 5000;
  static constexpr int kTimerPeriodMs = 1000;

  // The finder is not owned and must outlive the dialog.
  explicit CIPSetupDialog(PanelFinder* finder, QWidget* parent = nullptr);
  ~CIPSetupDialog() override;

  // 1: the panel is picked from the search list; 0: address and port typed.
  int m_SearchMode = 0;

  void SetAddress(const QString& address) { address_ = address; }
  QString GetAddress() const { return address_; }
  void SetPort(uint16_t port) { port_ = port; }
  uint16_t GetPort() const { return port_; }
  QString GetPanelName() const { return panelName_; }

  // Fills the controls from the values; showing the dialog calls it.
  void OnInitDialog();
  bool SearchRunning() const { return worker_.joinable(); }
  const std::vector<_NEIGHBOR_>& Panels() const { return panels_; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
  // Escape and the close box wait for the search (Cancel is disabled while
  // it runs); the window destroyed stops it and ends the dialog as Cancel
  // does.
  bool Waiting() const override { return SearchRunning(); }
  void StopWaiting() override;

 private:
  void OnSearchClicked();
  void StartSearch();
  void OnSearchDone(unsigned search, std::vector<PanelRecord> found);
  void OnTimer();
  void SetSearchControlsEnabled(bool enabled);
  void ApplyModeToControls(bool search);

  PanelFinder* finder_;
  QString address_;
  uint16_t port_ = 12348;
  QString panelName_;
  std::vector<_NEIGHBOR_> panels_;
  int dotCount_ = 1;
  bool initialised_ = false;

  QLineEdit* addressEdit_;
  QLineEdit* portEdit_;
  QCheckBox* searchCheck_;
  QLabel* status_;
  QPushButton* refresh_;
  QTreeWidget* list_;
  QComboBox* titles_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QTimer timer_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  // The search the answers belong to: a stopped one's come too late.
  unsigned search_ = 0;
};
