/*
 * Lets the user type a panel's address and port or pick a panel from a network search, and keeps
 * the choice in members once OK accepts it. The search runs on a worker thread, which queues its
 * records to the GUI thread, where the list is filled and the worker joined. While it runs, the
 * list and buttons are disabled and a timer animates the status text. Each search has a number, so
 * that a result that comes after its search was given up is dropped.
 */
#include "vistell/shell/ip_setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>
#include <optional>

#include "platform/fixed_field.h"
#include "platform/ipv4_address.h"
#include "platform/ui_services.h"
#include "platform/win_types.h"
#include "vistell/core/message_box.h"
#include "vistell/shell/input_checks.h"
#include "vistell/shell/language.h"
#include "vistell/shell/qt_text.h"
#include "widgets/whole_field.h"

namespace {

constexpr int kTemplate = 500;
// Shown for a found panel whose record has port 0. As accept reads the port back from the list, it
// is also the port then used.
constexpr uint16_t kDefaultPanelPort = 12348;
const char* const kFallbackTitles[4] = {"Name", "Model", "IP", "Port"};

// A record field of the search answer, up to its first zero byte.
template <size_t N>
std::string_view RecordText(const char (&field)[N]) {
  return {field, strnlen(field, N)};
}

void Warn(StringId id) {
  platform::Ui().MessageBox(LoadStringById(id), LoadStringById(StringId::kWarningCaption), MB_OK | MB_ICONWARNING);
}

}  // namespace

CIPSetupDialog::CIPSetupDialog(PanelFinder* finder, QWidget* parent) : widgets::Dialog(parent), finder_(finder) {
  SetUpDialog(this, kTemplate, "新細明體", 10);

  auto* addressLabel = MakeNamedLabel(this, kTemplate, "label_address");
  addressEdit_ = new QLineEdit(this);
  SetControlId(addressEdit_, 1927);
  auto* colon = MakeNamedLabel(this, kTemplate, "label_colon");
  portEdit_ = new QLineEdit(this);
  SetControlId(portEdit_, 1012);
  // The field limits only the digits; the range 1 to 65535 is checked by ParsePort in accept.
  widgets::TakeDigitsWhole(portEdit_, 5);
  portEdit_->setFixedWidth(70);
  searchCheck_ = new QCheckBox(DialogText(kTemplate, "1569"), this);
  SetControlId(searchCheck_, 1569);
  status_ = new QLabel(this);
  SetControlId(status_, 1946);
  status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  refresh_ = new QPushButton(DialogText(kTemplate, "1922"), this);
  SetControlId(refresh_, 1922);
  list_ = new QTreeWidget(this);
  SetControlId(list_, 1920);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->header()->setSectionsClickable(false);
  list_->setSortingEnabled(false);
  list_->setStyleSheet(
      "QTreeWidget { color: #400040; background: #E8E6DC; }"
      "QTreeWidget::item { border-right: 1px solid #B0B0B0; border-bottom: 1px solid #B0B0B0; }");
  list_->setEnabled(false);
  titles_ = new QComboBox(this);
  SetControlId(titles_, 1933);
  // The texts are numbered from 0 without gaps, and the first one missing ends the list. The combo
  // box stays hidden: it only holds the column titles for OnInitDialog.
  for (int i = 0;; ++i) {
    std::string text;
    if (!FindUiText('D', "500.1933." + std::to_string(i), text)) break;
    titles_->addItem(QString::fromStdString(text));
  }
  titles_->hide();
  titles_->setEnabled(false);
  OkCancel buttons = MakeOkCancel(this, kTemplate);
  ok_ = buttons.ok;
  cancel_ = buttons.cancel;
  SetCancelButton(cancel_);

  auto* top = new QHBoxLayout;
  top->addWidget(addressLabel);
  top->addWidget(addressEdit_, 1);
  top->addWidget(colon);
  top->addWidget(portEdit_);
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(searchCheck_);
  searchRow->addWidget(status_, 1);
  searchRow->addWidget(refresh_);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch();
  buttonRow->addWidget(ok_);
  buttonRow->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(searchRow);
  layout->addWidget(list_, 1);
  layout->addLayout(buttonRow);
  resize(460, 290);

  // The clicked signal comes from the user only, so the setChecked in OnInitDialog does not start
  // a search of its own.
  connect(searchCheck_, &QCheckBox::clicked, this, &CIPSetupDialog::OnSearchClicked);
  connect(refresh_, &QPushButton::clicked, this, &CIPSetupDialog::OnSearchClicked);
  connect(&timer_, &QTimer::timeout, this, &CIPSetupDialog::OnTimer);
}

// The worker uses stop_ and finder_ through this object, so it must have ended before the members
// go; destroying a joinable std::thread would also terminate the program. The finder has to live
// until this join returns.
CIPSetupDialog::~CIPSetupDialog() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

void CIPSetupDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Filled at the first show, not in the constructor, so that it takes the address, port and mode
  // held by then; later shows keep what the controls hold.
  if (!initialised_) OnInitDialog();
}

void CIPSetupDialog::OnInitDialog() {
  initialised_ = true;
  addressEdit_->setText(address_);
  list_->setColumnCount(4);
  QStringList headers;
  for (int i = 0; i < 4; ++i) {
    QString title = i < titles_->count() ? titles_->itemText(i).left(63) : QString(kFallbackTitles[i]);
    headers << title;
  }
  list_->setHeaderLabels(headers);
  for (int i = 0; i < 4; ++i) list_->setColumnWidth(i, 100);
  ApplyModeToControls(m_SearchMode == 1);
  searchCheck_->setChecked(m_SearchMode == 1);
  portEdit_->setText(QString::number(port_));
  // Comes last, because StartSearch disables controls that ApplyModeToControls has just enabled.
  if (m_SearchMode == 1) StartSearch();
}

void CIPSetupDialog::ApplyModeToControls(bool search) {
  addressEdit_->setEnabled(!search);
  portEdit_->setEnabled(!search);
  list_->setEnabled(search);
  refresh_->setEnabled(search);
}

void CIPSetupDialog::OnSearchClicked() {
  bool search = searchCheck_->isChecked();
  ApplyModeToControls(search);
  if (search)
    StartSearch();
  else
    list_->clear();
}

void CIPSetupDialog::SetSearchControlsEnabled(bool enabled) {
  list_->setEnabled(enabled);
  refresh_->setEnabled(enabled);
  searchCheck_->setEnabled(enabled);
  ok_->setEnabled(enabled);
  cancel_->setEnabled(enabled);
}

void CIPSetupDialog::StartSearch() {
  // The thread stays joinable until OnSearchDone or StopWaiting joins it, so a second search
  // cannot start before the first has been dealt with.
  if (worker_.joinable() || finder_ == nullptr) return;
  SetSearchControlsEnabled(false);
  setCursor(Qt::WaitCursor);
  status_->setText("HMI Finding");
  dotCount_ = 1;
  timer_.start(kTimerPeriodMs);
  panels_.clear();
  // StopWaiting leaves the flag set, which would tell the next search to stop at once.
  stop_ = false;
  const unsigned search = ++search_;
  worker_ = std::thread([this, search] {
    std::vector<PanelRecord> found = finder_->Search(kSearchTimeoutMs, stop_);
    // Only the GUI thread touches the controls: hand the rows over.
    QMetaObject::invokeMethod(
        this, [this, search, found = std::move(found)]() mutable { OnSearchDone(search, std::move(found)); },
        Qt::QueuedConnection);
  });
}

// Blocks until the worker's Search returns. The worker may already have queued its result, so the
// number moves on: if search 1 was running, search_ becomes 2, the empty result given here passes
// as 2, and the queued one, still 1, is ignored.
void CIPSetupDialog::StopWaiting() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  OnSearchDone(++search_, {});
}

void CIPSetupDialog::OnSearchDone(unsigned search, std::vector<PanelRecord> found) {
  if (search != search_) return;
  // Queueing this call was the worker's last act, so the join hardly waits; it also makes the
  // thread free for the next search.
  if (worker_.joinable()) worker_.join();
  timer_.stop();
  for (const PanelRecord& r : found) {
    _NEIGHBOR_ n{};
    // RecordText ends at the first zero byte or at the field's end, so a field filled to its last
    // byte is read without running past it.
    platform::CopyToField(n.localAddress, RecordText(r.localAddress), platform::kCutToFit);
    platform::CopyToField(n.panelAddress, RecordText(r.panelAddress), platform::kCutToFit);
    platform::CopyToField(n.name, RecordText(r.name), platform::kCutToFit);
    platform::CopyToField(n.model, RecordText(r.model), platform::kCutToFit);
    n.firstValue = r.servicePortA;
    n.thirdValue = r.servicePortB;
    n.port = r.remotePort;
    panels_.push_back(n);
  }
  list_->clear();
  for (const _NEIGHBOR_& n : panels_) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, AnsiToQString(PanelText(n.name)));
    item->setText(1, AnsiToQString(PanelText(n.model)));
    item->setText(2, AnsiToQString(PanelText(n.panelAddress)));
    item->setText(3, QString::number(n.port == 0 ? kDefaultPanelPort : n.port));
  }
  unsetCursor();
  status_->clear();
  // The address and port fields are not touched here; they stay as ApplyModeToControls left them.
  SetSearchControlsEnabled(true);
  dotCount_ = 1;
}

void CIPSetupDialog::OnTimer() {
  // Starts with one dot, grows to nine, then shows none for one tick and begins again.
  status_->setText("HMI Finding" + QString(dotCount_, '.'));
  dotCount_ = (dotCount_ + 1) % 10;
}

// Members change only after the input of the chosen mode has passed its checks; until then each
// return leaves the dialog open with the earlier choice.
void CIPSetupDialog::accept() {
  // Accept can be called without a click on the button, so the disabled state that a running
  // search sets is checked here as well.
  if (!ok_->isEnabled()) return;
  if (searchCheck_->isChecked()) {
    QTreeWidgetItem* item = list_->currentItem();
    if (item == nullptr) {
      Warn(StringId::kSelectOneAddress);
      return;
    }
    // Taken from the row as shown, not from panels_, so the user gets exactly the address and port
    // on screen.
    address_ = item->text(2).left(63);
    port_ = static_cast<uint16_t>(item->text(3).toUInt());
    panelName_ = item->text(0);
    m_SearchMode = 1;
  } else {
    // Read once: the address given back, kept in the settings and shown in
    // the title is the one the connection goes to.
    const std::optional<uint32_t> address = platform::ReadDottedAddress(addressEdit_->text().trimmed().toStdString());
    uint16_t port = 0;
    if (!address) {
      Warn(StringId::kEnterAddress);
      addressEdit_->setFocus();
      return;
    }
    if (!ParsePort(portEdit_->text().toStdString(), port)) {
      Warn(StringId::kEnterPort);
      portEdit_->setFocus();
      return;
    }
    // Written anew from the parsed number, so the stored text has one form whatever blanks were
    // typed around it.
    address_ = QString::fromStdString(platform::DottedAddressText(*address));
    port_ = port;
    // A typed address has no panel name, and one left from an earlier pick would name the wrong
    // panel.
    panelName_.clear();
    m_SearchMode = 0;
  }
  QDialog::accept();
}

