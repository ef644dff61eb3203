/*
 * Runs the updater's main dialog, from the start-up checks through the updates to the cleanup.
 * Each panel takes up to two sessions: one asks for its information, and a second updates it if
 * the answer allows. While busy_ is set, by an update or a driver installation, the dialog refuses
 * to close; closeRequested_, once set, lets the running flow unwind without starting another
 * session. OnInitDialog must succeed before an update, since it reads the package and makes the
 * folder that the sessions are given. CleanUp gives back the lock, the package records and that
 * folder.
 */
#include "reflasher/gui/updater_dialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/folders.h"
#include "platform/win_types.h"
#include "reflasher/gui/dialog_look.h"
#include "reflasher/gui/destination_dialog.h"
#include "reflasher/gui/info_checks.h"
#include "reflasher/gui/session_window.h"
#include "reflasher/gui/skin_controls.h"
#include "reflasher/helper_channel.h"

namespace {

constexpr char kCaption[] = "Reflasher";
constexpr char kAlreadyRunning[] = "Program has already executed!";
constexpr char kParseError[] = "Exception: Parse data error!";
constexpr char kRomMismatch[] = "Rom Type is not match";
constexpr char kUpdated[] = "The firmware update is complete.";
constexpr char kPanelStopped[] = "The panel stopped the update. The panel was not updated.";
constexpr char kNoAnswer[] = "The panel did not answer in time. The panel was not updated.";
constexpr char kUserStopped[] = "The update was stopped by the user. The panel was not updated.";
constexpr int kComPorts = 10;
// The private folder of the USB helper's files: "reflasher-<pid>-XXXXXX".
constexpr char kTempFolderPrefix[] = "reflasher-";

// The position is in dialog units, but the label takes its size from the picture's pixels.
QLabel* Picture(QWidget* parent, int id, const DialogUnits& du, int x, int y) {
  auto* label = new QLabel(parent);
  label->setPixmap(CarriedPicture(id));
  label->setObjectName(QStringLiteral("picture%1").arg(id));
  label->move(du.X(x), du.Y(y));
  label->adjustSize();
  return label;
}

// Shows the path and the full text of the rule, so the user sees what will be installed before the
// password prompt.
std::string InstallQuestion() {
  return "Reflasher installs this udev rule as " + UdevRulePath() +
         " so that the user at this computer may open the panel's USB device (" + kPanelUsbVendor + ":" +
         kPanelUsbProduct + "). The system asks for an administrator's password.\n\n" + UdevRuleText();
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : widgets::Dialog(parent) {
  SetControlId(this, kTemplateId);
  setWindowTitle(QStringLiteral("About"));
  setFont(TemplateFont9());
  const DialogUnits du(font());
  setFixedSize(du.X(170), du.Y(62));
  du.Place(new QLabel(QStringLiteral("Reflasher"), this), 12, 10, 140, 9);
  du.Place(new QLabel(QStringLiteral("Version 1.4"), this), 12, 22, 140, 9);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  du.Place(line, 7, 36, 156, 2);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  SetControlId(ok, IDOK);
  ok->setDefault(true);
  du.Place(ok, 113, 42, 50, 14);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

CUpdaterDlg::CUpdaterDlg(UpdaterSettings settings, QWidget* parent)
    : widgets::Dialog(parent), settings_(std::move(settings)) {
  SetControlId(this, kTemplateId);
  setWindowTitle(QStringLiteral("Reflasher v1.4"));
  setFont(TemplateFont9());
  QIcon icon;
  icon.addPixmap(CarriedPicture(190));
  icon.addPixmap(CarriedPicture(191));
  setWindowIcon(icon);
  setWindowFlag(Qt::WindowMinimizeButtonHint, true);
  BuildControls();
}

// Covers a dialog destroyed without passing through done; after an earlier cleanup this does
// nothing.
CUpdaterDlg::~CUpdaterDlg() { CleanUp(); }

void CUpdaterDlg::BuildControls() {
  const DialogUnits du(font());
  setFixedSize(du.X(300), du.Y(156));

  list_ = new CFixedHeaderListCtrl(this);
  SetControlId(list_, 1013);
  du.Place(list_, 152, 7, 141, 142);

  auto* driver = new QGroupBox(QStringLiteral("USB Driver"), this);
  du.Place(driver, 7, 4, 138, 40);
  Picture(driver, 133, du, 8, 12);
  reinstall_ = new QPushButton(QStringLiteral("Reinstall"), driver);
  SetControlId(reinstall_, 1017);
  du.Place(reinstall_, 74, 16, 56, 15);

  auto* modes = new QGroupBox(QStringLiteral("Mode Selection"), this);
  du.Place(modes, 7, 48, 138, 72);
  Picture(modes, 185, du, 6, 14);
  Picture(modes, 190, du, 12, 44);
  usb_ = new QRadioButton(QStringLiteral("USB"), modes);
  SetControlId(usb_, 1002);
  du.Place(usb_, 52, 16, 60, 10);
  ethernet_ = new QRadioButton(QStringLiteral("Ethernet"), modes);
  SetControlId(ethernet_, 1004);
  du.Place(ethernet_, 52, 30, 60, 10);
  com_ = new QRadioButton(QStringLiteral("COM"), modes);
  SetControlId(com_, 1003);
  du.Place(com_, 52, 44, 32, 10);
  // The COM button, its port list and its picture are built and connected but hidden, so the user
  // can choose only between USB and Ethernet.
  com_->hide();
  ports_ = new QComboBox(modes);
  SetControlId(ports_, 1000);
  for (int i = 1; i <= kComPorts; ++i) ports_->addItem(QStringLiteral("COM%1").arg(i));
  ports_->setMaxVisibleItems(6);
  du.Place(ports_, 86, 43, 46, 13);
  ports_->hide();
  QLabel* comPicture = Picture(modes, 152, du, 100, 57);
  comPicture->hide();
  auto* group = new QButtonGroup(this);
  group->addButton(usb_);
  group->addButton(ethernet_);
  group->addButton(com_);

  update_ = new QPushButton(QStringLiteral("Update"), this);
  SetControlId(update_, 1001);
  du.Place(update_, 7, 127, 64, 18);
  about_ = new CHoverButton(this);
  about_->setText(QStringLiteral(" (?) About..."));
  about_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SetControlId(about_, 1020);
  du.Place(about_, 80, 130, 62, 12);

  // The clicked signal comes from a click and not from setChecked, which is why OnInitDialog sets
  // mode_ itself beside checking the Ethernet button.
  connect(usb_, &QRadioButton::clicked, this, [this] {
    mode_ = kModeUsb;
    ports_->setEnabled(false);
  });
  connect(com_, &QRadioButton::clicked, this, [this] {
    mode_ = kModeCom;
    ports_->setEnabled(true);
  });
  connect(ethernet_, &QRadioButton::clicked, this, [this] {
    mode_ = kModeEthernet;
    ports_->setEnabled(false);
  });
  // List positions count from 0 and ports from 1: position 4 is COM5. Connected after the list was
  // filled, so filling it does not reach comPort_.
  connect(ports_, &QComboBox::currentIndexChanged, this, [this](int index) { comPort_ = index + 1; });
  connect(update_, &QPushButton::clicked, this, &CUpdaterDlg::OnUpdate);
  connect(reinstall_, &QPushButton::clicked, this, &CUpdaterDlg::OnReinstall);
  connect(about_, &CHoverButton::clicked, this, &CUpdaterDlg::OnAboutLink);
}

// The order matters: the instance lock comes first, then the package, and the temporary folder
// last. A start-up that fails at the lock or the package therefore has no folder to remove.
bool CUpdaterDlg::OnInitDialog() {
  const std::string lockPath = settings_.lockPath.empty() ? DefaultInstanceLockPath() : settings_.lockPath;
  std::string why;
  if (!instance_.Acquire(lockPath, why)) {
    // No lock made is no sign of another copy: the box says what failed.
    return EndStartUp({why.empty() ? kAlreadyRunning : "Reflasher cannot make its lock file " + lockPath + ": " + why});
  }
  programFolder_ = settings_.programFolder.empty() ? platform::ProgramFolder() : settings_.programFolder;
  comPort_ = 1;
  mode_ = kModeEthernet;
  imageHeaderFlag_ = 0;
  ports_->setCurrentIndex(0);
  ports_->setEnabled(false);
  ethernet_->setChecked(true);

  const std::string package = platform::JoinPath(programFolder_, kPackageFileName);
  struct stat info {};
  if (stat(package.c_str(), &info) != 0) return EndStartUp({session_text::kNoPackage});
  std::string message;
  // A package that cannot be read brings up to two boxes: the reader's own message, which
  // EndStartUp leaves out when it is empty, and then the general one.
  if (!ParsePackageTail(package, types_, &message)) return EndStartUp({message, kParseError});
  FillFirmwareList();
  // Held while this copy runs, so that a later one removes it when this
  // one was ended without its cleanup (killed, a second Ctrl-C).
  platform::RemoveUnheldFolders(platform::TempFolder(), kTempFolderPrefix);
  tempFolder_ = platform::MakeHeldTempFolder(platform::ProcessFolderPrefix(kTempFolderPrefix));
  // Saved at once, because the calls that build the message below may change errno.
  const int folderWhy = errno;
  // Without its USB helper the program still updates over Ethernet; the
  // user is told why USB cannot work before trying it.
  std::string unwritten;
  if (tempFolder_.empty()) {
    unwritten = "cannot make a folder in " + platform::TempFolder() + ": " + std::strerror(folderWhy);
  } else {
    unwritten = WriteDriverFiles(Carried(), tempFolder_);
  }
  if (!unwritten.empty())
    ShowMessage("Reflasher " + unwritten + ". Updates over USB cannot run.", kCaption, MB_OK | MB_ICONWARNING);

  about_->SetStyle(CHoverButton::kLink);
  about_->SetHoverColor(kAboutHoverColor);
  about_->Subclass();
  return true;
}

// The start-up failed: nothing of it stays, and the program ends after the
// messages (the tail reader's own first, when it has one).
bool CUpdaterDlg::EndStartUp(std::initializer_list<std::string> messages) {
  // Released before the boxes, so that another copy can start while a message here still waits for
  // its OK.
  instance_.Release();
  types_.clear();
  // Makes the later CleanUp calls do nothing, since the lock and the records are already given
  // back here.
  cleaned_ = true;
  for (const std::string& text : messages) {
    if (!text.empty()) ShowMessage(text, kCaption, MB_OK);
  }
  return false;
}

void CUpdaterDlg::FillFirmwareList() {
  list_->InsertColumn(0, QStringLiteral("Model Name"), 90);
  list_->InsertColumn(1, QStringLiteral("Version"), 70);
  for (const auto& record : types_) {
    list_->AddRow({QString::fromStdString(record->modelName), QString::fromStdString(record->version)});
  }
}

void CUpdaterDlg::ConfigureSession(CUpdateSessionDlg& session, const PanelRecord* target) const {
  // USB and COM sessions come without a target and keep the session's own default address and
  // port.
  if (target != nullptr) {
    session.panelAddress = target->address;
    session.panelPort = target->port;
  }
  session.mode = mode_;
  session.comPort = comPort_;
  // The session gets a pointer and no copy, so types_ must stay unchanged for as long as the
  // session reads it.
  session.firmwareTypes = &types_;
  session.programFolder = programFolder_;
  session.helperPath = platform::JoinPath(tempFolder_, kHelperProgramName);
  session.timings = settings_.timings;
  session.usb = settings_.usb;
}

// The main dialog's own controls take no input while a session runs, shown
// or not. The dialog itself stays enabled: the session window is its child,
// and disabling the dialog would disable the window's Stop button with it.
int CUpdaterDlg::RunSession(CSessionWindow& window, CUpdateSessionDlg& session) {
  // A close asked for between two sessions ends here: the next one never starts, and the caller
  // sees a cancelled run.
  if (closeRequested_) return IDCANCEL;
  std::vector<QPointer<QWidget>> held;
  // Direct children are enough, because Qt disables what lies in a group box along with the box.
  // The COM list, disabled on its own account, stays so when its box is enabled again.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // A child that is already disabled is not held, so the loop at the end does not enable it by
    // mistake.
    if (child->isWindow() || !child->isEnabled()) continue;
    child->setEnabled(false);
    held.emplace_back(child);
  }
  // Points to the caller's local object and is valid only during Run. The stop paths test it for
  // null before they use it.
  currentSession_ = &session;
  const int result = window.Run(session);
  currentSession_ = nullptr;
  // The QPointer turns null if a child was deleted while the session ran, and that child is then
  // passed over.
  for (const QPointer<QWidget>& child : held) {
    if (child) child->setEnabled(true);
  }
  return result;
}

// A failure the session showed is not shown again, and the user's own Stop
// needs no word; a failure without a message of its own (the panel said
// "STOP", a reply came too late) and a success are told here.
void CUpdaterDlg::ReportEnd(const CSessionWindow& window, const CUpdateSessionDlg& session, bool update) {
  // A Stop that came too late to prevent the success does not hide it: the success is still
  // reported below.
  if (window.StopPressed() && session.Outcome() != SessionOutcome::kSucceeded) return;
  switch (session.Outcome()) {
    case SessionOutcome::kSucceeded:
      if (update) ShowMessage(kUpdated, kCaption, MB_OK | MB_ICONINFORMATION);
      return;
    case SessionOutcome::kFailed: {
      if (!session.FailureText().empty()) return;
      ShowMessage(session.PanelSaidStop() ? kPanelStopped : kNoAnswer, kCaption, MB_OK | MB_ICONERROR);
      return;
    }
    case SessionOutcome::kRunning:
    case SessionOutcome::kStopped:
      return;
  }
}

// Returns 0 when the panel must not be updated, and otherwise the kind of update: UpdatePanel
// takes 2 as an update with the password step and any other value as one without it.
int CUpdaterDlg::QueryPanelInfo(CSessionWindow& window, CUpdateSessionDlg& session) {
  session.updateFlag = false;
  session.infoOption = true;
  session.visibleFlag = false;
  // Only a session that ended well vouches for the panel; others said why.
  informationGivenUp_ = false;
  informationRunning_ = true;
  const int result = RunSession(window, session);
  informationRunning_ = false;
  // If the session succeeded before the stop reached it, the giving up is ignored and the
  // information is used as usual.
  if (informationGivenUp_ && session.Outcome() != SessionOutcome::kSucceeded) {
    // The user gave up waiting (Escape, or closing the window): the panel is
    // not updated, and the box says who stopped it.
    if (!closeRequested_) ShowMessage(kUserStopped, kCaption, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  ReportEnd(window, session, false);
  if (result != IDOK || session.Outcome() != SessionOutcome::kSucceeded) return 0;
  const uint8_t kind = session.GetModelKind();
  // The first call, without a buffer, only asks for the length. A panel that sent no text skips
  // the checks and is updated with result 1.
  const uint32_t length = session.CopyInfoText(nullptr, 0);
  if (length == 0) return 1;
  std::vector<char> buffer(length, '\0');
  const uint32_t copied = session.CopyInfoText(buffer.data(), length);
  // The text ends at its first zero byte or, when it has none, after the bytes copied, so no
  // terminator is needed.
  const std::string text(buffer.data(), strnlen(buffer.data(), copied));
  const InfoDecision decision = DecideAfterInfo(text, kind, types_);
  if (decision.imageHeaderChecked) imageHeaderFlag_ = decision.imageHeaderFlag;
  // The box only informs; whether the update goes on is decided by the result below.
  if (decision.romMismatch) ShowMessage(kRomMismatch, "Error", MB_OK);
  return decision.result;
}

// The inner block destroys the information session and its window before the update's pair is
// made. Only the answer and imageHeaderFlag_ pass from one to the other.
void CUpdaterDlg::UpdatePanel(const PanelRecord* target) {
  int answer = 0;
  {
    CSessionWindow window(this);
    CUpdateSessionDlg info(&window);
    ConfigureSession(info, target);
    answer = QueryPanelInfo(window, info);
  }
  if (answer == 0) return;
  CSessionWindow window(this);
  CUpdateSessionDlg update(&window);
  ConfigureSession(update, target);
  update.passwordStepFlag = answer == 2;
  update.imageHeaderFlag = imageHeaderFlag_ != 0;
  RunSession(window, update);
  if (!closeRequested_) ReportEnd(window, update, true);
}

void CUpdaterDlg::OnUpdate() {
  if (busy_) return;
  // Set for the whole flow, as the dialogs and sessions below run event loops of their own in
  // which a click or a close could arrive.
  busy_ = true;
  if (mode_ == kModeUsb || mode_ == kModeCom) {
    UpdatePanel(nullptr);
  } else if (mode_ == kModeEthernet) {
    CDestinationDlg destination(this);
    destination.searchOptions = settings_.searchOptions;
    destination.searchMs = settings_.searchMs;
    destination.SetChoice(lastDestination_);
    if (settings_.onDestination) settings_.onDestination(destination);
    if (destination.exec() == QDialog::Accepted) {
      lastDestination_ = destination.Choice();
      const PanelRecordList targets = destination.Results();
      // The panels are updated one after the other, and a failed or stopped one does not keep the
      // next from its turn; only a close request does.
      for (const PanelRecord& target : targets) {
        if (!closeRequested_) UpdatePanel(&target);
      }
    }
  }
  // Must be cleared before done, which refuses to close while busy_ is set. This makes up for the
  // close that was put off during the update.
  busy_ = false;
  if (closeRequested_) done(QDialog::Rejected);
}

// The dialogs and boxes on top close and a running session stops as its Stop
// would; the main dialog follows at once, or once the update flow unwound.
void CUpdaterDlg::RequestClose() {
  // Set before anything is stopped, so that the flow already sees it when the closed dialogs
  // return to it.
  closeRequested_ = true;
  if (busy_ && currentSession_ != nullptr) currentSession_->PostStop();
  // Closing one dialog can bring the one beneath it to the top, hence the loop; the bound ends it
  // even if a dialog will not go.
  for (int i = 0; i < 8; ++i) {
    auto* top = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (top == nullptr || top == this || top->objectName() == "157") break;
    top->done(QDialog::Rejected);
  }
  if (!busy_) done(QDialog::Rejected);
}

std::string CUpdaterDlg::EndWithoutWindow() {
  // The session ends first, because CleanUp empties the records it points to and removes the
  // folder its helper path lies in.
  const std::string text = currentSession_ != nullptr ? currentSession_->EndWithoutWindow() : std::string();
  CleanUp();
  return text;
}

void CUpdaterDlg::OnReinstall() {
  if (busy_) return;
  if (ShowMessage(InstallQuestion(), kCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
  // The runner's callback below handles events during the installation; busy_ makes done and
  // closeEvent refuse a close that arrives then.
  busy_ = true;
  setEnabled(false);
  ProcessRunner system([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
  const int status = InstallUdevRule(settings_.runner != nullptr ? *settings_.runner : system);
  setEnabled(true);
  busy_ = false;
  if (closeRequested_) {
    done(QDialog::Rejected);
    return;
  }
  if (status == 0) {
    ShowMessage("The USB driver is installed.", kCaption, MB_OK | MB_ICONINFORMATION);
  } else if (status != kPkexecDismissed) {
    ShowMessage("The USB driver could not be installed.", kCaption, MB_OK | MB_ICONERROR);
  }
}

void CUpdaterDlg::OnAboutLink() {
  CAboutDlg about(this);
  about.exec();
}

std::vector<CarriedFile> CUpdaterDlg::Carried() const {
  return settings_.carriedFiles.empty() ? CarriedFiles() : settings_.carriedFiles;
}

void CUpdaterDlg::CleanUp() {
  // Several ways out lead here, among them done, EndWithoutWindow and the destructor; only the
  // first call does the work.
  if (cleaned_) return;
  cleaned_ = true;
  instance_.Release();
  types_.clear();
  if (!tempFolder_.empty()) platform::RemoveHeldFolder(tempFolder_);
}

void CUpdaterDlg::GiveUpInformation() {
  // During the update session informationRunning_ is false, so Escape or closing the window leaves
  // that session running; its Stop button or RequestClose ends it.
  if (!informationRunning_ || currentSession_ == nullptr) return;
  informationGivenUp_ = true;
  currentSession_->PostStop();
}

// However the dialog ends (closed, Escape), its files go with it. While an
// update runs the dialog stays; a waiting information session ends.
void CUpdaterDlg::done(int result) {
  if (busy_) {
    GiveUpInformation();
    return;
  }
  CleanUp();
  QDialog::done(result);
}

void CUpdaterDlg::closeEvent(QCloseEvent* event) {
  if (busy_) {
    // Without ignore the window would close although the flow still uses the dialog.
    event->ignore();
    GiveUpInformation();
    return;
  }
  widgets::Dialog::closeEvent(event);
}
