// The destination dialog: the static address, the automatic search against
// panels answering on this machine (inside a private network namespace only),
// and what Start and Close do while and after a search runs.
#include "reflasher/gui/destination_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <array>
#include <cstring>

#include "reflasher/gui/testing/gui_test_util.h"
#include "tools/panelsim/search_responder.h"

namespace {

// Ports of their own: tests run side by side search in the same namespace.
constexpr uint16_t kPanelPort = 23346;
constexpr uint16_t kLocalPort = 23347;
// No panel is started on this pair, so a search here finds nothing even while another test has
// panels answering on kPanelPort.
constexpr uint16_t kQuietPanelPort = 23356;
constexpr uint16_t kQuietLocalPort = 23357;

// Gives each test a shown dialog of its own, with the search confined to this file's ports and cut
// to 1500 ms. The options are plain members set before the search box is clicked, so a test may
// still replace them in its body.
class DestinationTest : public testing::Test {
 protected:
  DestinationTest() {
    dialog.searchOptions.panelPort = kPanelPort;
    dialog.searchOptions.localPort = kLocalPort;
    dialog.searchMs = 1500;
    dialog.show();
  }
  template <typename T>
  T* At(int id) {
    return Control<T>(&dialog, id);
  }

  // Declared before the dialog so that it is built first and destroyed last: a box or beep from
  // any moment of the dialog's life is recorded.
  ScopedUiRecorder ui;
  CDestinationDlg dialog;
};

TEST_F(DestinationTest, StaticModeGivesTheAddressAndPortTyped) {
  EXPECT_EQ(dialog.windowTitle(), "Destination");
  EXPECT_EQ(At<QLineEdit>(1021)->text(), "12346");
  EXPECT_FALSE(At<QTreeWidget>(1015)->isEnabled());
  EXPECT_FALSE(At<QPushButton>(1017)->isEnabled());
  QTreeWidgetItem* header = At<QTreeWidget>(1015)->headerItem();
  EXPECT_EQ(header->text(0) + "," + header->text(1) + "," + header->text(2) + "," + header->text(3),
            "Name,Model,Target IP,Port");
  At<QPushButton>(1)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(dialog.Results().size(), 1u);
  EXPECT_EQ(dialog.Results()[0].address, 0u);
  EXPECT_EQ(dialog.Results()[0].port, 12346);
  EXPECT_FALSE(dialog.Automatic());

  CDestinationDlg other;
  other.show();
  // Typed as an address is written: dots and three-digit fields move on.
  auto* first = Control<CIpAddressCtrl>(&other, 1014)->findChild<QLineEdit*>("field0");
  // With the shown number selected, the first digit replaces it instead of being added to it.
  first->setFocus();
  first->selectAll();
  // The focus widget is asked for anew with each character, because the focus moves along the
  // fields as they fill. The dot typed after the three digits of "127" must not skip a field, and
  // "001" reads as 1, which gives 127.0.1.2.
  for (QChar c : QStringLiteral("127.0.001.2")) TypeText(other.focusWidget(), QString(c));
  EXPECT_EQ(Control<CIpAddressCtrl>(&other, 1014)->GetAddress(), 0x7F000102u);
  // Setting the text leaves the caret at its end, so the digits typed next are appended.
  Control<QLineEdit>(&other, 1021)->setText("2000");
  TypeText(Control<QLineEdit>(&other, 1021), "0");  // 20000
  TypeText(Control<QLineEdit>(&other, 1021), "0");  // 200000 is no port: refused
  other.accept();
  ASSERT_EQ(other.Results().size(), 1u);
  EXPECT_EQ(other.Results()[0].address, 0x7F000102u);
  EXPECT_EQ(other.Results()[0].port, 20000);
  EXPECT_TRUE(ui.recorder.Boxes().empty());
}

// Before, on or behind the number it shows; with the dialog as it opens, and
// after the focus was elsewhere.
TEST(DestinationAddress, WhatIsTypedAfterAClickAnywhereInAFieldIsTheAddress) {
  ScopedUiRecorder ui;
  const uint32_t shownAddresses[] = {0, 0x7FC864C8};  // 0.0.0.0 (the dialog's own), 127.200.100.200
  const std::array<uint32_t, 4> typed = {127, 0, 0, 1};
  // Covers the focus the dialog opens with and, when false, a focus that has to come back from the
  // port edit.
  for (const bool fresh : {true, false}) {
    for (const uint32_t shown : shownAddresses) {
      for (int index = 0; index < 4; ++index) {
        int width = 0;
        // Has no end condition because the width is known only once the dialog is shown. The last
        // step is clamped to the field's last pixel: with a width of 30 the clicks land at 0, 3
        // and so on to 27, then at 29, where the loop breaks.
        for (int x = 0;; x += 3) {
          // A new dialog for each click position, so that no caret, selection or focus left by the
          // previous click can influence the result.
          CDestinationDlg dialog;
          dialog.show();
          dialog.activateWindow();
          // Focus follows the active window, so clicking before the activation would make the
          // focus check below unreliable.
          ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
          auto* address = Control<CIpAddressCtrl>(&dialog, 1014);
          auto* field = address->findChild<QLineEdit*>(QStringLiteral("field%1").arg(index));
          width = field->width();
          if (x >= width) x = width - 1;
          address->SetAddress(shown);
          // Not fresh: the user was in the port edit and comes back.
          if (!fresh) QTest::mouseClick(Control<QLineEdit>(&dialog, 1021), Qt::LeftButton);
          QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(x, field->height() / 2));
          ASSERT_TRUE(field->hasFocus());
          QString text;
          uint32_t expected = shown;
          for (int i = index; i < 4; ++i) {
            text += (i > index ? "." : "") + QString::number(typed[i]);
            expected = (expected & ~(0xFFu << (24 - 8 * i))) | typed[i] << (24 - 8 * i);
          }
          // Keys go to whichever field has the focus at that moment, since a dot hands it to the
          // next one.
          for (QChar c : text) QTest::keyClick(dialog.focusWidget(), c.toLatin1());
          EXPECT_EQ(address->GetAddress(), expected)
              << "field " << index << " clicked at x=" << x << " of " << width << (fresh ? ", dialog as it opens" : "")
              << ", showing " << std::hex << shown << ", typed " << text.toStdString();
          if (x == width - 1) break;
        }
      }
    }
  }
  EXPECT_TRUE(ui.recorder.Boxes().empty());
}

// What a field shows is what Start sends, never the largest in its place.
TEST_F(DestinationTest, ANumberAboveItsFieldIsRefusedWholeAndAnEmptyFieldIsNamed) {
  auto* address = At<CIpAddressCtrl>(1014);
  auto* port = At<QLineEdit>(1021);
  const auto field = [&](int i) { return address->findChild<QLineEdit*>(QStringLiteral("field%1").arg(i)); };
  // One entry into one edit: its text beforehand, what is typed or pasted over the whole
  // selection, what must remain, and how many new beeps it costs.
  struct Case {
    const char* what;
    int field;  // 0 to 3, or 4 for the port
    const char* before;
    const char* typed;
    bool pasted;
    const char* shown;
    size_t bells;
  };
  // Typing is judged key by key: of "300" the 3 and the 0 are taken, and the last 0 is refused
  // with one bell because 300 exceeds 255, leaving "30". A paste is judged as a whole, so a
  // refused one leaves the earlier text although it was selected.
  const Case cases[] = {
      {"255", 3, "0", "255", false, "255", 0},
      {"300", 3, "0", "300", false, "30", 1},
      {"256", 3, "0", "256", false, "25", 1},
      {"271 pasted", 1, "12", "271", true, "12", 1},
      {"a sign", 2, "0", "+7", false, "7", 1},
      {"port 65535", 4, "1", "65535", false, "65535", 0},
      {"port 65536", 4, "1", "65536", false, "6553", 1},
      {"port 70000", 4, "1", "70000", false, "7000", 1},
      {"port 65536 pasted", 4, "6020", "65536", true, "6020", 1},
      {"port 99999 pasted", 4, "6020", "99999", true, "6020", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QLineEdit* edit = c.field == 4 ? port : field(c.field);
    edit->setText(c.before);
    // The recorder keeps the beeps of all cases, so each case is measured from the count before
    // it.
    const size_t heard = ui.recorder.Beeps().size();
    edit->setFocus();
    edit->selectAll();
    if (c.pasted) {
      QApplication::clipboard()->setText(c.typed);
      edit->paste();
    } else {
      TypeText(edit, c.typed);
    }
    EXPECT_EQ(edit->text(), c.shown);
    EXPECT_EQ(ui.recorder.Beeps().size(), heard + c.bells);
  }
  EXPECT_TRUE(ui.recorder.Boxes().empty()) << "a number the field refuses is told by the bell alone";
  // A key a field does not take is heard; a paste is taken whole or refused
  // whole, heard too: "-1" never reads as 1 unheard, nor 123456 as 12345.
  const size_t heard = ui.recorder.Beeps().size();
  port->setFocus();
  port->selectAll();
  TypeText(port, "-1");
  EXPECT_EQ(port->text(), "1");
  EXPECT_EQ(ui.recorder.Beeps().size(), heard + 1) << "the minus was dropped unheard";
  for (const char* pasted : {"-2", "123456"}) {
    QApplication::clipboard()->setText(pasted);
    port->selectAll();
    port->paste();
    EXPECT_EQ(port->text(), "1") << pasted;
  }
  // One bell for the minus and one for each of the two refused pastes.
  EXPECT_EQ(ui.recorder.Beeps().size(), heard + 3);
  // Start with an empty field or port sends nothing and names it.
  field(2)->clear();
  // A valid port leaves the emptied field as the sole reason to refuse.
  port->setText("40000");
  dialog.accept();
  EXPECT_TRUE(dialog.Results().empty());
  // Zero is the result a dialog has before it ends, so a refused Start has not accepted it.
  EXPECT_EQ(dialog.result(), 0);
  // The message counts fields from one, so field(2) is named as field 3.
  EXPECT_EQ(QString::fromStdU16String(ui.recorder.Boxes().back().text).toStdString(),
            "Field 3 of the IP address is empty or out of range. Please specify a value between 0 and 255.");
  field(2)->setText("7");
  port->clear();
  dialog.accept();
  EXPECT_TRUE(dialog.Results().empty());
  EXPECT_EQ(QString::fromStdU16String(ui.recorder.Boxes().back().text).toStdString(),
            "The port is empty or out of range. Please specify a value between 0 and 65535.");
  port->setText("40000");
  dialog.accept();
  ASSERT_EQ(dialog.Results().size(), 1u);
  // The bytes are what the steps above left: 0 was never touched, 12 survived the refused paste, 7
  // was put back by hand, and 25 is what remained of 256.
  EXPECT_EQ(dialog.Results()[0].address, 0x000C0719u);  // 0.12.7.25
  EXPECT_EQ(dialog.Results()[0].port, 40000);
}

// A second click into the same field places the caret: a digit can be
// put in front of those typed.
TEST_F(DestinationTest, ASecondClickInAFieldPlacesTheCaret) {
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  auto* address = At<CIpAddressCtrl>(1014);
  auto* first = address->findChild<QLineEdit*>("field0");
  // The first click gives the field the focus, and what is typed next replaces the 0 it shows.
  QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(first->width() / 2, first->height() / 2));
  QTest::keyClick(first, '2');
  // Two digits do not fill the field, so the focus stays and the next click lands in a field that
  // already has it.
  QTest::keyClick(first, '7');
  // At x = 1 the caret goes in front of "27", so the 1 makes 127. Had this click selected the
  // number again, the field would read "1".
  QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(1, first->height() / 2));
  QTest::keyClick(first, '1');
  EXPECT_EQ(first->text(), "127");
  QTest::mouseClick(At<QPushButton>(1), Qt::LeftButton);
  ASSERT_EQ(dialog.Results().size(), 1u);
  EXPECT_EQ(dialog.Results()[0].address, 0x7F000000u);
}

TEST_F(DestinationTest, NeitherStartNorEscapeEndsTheDialogWhileTheSearchRuns) {
  if (!InPrivateNamespace()) GTEST_SKIP() << "broadcasts only inside a private network namespace (scripts/netns-run)";
  // Replaced before the box is clicked, because that click starts the search.
  dialog.searchOptions.panelPort = kQuietPanelPort;
  dialog.searchOptions.localPort = kQuietLocalPort;
  At<QCheckBox>(1016)->click();
  ASSERT_TRUE(dialog.Searching());
  EXPECT_FALSE(At<QLineEdit>(1021)->isEnabled());
  EXPECT_FALSE(At<CIpAddressCtrl>(1014)->isEnabled());
  // Start (1) and Close (2) are disabled along with the list and the search box itself.
  for (int id : {1, 2, 1015, 1016, 1017}) EXPECT_FALSE(Control<QWidget>(&dialog, id)->isEnabled()) << id;
  EXPECT_EQ(At<QLabel>(1019)->text(), "HMI Finding");
  // Escape and a direct accept() do not go through the disabled buttons, so the dialog itself has
  // to refuse them.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  // The limit is shorter than the 1500 ms search, so the dot has to appear while the search still
  // runs.
  ASSERT_TRUE(WaitFor([&] { return At<QLabel>(1019)->text() == "HMI Finding."; }, 1400));
  ASSERT_TRUE(WaitFor([&] { return !dialog.Searching(); }, 60000));
  EXPECT_EQ(At<QLabel>(1019)->text(), "");
  // The label is cleared at the end, but the counter keeps the one dot it reached.
  EXPECT_EQ(dialog.DotCounter(), 1);
  for (int id : {1, 2, 1015, 1016, 1017}) EXPECT_TRUE(Control<QWidget>(&dialog, id)->isEnabled()) << id;

  // No panel answered: Start has nothing to take.
  At<QPushButton>(1)->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.Results().empty());
  ASSERT_EQ(ui.recorder.Boxes().size(), 1u);
  EXPECT_EQ(ui.recorder.Boxes()[0].text, u"Please select 1 IP address");
  EXPECT_EQ(ui.recorder.Boxes()[0].caption, u"Drafton");
  At<QPushButton>(2)->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(DestinationTest, ListsThePanelsThatAnswerAndTakesTheOneSelected) {
  if (!InPrivateNamespace()) GTEST_SKIP() << "broadcasts only inside a private network namespace (scripts/netns-run)";
  panelsim::SearchIdentity first;
  first.name = "Press 1";
  first.model = "QMX-B070";
  first.servicePortA = 0;  // shown as 12346
  // A copy, so both panels share the model and differ in name and port.
  panelsim::SearchIdentity second = first;
  second.name = "Press 2";
  second.servicePortA = 2000;
  panelsim::SearchResponder left, right;
  // Both panels listen on the same port; the last argument is the address under which each one is
  // listed.
  ASSERT_TRUE(left.Start("0.0.0.0", kPanelPort, first, "127.0.0.2"));
  ASSERT_TRUE(right.Start("0.0.0.0", kPanelPort, second, "127.0.0.3"));

  At<QCheckBox>(1016)->click();
  auto* list = At<QTreeWidget>(1015);
  ASSERT_TRUE(WaitFor([&] { return !dialog.Searching(); }, 60000));
  ASSERT_EQ(list->topLevelItemCount(), 2);
  std::vector<std::string> rows;
  for (int i = 0; i < 2; ++i) {
    const QTreeWidgetItem* row = list->topLevelItem(i);
    rows.push_back((row->text(0) + "|" + row->text(1) + "|" + row->text(2) + "|" + row->text(3)).toStdString());
  }
  // The panels may answer in either order, so the rows are sorted before they are compared.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"Press 1|QMX-B070|127.0.0.2|12346", "Press 2|QMX-B070|127.0.0.3|2000"}));

  // Clearing the box clears the list; checking it again searches again.
  At<QCheckBox>(1016)->click();
  EXPECT_EQ(list->topLevelItemCount(), 0);
  At<QCheckBox>(1016)->click();
  EXPECT_TRUE(dialog.Searching());
  ASSERT_TRUE(WaitFor([&] { return !dialog.Searching(); }, 60000));
  ASSERT_EQ(list->topLevelItemCount(), 2);

  // The second search may list the panels in another order than the first, so the row is picked by
  // name.
  QTreeWidgetItem* chosen = list->topLevelItem(0)->text(0) == "Press 2" ? list->topLevelItem(0) : list->topLevelItem(1);
  list->setCurrentItem(chosen);
  At<QPushButton>(1)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.Automatic());
  ASSERT_EQ(dialog.Results().size(), 1u);
  EXPECT_EQ(dialog.Results()[0].address, 0x7F000003u);
  EXPECT_EQ(dialog.Results()[0].port, 2000);
  EXPECT_TRUE(ui.recorder.Boxes().empty());
}

// With two empty, the first of them; the field named takes the focus.
TEST_F(DestinationTest, StartNamesWhicheverFieldIsEmpty) {
  auto* address = At<CIpAddressCtrl>(1014);
  const auto field = [&](int i) { return address->findChild<QLineEdit*>(QStringLiteral("field%1").arg(i)); };
  // The number named counts from one, as the message does; the last two cases have two empty
  // fields and expect the lower one.
  const struct {
    std::array<const char*, 4> fields;
    int named;  // 1 to 4
  } cases[] = {
      {{"", "0", "0", "1"}, 1},   {{"127", "", "0", "1"}, 2}, {{"127", "0", "", "1"}, 3},
      {{"127", "0", "0", ""}, 4}, {{"127", "", "", "1"}, 2},  {{"", "0", "0", ""}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.named) + " of " + c.fields[0] + "." + c.fields[1] + "." + c.fields[2] + "." +
                 c.fields[3]);
    // All four fields are written each time, because the refused dialog stays open and is used
    // again by the next case.
    for (int i = 0; i < 4; ++i) field(i)->setText(QString::fromLatin1(c.fields[static_cast<size_t>(i)]));
    const size_t before = ui.recorder.Boxes().size();
    dialog.accept();
    EXPECT_TRUE(dialog.Results().empty());
    EXPECT_EQ(dialog.result(), 0);
    // Exactly one new box per Start, even where two fields are empty.
    ASSERT_EQ(ui.recorder.Boxes().size(), before + 1);
    EXPECT_EQ(QString::fromStdU16String(ui.recorder.Boxes().back().text).toStdString(),
              "Field " + std::to_string(c.named) +
                  " of the IP address is empty or out of range. Please specify a value between 0 and 255.");
    EXPECT_EQ(dialog.focusWidget(), field(c.named - 1));
  }
}

}  // namespace
