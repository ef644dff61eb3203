// The connection dialog's search against real panels answering on this
// machine. It broadcasts, so it runs only inside a private network namespace
// (scripts/netns-run), where the only interface is loopback.
#include <gtest/gtest.h>
#include <net/if.h>

#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/timeout_skip.h"
#include "vistell/shell/testing/shell_test_util.h"
#include "tools/panelsim/search_responder.h"
#include "vistell/link/panel_search.h"
#include "vistell/shell/ip_setup_dialog.h"
#include "vistell/shell/language.h"
#include "vistell/shell/project_upload.h"

namespace {

bool InPrivateNamespace() {
  struct if_nameindex* names = ::if_nameindex();
  if (!names) return false;
  int others = 0;
  for (struct if_nameindex* n = names; n->if_index != 0; ++n) others += std::strcmp(n->if_name, "lo") != 0;
  ::if_freenameindex(names);
  return others == 0;
}

panelsim::SearchIdentity Panel(const char* name, uint16_t remotePort) {
  panelsim::SearchIdentity id;
  id.name = name;
  id.model = "QMX-SIM";
  id.remotePort = remotePort;
  return id;
}

TEST(ConnectionSearch, TheDialogListsThePanelsFoundOnThisMachine) {
  if (!InPrivateNamespace()) GTEST_SKIP() << "broadcasts only inside a private network namespace (scripts/netns-run)";
  ResetLanguage();
  ScopedUiRecorder ui;
  // Ports of its own: the link's search tests broadcast in the same namespace.
  constexpr uint16_t kPanelPort = 22346;
  constexpr uint16_t kLocalPort = 22347;
  panelsim::SearchResponder left, right;
  ASSERT_TRUE(left.Start("0.0.0.0", kPanelPort, Panel("left", 12360), "127.0.0.2"));
  ASSERT_TRUE(right.Start("0.0.0.0", kPanelPort, Panel("right", 0), "127.0.0.3"));

  SearchOptions options;
  options.panelPort = kPanelPort;
  options.localPort = kLocalPort;
  // Both answer at once; the rest of the search's five seconds passes at once.
  platform::ScopedTimeoutSkip skip(10);
  PanelFinderForDialog finder(options);
  CIPSetupDialog dialog(&finder);
  dialog.m_SearchMode = 1;
  dialog.show();
  QTreeWidget* list = Control<QTreeWidget>(&dialog, 1920);
  ASSERT_TRUE(WaitFor([&] { return !dialog.SearchRunning() && list->topLevelItemCount() == 2; },
                      CIPSetupDialog::kSearchTimeoutMs + 5000));
  std::vector<std::string> rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    rows.push_back((item->text(0) + " " + item->text(2) + " " + item->text(3)).toStdString());
  }
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"left 127.0.0.2 12360", "right 127.0.0.3 12348"}));
  dialog.reject();
}

}  // namespace
