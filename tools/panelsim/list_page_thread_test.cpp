// A data table against panelsim over loopback: the viewer's element asks for
// its page through the driver facade (deferred, as the Processing thread
// runs it), panelsim answers from the same project, and the rows fill.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/byte_io.h"
#include "platform/ui_services.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/testing/sim_session_test_util.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/project_file.h"
#include "vistell/core/screen.h"
#include "vistell/elements/register_elements.h"
#include "vistell/link/globals.h"
#include "vistell/link/virtual_comm.h"
#include "vistell/variants/data_table_list.h"
#include "vistell/variants/register_list_variants.h"

namespace {

// Ten items, four a page: a signed 16-bit number, an eight-character text
// and an unsigned 32-bit number per row.
const char* kDescription = R"(@model AE320401
[Application]
DefaultScreen=1
[Screen]
ID=1
[Element]
Type=19
SubType=3
X=0
Y=0
Width=200
Height=80
ColCount=3
RowsPerPage=4
RowCount=10
[ListColumn]
ColType=0
ColWidth=40
ColNumMemLen=1
ColNumMemFmt=1
[ListColumn]
ColType=1
ColWidth=80
ColStrLength=8
[ListColumn]
ColType=0
ColWidth=80
ColNumMemLen=2
)";

struct ListPageEndToEnd : ::testing::Test {
  void SetUp() override {
    ResetLinkGlobals();
    ResetCoreGlobals();
    platform::SetUiServices(&ui);
    ASSERT_TRUE(panelsim_test::StartSim(kDescription, panelsim_test::WithPassword("pw"), project, sim));
    ASSERT_TRUE(panelsim_test::ConnectTo(*sim, vc, "pw"));
    g_Drivers = {&vc};
  }
  void TearDown() override {
    g_Drivers.clear();
    DropDeferredPanelRequests();
    vc.Client().CloseSocket();
    sim.reset();
    platform::SetUiServices(nullptr);
    ResetLinkGlobals();
    ResetCoreGlobals();
  }
  platform::RecordingUiServices ui;
  cinmake::Project project;
  std::unique_ptr<panelsim::PanelSim> sim;
  VirtualComm vc;
};

TEST_F(ListPageEndToEnd, TheTableShowsThePanelsPage) {
  RegisterElementClasses();
  RegisterListVariantClasses();
  ProjectHeader header;
  ASSERT_TRUE(ParseProjectHeader(project.content.data(), project.content.size(), header));
  CProjectContent content;
  ASSERT_EQ(ParseProjectText(project.content.data(), project.content.size(), size_t{header.textOffset} + 4, {},
                             content),
            0)
      << content.error;
  ASSERT_EQ(content.screens.size(), 1u);
  auto* table = dynamic_cast<CListPart3Box*>(content.screens[0]->GetElements().at(0));
  ASSERT_NE(table, nullptr) << "the factory makes the data table for 19/3";

  table->Refresh();  // the project's RowCount rows
  EXPECT_EQ(table->Rows()->count, 10);
  table->Refresh();  // asks for the page...
  EXPECT_EQ(sim->CountOf(kCmdListPage), 0u) << "...not under the view lock";
  ASSERT_EQ(RunDeferredPanelRequests(), 1u);
  EXPECT_EQ(sim->CountOf(kCmdListPage), 1u);
  table->Refresh();  // ...and takes it

  // panelsim's page: P from its clock, rows (P-1)*4 on; item i shows
  // "Item i+1", its first number (i+1) or -(i+1) for every fourth item.
  const ListRow* top = table->TopRow();
  ASSERT_NE(top, nullptr);
  ASSERT_GE(top->pageNumber, 1);
  ASSERT_LE(top->pageNumber, 3);
  const int32_t first = (top->pageNumber - 1) * 4;
  int shown = 0;
  for (int32_t i = 0; i < 10; ++i) {
    const auto* row = static_cast<const ListRow*>(LinkedListGetAt(table->Rows(), i)->data);
    const bool onPage = i >= first && i < first + 4;
    EXPECT_EQ(row->hidden, onPage ? 0 : 1) << "row " << i;
    if (!onPage) continue;
    ++shown;
    const auto* number = static_cast<const ListCell*>(LinkedListGetAt(row->cells, 0)->data);
    const auto* text = static_cast<const ListCell*>(LinkedListGetAt(row->cells, 1)->data);
    char formatted[48];
    CListPart3Box::FormatNumberCell(*static_cast<const ListColumn*>(table->Columns()->first->data), *number, formatted,
                                    sizeof formatted);
    EXPECT_EQ(std::string(formatted), std::to_string(i % 4 == 3 ? -(i + 1) : i + 1)) << "row " << i;
    EXPECT_EQ(std::string(text->text), "Item " + std::to_string(i + 1));
  }
  EXPECT_EQ(shown, first + 4 <= 10 ? 4 : 10 - first);
  EXPECT_NE(table->SelectedRow(), nullptr);
  EXPECT_FALSE(g_SessionLink.Lost());

  // The refresh that took the page asked the next: every refresh asks once.
  for (size_t asked = 2; asked <= 4; ++asked) {
    ASSERT_EQ(RunDeferredPanelRequests(), 1u);
    EXPECT_EQ(sim->CountOf(kCmdListPage), asked);
    table->Refresh();
  }
}

}  // namespace
