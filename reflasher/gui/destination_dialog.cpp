/*
 * Asks for the panel to update and turns typed fields or a row found by a network search into an
 * address and port. StartSearch hands the search to a worker thread, which queues its answers back
 * to ShowAnswers on the user-interface thread, where the list is filled and the controls come
 * back. The searching_ flag spans that whole path: while it is set, accept and a second search do
 * nothing, and answers that arrive after it is cleared are dropped. Stopping means setting
 * stopSearch_ and then joining the thread, since the thread uses members of the dialog.
 */
#include "reflasher/gui/destination_dialog.h"

#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "platform/ipv4_address.h"
#include "platform/ui_services.h"
#include "platform/win_types.h"
#include "reflasher/external_io.h"
#include "reflasher/gui/dialog_look.h"
#include "widgets/whole_field.h"

namespace {

constexpr char kFinding[] = "HMI Finding";
constexpr char kCaption[] = "Drafton";
constexpr int kColumnWidth = 100;
constexpr uint32_t kLargestField = 255;
constexpr uint32_t kLargestPort = 65535;

std::string RangeText(uint32_t largest) {
  return "Please specify a value between 0 and " + std::to_string(largest) + ".";
}

// The field's number, or nothing when it is empty or out of range.
std::optional<uint32_t> FieldValue(const QLineEdit* field, uint32_t largest) {
  // toUInt clears ok for empty text, so an empty field gives nothing while "0" gives the number 0.
  bool ok = false;
  const uint value = field->text().toUInt(&ok, 10);
  if (!ok || value > largest) return std::nullopt;
  return value;
}

}  // namespace

CIpAddressCtrl::CIpAddressCtrl(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  setAutoFillBackground(true);
  QPalette look = palette();
  // The frame takes the background colour of an edit field, so the four frameless fields and the
  // dots between them look like one control.
  look.setColor(QPalette::Window, look.color(QPalette::Base));
  setPalette(look);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(0);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) row->addWidget(new QLabel(QStringLiteral("."), this));
    fields_[i] = new QLineEdit(this);
    fields_[i]->setFrame(false);
    fields_[i]->setAlignment(Qt::AlignCenter);
    // Digits of a number up to 255, taken whole or refused whole with the
    // bell: "-1" with the minus dropped unheard would read as 1, and 300
    // shown or sent as 255 is another address.
    widgets::TakeNumberWhole(fields_[i], kLargestField);
    fields_[i]->setObjectName(QStringLiteral("field%1").arg(i));
    fields_[i]->installEventFilter(this);
    row->addWidget(fields_[i], 1);
    // A digit typed behind the "0" a field shows replaces it; three digits
    // complete a field, as typing an address expects.
    connect(fields_[i], &QLineEdit::textEdited, this, [this, i](const QString& typed) {
      // Leading zeros go, but the last character stays: "05" becomes "5" and "0" remains "0".
      QString text = typed;
      while (text.size() > 1 && text.startsWith(QLatin1Char('0'))) text.remove(0, 1);
      // setText does not emit textEdited, so this does not call the handler again.
      if (text != typed) fields_[i]->setText(text);
      // Looks at the field again because zeros may have gone: "192" moves on, while "012" has
      // become "12" and waits for another digit. The last field has no next one.
      if (fields_[i]->text().size() == 3 && i < 3) FocusField(i + 1);
    });
  }
}

// With the number selected, the next digit typed replaces it. The selection also tells the event
// filter that the field was only just entered, so that it ignores a dot.
void CIpAddressCtrl::FocusField(int index) {
  fields_[index]->setFocus();
  fields_[index]->selectAll();
}

// A dot goes on to the next field; a backspace in an empty field goes back.
// The first click into a field selects its number instead of placing the
// caret: behind the "0" a field shows, the digits typed would follow it and
// spill into the next field.
bool CIpAddressCtrl::eventFilter(QObject* watched, QEvent* event) {
  // A break inside the switch leaves only the switch; no other field matches after that, and the
  // event goes on to the base class.
  for (int i = 0; i < 4; ++i) {
    if (watched != fields_[i]) continue;
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons, and clicks in a field already entered, go through to the line edit, which
        // then places the caret as usual.
        if (mouse->button() != Qt::LeftButton || entered_[i]) break;
        fields_[i]->setFocus(Qt::MouseFocusReason);
        fields_[i]->selectAll();
        entered_[i] = true;
        entering_ = fields_[i];
        // The press is kept from the line edit, which would otherwise drop the selection and place
        // the caret.
        return true;
      }
      case QEvent::MouseMove:
        // A slight drag during the entering click would otherwise change the selection just made.
        if (entering_ == fields_[i]) return true;
        break;
      case QEvent::MouseButtonRelease:
        if (entering_ != fields_[i]) break;
        entering_ = nullptr;
        return true;
      case QEvent::FocusOut: {
        // A message box or a menu on top does not make the user leave the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) entered_[i] = false;
        // Once the focus is gone the click counts as over, whatever the reason, so later moves are
        // not swallowed.
        if (entering_ == fields_[i]) entering_ = nullptr;
        break;
      }
      case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Typing counts as entering, so a click afterwards places the caret instead of selecting
        // what was just typed.
        entered_[i] = true;
        // The "0" stands for a field not yet typed in: the first digit takes
        // its place wherever the caret is, never pushing it along ("1" and "2"
        // giving "120").
        const QString typed = key->text();
        if (typed.size() == 1 && typed[0] >= QLatin1Char('0') && typed[0] <= QLatin1Char('9') &&
            fields_[i]->text() == QLatin1String("0")) {
          // This bypasses the textEdited handler, which would have nothing to do: one digit has no
          // leading zero and does not complete a field.
          fields_[i]->setText(typed);
          return true;
        }
        if (key->text() == QLatin1String(".")) {
          // A field just entered (its text selected) takes the dot as typed
          // out of habit after three digits.
          if (i < 3 && !fields_[i]->text().isEmpty() && !fields_[i]->hasSelectedText()) FocusField(i + 1);
          // The dot is swallowed even when the focus stays, as in the last field or an empty one,
          // so it never reaches the number.
          return true;
        }
        if (key->key() == Qt::Key_Backspace && fields_[i]->text().isEmpty() && i > 0) {
          FocusField(i - 1);
          return true;
        }
        break;
      }
      default:
        break;
    }
  }
  return QFrame::eventFilter(watched, event);
}

void CIpAddressCtrl::SetAddress(uint32_t address) {
  // The first field is the top byte: 0xC0A80001 is shown as 192, 168, 0 and 1.
  for (int i = 0; i < 4; ++i) fields_[i]->setText(QString::number((address >> (24 - 8 * i)) & 0xFF));
}

uint32_t CIpAddressCtrl::GetAddress() const {
  uint32_t address = 0;
  // An empty or out-of-range field counts as 0 here, so a caller that must tell it from a real 0
  // asks BadField first.
  for (int i = 0; i < 4; ++i) address = address << 8 | FieldValue(fields_[i], kLargestField).value_or(0);
  return address;
}

int CIpAddressCtrl::BadField() const {
  for (int i = 0; i < 4; ++i)
    if (!FieldValue(fields_[i], kLargestField)) return i;
  return -1;
}

CDestinationDlg::CDestinationDlg(QWidget* parent) : widgets::Dialog(parent) {
  SetControlId(this, kTemplateId);
  setWindowTitle(QStringLiteral("Destination"));
  setFont(TemplateFont9());
  // The units are taken from the dialog's font, so the font has to be set before this line; the
  // size and all positions below depend on it.
  const DialogUnits du(font());
  setFixedSize(du.X(288), du.Y(178));

  auto* staticLabel = new QLabel(QStringLiteral("Static IP"), this);
  du.Place(staticLabel, 9, 10, 36, 9);
  address_ = new CIpAddressCtrl(this);
  SetControlId(address_, 1014);
  du.Place(address_, 46, 8, 86, 14);
  auto* colon = new QLabel(QStringLiteral(":"), this);
  SetControlId(colon, 1020);
  du.Place(colon, 135, 10, 6, 9);
  port_ = new QLineEdit(this);
  SetControlId(port_, 1021);
  // Ports are 16 bits: a larger number is refused, never wrapped to another
  // port or held to the largest.
  widgets::TakeNumberWhole(port_, kLargestPort);
  du.Place(port_, 142, 8, 40, 14);

  auto_ = new QCheckBox(QStringLiteral("Auto Seach"), this);
  SetControlId(auto_, 1016);
  du.Place(auto_, 9, 29, 62, 10);
  status_ = new QLabel(this);
  SetControlId(status_, 1019);
  du.Place(status_, 74, 30, 120, 9);
  refresh_ = new QPushButton(QStringLiteral("Refresh"), this);
  SetControlId(refresh_, 1017);
  du.Place(refresh_, 228, 26, 50, 14);

  list_ = new QTreeWidget(this);
  SetControlId(list_, 1015);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSortingEnabled(false);
  list_->header()->setSectionsClickable(false);
  list_->setEnabled(false);
  du.Place(list_, 9, 45, 270, 104);
  auto* titles = new QComboBox(this);
  SetControlId(titles, 1018);
  titles->setEditable(true);
  titles->setEnabled(false);
  titles->hide();

  start_ = new QPushButton(QStringLiteral("Start"), this);
  SetControlId(start_, 1);
  start_->setDefault(true);
  du.Place(start_, 174, 157, 50, 14);
  close_ = new QPushButton(QStringLiteral("Close"), this);
  SetControlId(close_, 2);
  du.Place(close_, 229, 157, 50, 14);
  SetCancelButton(close_);

  address_->SetAddress(0);
  // The column order is shared: ShowAnswers fills rows in this order, and accept reads the address
  // from column 2 and the port from column 3.
  const QString defaults[] = {QStringLiteral("Name"), QStringLiteral("Model"), QStringLiteral("Target IP"),
                              QStringLiteral("Port")};
  QStringList headers;
  for (int i = 0; i < 4; ++i) headers << (i < titles->count() ? titles->itemText(i) : defaults[i]);
  list_->setHeaderLabels(headers);
  for (int i = 0; i < 4; ++i) {
    list_->setColumnWidth(i, kColumnWidth);
    list_->headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
  }
  refresh_->setEnabled(false);
  auto_->setChecked(false);
  port_->setText(QString::number(kDefaultUpdatePort));

  // clicked comes only from the user, not from setChecked, which is why SetChoice calls
  // OnAutoSearch itself.
  connect(auto_, &QCheckBox::clicked, this, &CDestinationDlg::OnAutoSearch);
  // Refresh can use the same handler: the box is still checked, so the handler starts another
  // search.
  connect(refresh_, &QPushButton::clicked, this, &CDestinationDlg::OnAutoSearch);
  connect(start_, &QPushButton::clicked, this, &CDestinationDlg::accept);
  connect(close_, &QPushButton::clicked, this, &CDestinationDlg::reject);
  animation_.setInterval(kAnimateMs);
  connect(&animation_, &QTimer::timeout, this, &CDestinationDlg::OnTimer);
}

CDestinationDlg::~CDestinationDlg() {
  // The flag goes first so that the join is short, and the join comes before the members the
  // thread uses are destroyed. If searching_ is still set, ShowAnswers never ran and the wait
  // cursor has to be taken off here.
  stopSearch_.store(true);
  if (searchThread_.joinable()) searchThread_.join();
  if (searching_.load()) QApplication::restoreOverrideCursor();
}

void CDestinationDlg::SetChoice(const DestinationChoice& choice) {
  address_->SetAddress(choice.address);
  port_->setText(QString::number(choice.port));
  // When the box already shows the choice nothing more happens; in particular, a repeated
  // automatic choice does not start a second search.
  if (choice.automatic == auto_->isChecked()) return;
  auto_->setChecked(choice.automatic);
  OnAutoSearch();
}

DestinationChoice CDestinationDlg::Choice() const {
  // Fields that cannot be read give 0 without a message; only accept complains about them.
  return {address_->GetAddress(), static_cast<uint16_t>(FieldValue(port_, kLargestPort).value_or(0)),
          auto_->isChecked()};
}

// Puts the controls into the state for the chosen mode first. A search that starts then disables
// more of them, and one that fails to start leaves them as set here.
void CDestinationDlg::OnAutoSearch() {
  const bool automatic = auto_->isChecked();
  address_->setEnabled(!automatic);
  port_->setEnabled(!automatic);
  list_->setEnabled(automatic);
  refresh_->setEnabled(automatic);
  if (automatic) {
    StartSearch();
  } else {
    list_->clear();
  }
}

void CDestinationDlg::SetSearchControlsEnabled(bool enabled) {
  // The address and port are left out because a search runs only in automatic mode, where
  // OnAutoSearch has already disabled them.
  for (QWidget* control : {static_cast<QWidget*>(list_), static_cast<QWidget*>(refresh_),
                           static_cast<QWidget*>(auto_), static_cast<QWidget*>(start_),
                           static_cast<QWidget*>(close_)}) {
    control->setEnabled(enabled);
  }
}

bool CDestinationDlg::StartSearch() {
  if (searching_.load()) return false;
  // Assigning to a std::thread that is still joinable ends the program, so an earlier thread is
  // joined first.
  if (searchThread_.joinable()) searchThread_.join();
  // Cleared before the new thread exists, or a stop meant for the previous search would end this
  // one at once.
  stopSearch_.store(false);
  searching_.store(true);
  try {
    searchThread_ = std::thread(&CDestinationDlg::SearchThreadProc, this, std::make_unique<CExternalEthIO>());
  } catch (const std::system_error&) {
    searching_.store(false);  // no search: the controls stay as they are
    return false;
  }
  // The thread's first act is the search; its answers come back queued.
  SetSearchControlsEnabled(false);
  // Override cursors stack, so this one needs exactly one restore: in ShowAnswers, or in the
  // destructor if that never ran.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  status_->setText(QString::fromLatin1(kFinding));
  dots_ = 1;
  animation_.start();
  return true;
}

// Only the search runs here; the controls change on the user-interface thread.
void CDestinationDlg::SearchThreadProc(std::unique_ptr<CExternalEthIO> io) {
  // Works on a copy, so the pointer to the stop flag does not end up in the public options.
  SearchOptions options = searchOptions;
  options.stop = &stopSearch_;
  io->RunPanelSearch(options, searchMs);
  std::vector<PanelSearchRecord> answers;
  // The records are copied because the object that holds them is destroyed on the next line.
  for (size_t i = 0; i < io->SearchResultCount(); ++i) answers.push_back(*io->GetSearchResult(i));
  io.reset();
  // Must be queued, not blocking: the user-interface thread may be waiting in join for this
  // thread, and each would then wait for the other. The answers travel as a copy inside the call.
  QMetaObject::invokeMethod(this, [this, answers] { ShowAnswers(answers); }, Qt::QueuedConnection);
}

void CDestinationDlg::ShowAnswers(const std::vector<PanelSearchRecord>& answers) {
  if (!searching_.load()) return;  // stopped: its answers came too late
  animation_.stop();
  list_->clear();
  for (const PanelSearchRecord& answer : answers) {
    // A panel that reports port 0 is listed with the default update port.
    const uint16_t port = answer.servicePortA != 0 ? answer.servicePortA : kDefaultUpdatePort;
    // strnlen stops at the end of each array, so a text that fills its array without a terminator
    // is not read past it.
    auto* row = new QTreeWidgetItem(QStringList{
        QString::fromLatin1(answer.name, static_cast<int>(strnlen(answer.name, sizeof answer.name))),
        QString::fromLatin1(answer.model, static_cast<int>(strnlen(answer.model, sizeof answer.model))),
        QString::fromLatin1(answer.panelAddress,
                            static_cast<int>(strnlen(answer.panelAddress, sizeof answer.panelAddress))),
        QString::number(port)});
    list_->addTopLevelItem(row);
  }
  QApplication::restoreOverrideCursor();
  status_->clear();
  searching_.store(false);
  SetSearchControlsEnabled(true);
  dots_ = 1;
  // Queuing this call was the thread's last step, so the join hardly waits. After StopSearch the
  // thread is already joined and this is skipped.
  if (searchThread_.joinable()) searchThread_.join();
}

void CDestinationDlg::OnTimer() {
  status_->setText(QString::fromLatin1(kFinding) + QString(dots_, QLatin1Char('.')));
  // Counts 1 to 9, then 0, so the dots grow to nine, vanish for one tick and start again.
  dots_ = (dots_ + 1) % 10;
}

void CDestinationDlg::accept() {
  automatic_ = auto_->isChecked();
  if (searching_.load()) return;
  if (automatic_) {
    QTreeWidgetItem* row = list_->currentItem();
    // A row can be current without being selected, and only a selected one counts as the user's
    // choice.
    if (row != nullptr && row->isSelected()) {
      // A row whose text is not a dotted address adds nothing, and the empty list then leads to
      // the message below.
      if (const std::optional<uint32_t> address = platform::ReadDottedAddress(row->text(2).toStdString())) {
        results_.push_back({*address, static_cast<uint16_t>(row->text(3).toUInt())});
      }
    }
  } else {
    // Start sends what the fields show or nothing: an empty field says which.
    if (const int field = address_->BadField(); field >= 0) {
      // BadField counts from 0 and the message from 1: a result of 2 is reported as field 3.
      ShowMessage("Field " + std::to_string(field + 1) + " of the IP address is empty or out of range. " +
                      RangeText(kLargestField),
                  kCaption, MB_OK | MB_ICONWARNING);
      address_->FocusField(field);
      return;
    }
    const std::optional<uint32_t> port = FieldValue(port_, kLargestPort);
    if (!port) {
      ShowMessage("The port is empty or out of range. " + RangeText(kLargestPort), kCaption, MB_OK | MB_ICONWARNING);
      port_->setFocus();
      port_->selectAll();
      return;
    }
    // All four fields have passed BadField by now, so a 0 in the address is one the user sees in
    // the field.
    results_.push_back({address_->GetAddress(), static_cast<uint16_t>(*port)});
  }
  if (automatic_ && results_.empty()) {
    ShowMessage("Please select 1 IP address", kCaption, MB_OK);
    return;
  }
  QDialog::accept();
}

void CDestinationDlg::StopSearch() {
  if (!searching_.load()) return;
  // The order matters: set the flag, wait for the thread, then let ShowAnswers with an empty list
  // restore the cursor and controls. Answers the thread had already queued arrive later, find
  // searching_ cleared and are dropped.
  stopSearch_.store(true);
  if (searchThread_.joinable()) searchThread_.join();
  ShowAnswers({});
}
