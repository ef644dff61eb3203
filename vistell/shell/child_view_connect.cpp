// The connection commands of the main view: the new connection through the
// dialogs, the command line's connection, the upload and closing.
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/fixed_field.h"
#include "platform/folders.h"
#include "platform/ipv4_address.h"
#include "platform/replace_file.h"
#include "platform/win_types.h"
#include "vistell/core/message_box.h"
#include "vistell/link/get_cin.h"
#include "vistell/link/globals.h"
#include "vistell/shell/author_dialog.h"
#include "vistell/shell/child_view.h"
#include "vistell/shell/end_request.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/ip_setup_dialog.h"
#include "vistell/shell/qt_text.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/upload_folders.h"

namespace {

// The files of one connection, in a private mkdtemp folder held by this process
// (so a later run can remove it if this one was killed), named by the tick count
// as the program always named them, so no other user can plant a file or link.
struct ConnectionFiles {
  std::string folder;
  std::string vin;
  std::string cin;
  std::string img;

  bool Make() {
    folder = platform::MakeHeldTempFolder(UploadFolderPrefix());
    if (folder.empty()) return false;
    char name[32];
    const unsigned tick = platform::TickCount();
    std::snprintf(name, sizeof name, "b%08X", tick);
    const std::string base = platform::JoinPath(folder, name);
    vin = base + ".vin";
    cin = base + ".cin";
    img = base + ".IMG";
    return true;
  }
  void Remove() {
    if (!folder.empty()) platform::RemoveHeldFolder(folder);
    folder.clear();
  }
};

// Watches the main window while a connection uploads and opens its project in
// loops of their own: a close there asks the program to end as a signal does,
// cancelling the upload at once without reporting a failure the user caused.
class CloseWatch : public QObject {
 public:
  explicit CloseWatch(QObject* window) : window_(window) {
    if (window_ != nullptr) window_->installEventFilter(this);
  }
  ~CloseWatch() override {
    if (window_ != nullptr) window_->removeEventFilter(this);
  }
  CloseWatch(const CloseWatch&) = delete;
  CloseWatch& operator=(const CloseWatch&) = delete;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) RequestEnd();
    return false;
  }

 private:
  QObject* window_;
};

}  // namespace

int CChildView::ConnectAndUpload(const char* address, uint16_t port, const char* password, const char* vinPath,
                                 const char* projectPath) {
  // Events flow during upload and load: a second connection meanwhile would open
  // under this one's session, and this one's failure would free what it draws with.
  if (connecting_) return 0;
  connecting_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{connecting_};
  CloseWatch closeWatch(frame_);
  if (SessionOpen()) CloseSession();
  // Read once: the title and the reconnects use the address the connection read.
  const std::string target = platform::ConnectionText(address != nullptr ? address : "");
  address = target.c_str();
  // Upload and connection file hold the path whole (cut, it names another file):
  // a temporary folder too deep is said so before anything is fetched.
  const std::string project = projectPath != nullptr ? projectPath : "";
  if (!platform::FitsField(project, kUploadMaxPathChars + 1) ||
      !platform::FitsField(project, sizeof ConnectionSettings::CinPath)) {
    const size_t slash = project.rfind('/');
    const std::string folder = slash == std::string::npos ? project : project.substr(0, slash);
    MessageBoxFormat(MB_OK, "%s",
                     WideToUtf8(LoadStringFilled(StringId::kTempFolderTooLong, {platform::ShownPath(folder)})).c_str());
    return 0;
  }
  const int uploaded = uploader_ ? uploader_(address, port, projectPath, password) : 0;
  if (uploaded != 1) {
    // An ending asked for meanwhile cancelled the upload: no failure to tell.
    if (!EndRequested()) MessageBoxById(MB_OK, StringId::kUploadFailed);
    return 0;
  }
  // A host cut short would leave the session connecting to the last one.
  static_assert(kUploadMaxHostChars < sizeof ConnectionSettings::ConnIP);
  if (!CopyBoundedToField(ConnectionSettings::ConnIP, address, "ConnIP")) return 0;
  ConnectionSettings::Connect = 1;
  SetConnPass(password);
  ConnectionSettings::ConnPort = port;
  (void)platform::CopyToField(ConnectionSettings::CinPath, project);
  // The session opens from the connection file: one not written (a full
  // disk, a read-only folder) is a failed connection, told with its cause.
  errno = 0;
  if (!WriteVinFile(vinPath)) {
    const int why = errno != 0 ? errno : EIO;
    const std::string vin = vinPath != nullptr ? vinPath : "";
    if (!EndRequested())
      MessageBoxFormat(MB_OK, "Save %s fail: %s", WideToUtf8(platform::ShownPath(vin)).c_str(),
                       platform::ReplaceFailureText(vin, why).c_str());
    return 0;
  }
  OpenSession(vinPath);
  return 1;
}

int CChildView::ConnectFromCommandLine(const char* address, uint16_t port, const char* password) {
  ConnectionFiles files;
  if (!files.Make()) {
    MessageBoxById(MB_OK, StringId::kUploadFailed);
    return 0;
  }
  const int result = ConnectAndUpload(address, port, password, files.vin.c_str(), files.cin.c_str());
  // The session holds the project in memory; nothing of the upload stays either way.
  files.Remove();
  // A project that arrived but would not open is a failed connection too.
  return result == 1 && SessionOpen() ? 1 : 0;
}

void CChildView::OnNewConnection() {
  if (connecting_) return;
  CIPSetupDialog dialog(finder_, this);
  dialog.SetAddress(AnsiToQString(PanelText(EnvironmentSettings::StaticIP)));
  dialog.SetPort(EnvironmentSettings::NetPort.load());
  dialog.m_SearchMode = EnvironmentSettings::SearchIP.load();
  if (dialog.exec() != QDialog::Accepted) return;
  // The dialog's address (at most 63 characters) or name (the search's 127-byte
  // field) fits; stored short of whole, the connection would go to the last address.
  if (!CopyBoundedToField(EnvironmentSettings::StaticIP, QStringToAnsi(dialog.GetAddress()).bytes, "StaticIP")) return;
  EnvironmentSettings::SearchIP = dialog.m_SearchMode;
  EnvironmentSettings::NetPort = dialog.GetPort();
  if (!CopyBoundedToField(g_ConnectionName, dialog.m_SearchMode ? QStringToAnsi(dialog.GetPanelName()).bytes : std::string(),
                          "the panel's name"))
    g_ConnectionName[0] = '\0';  // the title then names the address
  const std::string address = EnvironmentSettings::StaticIP;
  const uint16_t port = EnvironmentSettings::NetPort.load();

  CAuthorDialog password(this);
  if (password.exec() != QDialog::Accepted) return;
  char typed[kPasswordMaxBytes + 1] = {};
  password.GetPassword(typed);
  SetConnPass(typed);

  ConnectionFiles files;
  if (!files.Make()) {
    MessageBoxById(MB_OK, StringId::kUploadFailed);
    return;
  }
  ConnectAndUpload(address.c_str(), port, ConnectionSettings::ConnPass, files.vin.c_str(), files.cin.c_str());
  files.Remove();
}

void CChildView::OnExit() {
  // The quit message would wait for a connection's upload or load to end.
  if (connecting_)
    RequestEnd();
  else
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
}

void CChildView::OnCloseConnection() { CloseSession(); }
