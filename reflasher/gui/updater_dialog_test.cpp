// The main dialog as a user meets it: start-up with a good, a missing and a
// foreign package, one copy at a time, the files of USB updates in a private
// folder, and updates over Ethernet to a fake panel on loopback.
#include "reflasher/gui/updater_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidget>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/clock.h"
#include "platform/win_types.h"
#include "reflasher/gui/destination_dialog.h"
#include "reflasher/gui/testing/fake_panel_server.h"
#include "reflasher/gui/testing/gui_test_util.h"
#include "reflasher/gui/testing/update_guard.h"
#include "reflasher/helper_channel.h"

namespace {

// The code is the hexadecimal text of the number a panel reports: "B0000001" here pairs with a
// fake panel's modelCode 0xB0000001. The roms text separates ROM types with a bar, so "R1|R2"
// accepts either, and bytes is the size of the image without its CRC-32.
std::string Image(const std::string& code, const std::string& name, const std::string& version,
                  const std::string& roms, size_t bytes) {
  return PackageImage(code, name, version, roms, bytes);
}


// Recorded boxes hold UTF-16 text, so expected UTF-8 literals are converted before they are
// compared.
std::u16string U(const char* text) { return QString::fromUtf8(text).toStdU16String(); }

// Reduces the recorded boxes to pairs of text and caption, in the order they were shown. One
// comparison with a list then checks wording, order and number together, and an unexpected extra
// box fails it.
std::vector<std::pair<std::u16string, std::u16string>> Boxes(const platform::RecordingUiServices& recorder) {
  std::vector<std::pair<std::u16string, std::u16string>> boxes;
  for (const auto& box : recorder.Boxes()) boxes.emplace_back(box.text, box.caption);
  return boxes;
}

// The fixture outlives the dialogs made in a test body, so its folders and its recorder are still
// there while a dialog's destructor runs.
class UpdaterDialogTest : public testing::Test {
 protected:
  // Dialogs made from these settings within one test share one lock path, which is what lets a
  // second copy collide with the first. The path lies in the test's own folders, so a Reflasher
  // running for the same user does not disturb the test. Runner and usb stay null and mean the
  // system's own.
  UpdaterSettings Settings() {
    UpdaterSettings settings;
    settings.programFolder = folders.program;
    settings.lockPath = folders.LockPath();
    return settings;
  }

  UpdaterFolders folders;
  ScopedUiRecorder ui;
};

TEST_F(UpdaterDialogTest, ListsTheFirmwareTypesOfThePackage) {
  // The two images differ in all their fields, so a row filled from the wrong record shows up. The
  // list keeps the package's order, and the version is shown as the text it was stored as:
  // "1.0900" keeps its zeros.
  ASSERT_TRUE(folders.MakePackage({Image("B0000001", "B070", "1.02", "R1|R2", 64),
                                   Image("A1000002", "A31PKRN2", "1.0900", "R3", 32)}));
  CUpdaterDlg dialog(Settings());
  ASSERT_TRUE(dialog.OnInitDialog());
  // Controls are found by their number in the dialog template. A wrong number or type would give
  // null, hence the check before the list is used.
  auto* list = Control<QTableWidget>(&dialog, 1013);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->columnCount(), 2);
  EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "Model Name");
  EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "Version");
  EXPECT_EQ(list->columnWidth(0), 90);
  EXPECT_EQ(list->columnWidth(1), 70);
  ASSERT_EQ(list->rowCount(), 2);
  EXPECT_EQ(list->item(0, 0)->text(), "B070");
  EXPECT_EQ(list->item(0, 1)->text(), "1.02");
  EXPECT_EQ(list->item(1, 0)->text(), "A31PKRN2");
  EXPECT_EQ(list->item(1, 1)->text(), "1.0900");
  EXPECT_TRUE(ui.recorder.Boxes().empty());

  // Ethernet is the mode at start-up; the COM controls are there but hidden.
  EXPECT_EQ(dialog.GetMode(), 2);
  EXPECT_TRUE(Control<QRadioButton>(&dialog, 1004)->isChecked());
  EXPECT_TRUE(Control<QRadioButton>(&dialog, 1003)->isHidden());
  auto* ports = Control<QComboBox>(&dialog, 1000);
  EXPECT_TRUE(ports->isHidden());
  EXPECT_FALSE(ports->isEnabled());
  EXPECT_EQ(ports->count(), 10);
  EXPECT_EQ(ports->itemText(9), "COM10");
  // The three radio buttons set the mode: 1002 gives 0 for USB, 1003 gives 1 for COM and 1004
  // gives 2 for Ethernet.
  Control<QRadioButton>(&dialog, 1002)->click();
  EXPECT_EQ(dialog.GetMode(), 0);
  // Qt's click() works on a hidden button as long as it is enabled, so COM mode can be tested
  // although the user is not shown its button.
  Control<QRadioButton>(&dialog, 1003)->click();
  EXPECT_EQ(dialog.GetMode(), 1);
  EXPECT_TRUE(ports->isEnabled());
  // The port number is the list index plus one: index 3 is COM4, and index 9 above is COM10.
  ports->setCurrentIndex(3);
  EXPECT_EQ(dialog.GetComPort(), 4);
}

TEST_F(UpdaterDialogTest, WritesTheUsbFilesIntoAPrivateFolderAndRemovesThemAtTheEnd) {
  ASSERT_TRUE(folders.MakePackage({Image("B0000001", "B070", "1.02", "R1", 16)}));
  auto dialog = std::make_unique<CUpdaterDlg>(Settings());
  ASSERT_TRUE(dialog->OnInitDialog());
  // A copy, because TempFolder() returns a reference into the dialog, and the path is still needed
  // after the dialog has removed its files.
  const std::string folder = dialog->TempFolder();
  ASSERT_FALSE(folder.empty());
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // The mask drops the file type bits from st_mode. What stays must be exactly 0700: the owner may
  // do everything, group and others nothing.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Sorted because the order of a directory listing is not fixed. In byte order the folder comes
  // first, then its entries by first character: '.', '7', 'D', 'l', which is the order of the
  // expected list.
  std::vector<std::string> entries = folders.TempEntries();
  std::sort(entries.begin(), entries.end());
  const std::string name = folder.substr(folder.rfind('/') + 1);
  // With the lock that holds it while this copy runs.
  EXPECT_EQ(entries, (std::vector<std::string>{name, name + "/.held", name + "/70-zebusb.rules", name + "/Download",
                                               name + "/libzebusb.so"}));
  // The helper written out is the one built beside the program.
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The reference copy comes from the running test program's own folder, not from folders.program,
  // which is the made-up folder holding the package.
  EXPECT_EQ(bytes(folder + "/Download"), bytes(platform::JoinPath(platform::ProgramFolder(), "Download")));
  EXPECT_EQ(access((folder + "/Download").c_str(), X_OK), 0);

  // A file the user deleted is no error at the end.
  unlink((folder + "/libzebusb.so").c_str());
  // reject() ends the dialog through the overridden done(), so the files must be gone here, while
  // the object still exists. The destructor that runs at the reset afterwards must then find
  // nothing left to do and show no box.
  dialog->reject();
  EXPECT_TRUE(folders.TempEntries().empty());
  dialog.reset();
  EXPECT_TRUE(ui.recorder.Boxes().empty());
}

TEST_F(UpdaterDialogTest, AMissingPackageEndsTheProgramWithoutWritingAnything) {
  // No package was made, so the program folder has no Firmware.bin. Start-up has to fail with a
  // single box and leave no temporary folder, even before the dialog is destroyed.
  CUpdaterDlg dialog(Settings());
  EXPECT_FALSE(dialog.OnInitDialog());
  EXPECT_EQ(Boxes(ui.recorder),
            (std::vector<std::pair<std::u16string, std::u16string>>{
                {U("Could not find the file \"Firmware.bin\"!\n\nMake sure that it exists in the same directory of "
                   "\"reflasher\"."),
                 U("Reflasher")}}));
  EXPECT_TRUE(folders.TempEntries().empty());
}

TEST_F(UpdaterDialogTest, APackageThatCannotBeReadEndsTheProgramWithItsMessages) {
  // A package marked 1.3 is too old and asks for a newer package; one marked 1.5 is too new and
  // asks for a newer program. In both cases the parse error follows as a second box, so the order
  // of the texts counts.
  const struct {
    std::string version;
    std::vector<const char*> texts;
  } cases[] = {
      {"1.3", {"Please use the new version of the firmware package!", "Exception: Parse data error!"}},
      {"1.5", {"Please use the new version of the Reflasher!", "Exception: Parse data error!"}},
  };
  for (const auto& c : cases) {
    // Takes the boxes of this round in place of the fixture's recorder, so a case is compared with
    // its own boxes and not with those of the round before.
    ScopedUiRecorder local;
    ASSERT_TRUE(folders.MakePackage({Image("B0000001", "B070", "1.02", "R1", 16)}, c.version));
    CUpdaterDlg dialog(Settings());
    EXPECT_FALSE(dialog.OnInitDialog());
    std::vector<std::u16string> texts;
    for (const auto& box : local.recorder.Boxes()) {
      texts.push_back(box.text);
      EXPECT_EQ(box.caption, U("Reflasher"));
    }
    std::vector<std::u16string> expected;
    for (const char* text : c.texts) expected.push_back(U(text));
    EXPECT_EQ(texts, expected) << c.version;
    EXPECT_TRUE(folders.TempEntries().empty());
  }
}

TEST_F(UpdaterDialogTest, ASecondCopyIsRefusedAndTheFirstGoesOn) {
  ASSERT_TRUE(folders.MakePackage({Image("B0000001", "B070", "1.02", "R1", 16)}));
  CUpdaterDlg first(Settings());
  ASSERT_TRUE(first.OnInitDialog());
  {
    // The refused copy lives in an inner block so that its destructor has run before the first
    // copy's files are checked. Its clean-up must not touch the folder or the lock of the copy
    // that is still running.
    CUpdaterDlg second(Settings());
    EXPECT_FALSE(second.OnInitDialog());
  }
  EXPECT_EQ(Boxes(ui.recorder), (std::vector<std::pair<std::u16string, std::u16string>>{
                                    {U("Program has already executed!"), U("Reflasher")}}));
  // The first copy keeps its files; once it has ended another copy may start.
  EXPECT_EQ(access((first.TempFolder() + "/Download").c_str(), F_OK), 0);
  // Ending the dialog must free the lock at once: the object named first still exists when the
  // third copy starts.
  first.reject();
  CUpdaterDlg third(Settings());
  EXPECT_TRUE(third.OnInitDialog());
}

// A start-up that cannot make its lock or write its USB helper says why, in
// place of a word about another copy that does not run or of nothing at
// all; and no part of the helper stays to be run.
TEST_F(UpdaterDialogTest, ALockOrHelperThatCannotBeWrittenIsToldWithItsCause) {
  ASSERT_TRUE(folders.MakePackage({Image("B0000001", "B070", "1.02", "R1", 16)}));
  {
    UpdaterSettings settings = Settings();
    // The folder "missing" does not exist, so the lock file cannot be created. That ends the
    // start-up, unlike the two failures below, which only rule out USB updates and let the dialog
    // open.
    settings.lockPath = folders.temp + "/missing/instance.lock";
    CUpdaterDlg dialog(settings);
    EXPECT_FALSE(dialog.OnInitDialog());
    EXPECT_EQ(Boxes(ui.recorder),
              (std::vector<std::pair<std::u16string, std::u16string>>{
                  {U(("Reflasher cannot make its lock file " + settings.lockPath + ": No such file or directory")
                         .c_str()),
                   U("Reflasher")}}));
  }
  {
    ScopedUiRecorder local;
    UpdaterSettings settings = Settings();
    // The second file cannot be written: the first goes too.
    static const uint8_t bytes[] = {1, 2, 3};
    // A list that is not empty replaces the files the program carries. "Download" can be written;
    // the second name points into a subfolder that does not exist and fails. The first must then
    // be removed again, which leaves only the folder and its ".held" lock.
    settings.carriedFiles = {{"Download", bytes, 0700}, {"missing/libzebusb.so", bytes, 0600}};
    CUpdaterDlg dialog(settings);
    ASSERT_TRUE(dialog.OnInitDialog());
    const std::string folder = dialog.TempFolder();
    EXPECT_EQ(Boxes(local.recorder),
              (std::vector<std::pair<std::u16string, std::u16string>>{
                  {U(("Reflasher cannot write " + folder +
                      "/missing/libzebusb.so: No such file or directory. Updates over USB cannot run.")
                         .c_str()),
                   U("Reflasher")}}));
    const std::string name = folder.substr(folder.rfind('/') + 1);
    EXPECT_EQ(folders.TempEntries(), (std::vector<std::string>{name, name + "/.held"}));
  }
  {
    ScopedUiRecorder local;
    const std::string gone = folders.temp + "/gone";
    setenv("TMPDIR", gone.c_str(), 1);
    CUpdaterDlg dialog(Settings());
    const bool started = dialog.OnInitDialog();
    // TMPDIR is put back before the assertion, because a failing ASSERT leaves the test body at
    // once and later code would keep the missing folder.
    setenv("TMPDIR", folders.temp.c_str(), 1);
    ASSERT_TRUE(started);
    EXPECT_EQ(Boxes(local.recorder),
              (std::vector<std::pair<std::u16string, std::u16string>>{
                  {U(("Reflasher cannot make a folder in " + gone +
                      ": No such file or directory. Updates over USB cannot run.")
                         .c_str()),
                   U("Reflasher")}}));
  }
}

// An Ethernet update through the destination dialog's static address.
class EthernetUpdateTest : public UpdaterDialogTest {
 protected:
  // The panels of these tests report model B0000001, which is the second image. An update that
  // simply took the first record would send the wrong bytes and fail. Its 20000 bytes also leave
  // room for several progress steps. StoredImage() repeats both sizes, so they must be changed
  // together.
  void SetUp() override {
    ASSERT_TRUE(folders.MakePackage({Image("A1000002", "A31PKRN2", "1.0900", "R3", 100),
                                     Image("B0000001", "B070", "1.02", "R1|R2", 20000)}));
  }

  // Settings whose destination dialog is given the address (127.0.0.1
  // unless told) and the port.
  UpdaterSettings To(uint16_t port, uint32_t to = 0x7F000001) {
    UpdaterSettings settings = Settings();
    // Port and address are captured by value, since the dialog calls this long after To() has
    // returned.
    settings.onDestination = [port, to](CDestinationDlg& destination) {
      // The callback runs before the destination dialog does, so the input is put off with a zero
      // timer until the dialog's event loop turns. Naming the dialog as the timer's context drops
      // the call if the dialog is destroyed first.
      QTimer::singleShot(0, &destination, [&destination, port, to] {
        auto* address = Control<CIpAddressCtrl>(&destination, 1014);
        address->SetAddress(to);
        Control<QLineEdit>(&destination, 1021)->setText(QString::number(port));
        Control<QPushButton>(&destination, 1)->click();
      });
    };
    return settings;
  }

  // Clicks Update, noting the values the progress bar shows.
  void Update(CUpdaterDlg& dialog, std::vector<int>* progress = nullptr, const FakePanelServer* panel = nullptr) {
    // The click at the end returns only when the sessions it started are over, so everything that
    // watches them is set up before it and works from the event loops running inside the click.
    QTimer watch;
    if (progress != nullptr) {
      // Every value the bar takes, however fast the transfer runs.
      QObject::connect(&watch, &QTimer::timeout, [progress, &watch] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
          // "157" is the session window. The information session shows no window, so the visible
          // one belongs to the update, and only its progress is noted.
          if (window->objectName() != "157" || !window->isVisible()) continue;
          auto* bar = window->findChild<QProgressBar*>("1004");
          // The current value is stored before the signal is connected: the handler compares with
          // progress->back(), which needs at least one entry.
          progress->push_back(bar->value());
          // With the local timer as context, the connection ends when Update() returns, and
          // nothing writes to the caller's list afterwards.
          QObject::connect(bar, &QProgressBar::valueChanged, &watch, [progress](int value) {
            if (progress->back() != value) progress->push_back(value);
          });
          // One hit is enough. Another tick would connect the bar a second time.
          watch.stop();
        }
      });
      watch.start(5);
    }
    const UpdateGuard guard(dialog, panel);
    Control<QPushButton>(&dialog, 1001)->click();
    // The text after << is evaluated only when the check fails, so the null of a good run is never
    // printed.
    EXPECT_EQ(guard.RanOut(), nullptr) << guard.RanOut();
  }

  std::vector<uint8_t> StoredImage(size_t index) {
    // The records' images lie one after the other from the start of the file,
    // each followed by its CRC-32.
    std::ifstream in(folders.program + "/Firmware.bin", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The sizes of the images made in SetUp(), each with its four CRC bytes. Index 1 therefore
    // starts at offset 104 and is 20004 bytes long. The result includes the CRC, because the panel
    // is sent it too.
    const size_t sizes[] = {100 + 4, 20000 + 4};
    size_t offset = 0;
    for (size_t i = 0; i < index; ++i) offset += sizes[i];
    return std::vector<uint8_t>(file.begin() + static_cast<long>(offset),
                                file.begin() + static_cast<long>(offset + sizes[index]));
  }
};

TEST_F(EthernetUpdateTest, SendsTheImageOfThePanelsModelWithProgress) {
  FakePanelConfig config;
  config.modelCode = 0xB0000001;
  // Model B070 and ROM type R2 both fit the second image, whose list is "R1|R2", so the
  // information session lets the update go on.
  config.infoText = "Model Type: QMX-B070\r\nFlashRom: 16MB (R2)\r\nBattery(%): 100 (0)\r\n";
  FakePanelServer panel(config);
  ASSERT_TRUE(panel.Start());
  CUpdaterDlg dialog(To(panel.Port()));
  ASSERT_TRUE(dialog.OnInitDialog());
  dialog.show();
  std::vector<int> progress;
  Update(dialog, &progress, &panel);
  // The panel works beside the dialog and may note the end of the transfer a little later, hence
  // the wait. The count is tested first because Logs()[1] exists only once the second connection
  // has been made.
  ASSERT_TRUE(WaitFor([&] { return panel.Connections() == 2 && panel.Logs()[1].finished; }, 60000));
  EXPECT_EQ(Boxes(ui.recorder), (std::vector<std::pair<std::u16string, std::u16string>>{
                                    {U("The firmware update is complete."), U("Reflasher")}}));
  const std::vector<FakePanelLog> logs = panel.Logs();
  EXPECT_EQ(logs[0].announcedTotal, 0u);  // the information session sends no image
  const std::vector<uint8_t>& stream = logs[1].stream;
  ASSERT_EQ(stream.size(), logs[1].announcedTotal);
  const std::vector<uint8_t> image = StoredImage(1);
  // The stream may begin with other data, so only its tail is compared with the image. This check
  // keeps the iterator below from pointing before the start of a short stream.
  ASSERT_GE(stream.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), stream.end() - static_cast<long>(image.size())));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // Repeated values were left out, so more than two entries mean the bar showed steps between its
  // first value and 100 and did not simply jump.
  EXPECT_GT(progress.size(), 2u);
  EXPECT_TRUE(dialog.isEnabled());
}

TEST_F(EthernetUpdateTest, ThePanelFoundByTheSearchIsUpdated) {
  if (!InPrivateNamespace()) GTEST_SKIP() << "broadcasts only inside a private network namespace (scripts/netns-run)";
  FakePanelConfig config;
  config.modelCode = 0xB0000001;
  config.infoText = "Model Type: QMX-B070\r\nFlashRom: 16MB (R1)\r\n";
  FakePanelServer panel(config);
  ASSERT_TRUE(panel.Start());
  ASSERT_TRUE(panel.AnswerSearch(23366, "Press 1", "QMX-B070"));
  UpdaterSettings settings = Settings();
  // The search must ask on the port the fake panel answers on, 23366. The local port has to
  // differ, because both ends run on the same machine.
  settings.searchOptions.panelPort = 23366;
  settings.searchOptions.localPort = 23367;
  settings.searchMs = 1000;
  settings.onDestination = [](CDestinationDlg& destination) {
    QTimer::singleShot(0, &destination, [&destination] { Control<QCheckBox>(&destination, 1016)->click(); });
    auto* poll = new QTimer(&destination);
    QObject::connect(poll, &QTimer::timeout, [&destination, poll] {
      auto* list = Control<QTreeWidget>(&destination, 1015);
      // The first panel may be listed while the search still runs, so Start waits for both: the
      // search over and an entry in the list.
      if (destination.Searching() || list->topLevelItemCount() == 0) return;
      // Stopped before the click, so that no further tick presses Start again while the dialog
      // closes.
      poll->stop();
      list->setCurrentItem(list->topLevelItem(0));
      Control<QPushButton>(&destination, 1)->click();
    });
    poll->start(20);
  };
  CUpdaterDlg dialog(settings);
  ASSERT_TRUE(dialog.OnInitDialog());
  Update(dialog, nullptr, &panel);
  ASSERT_EQ(panel.Connections(), 2);
  const std::vector<FakePanelLog> logs = panel.Logs();
  EXPECT_TRUE(logs[1].finished);
  const std::vector<uint8_t> image = StoredImage(1);
  const std::vector<uint8_t>& stream = logs[1].stream;
  ASSERT_GE(stream.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), stream.end() - static_cast<long>(image.size())));
  EXPECT_EQ(Boxes(ui.recorder), (std::vector<std::pair<std::u16string, std::u16string>>{
                                    {U("The firmware update is complete."), U("Reflasher")}}));
}

TEST_F(EthernetUpdateTest, AskingTheProgramToEndStopsTheUpdateAndRemovesItsFiles) {
  FakePanelConfig config;
  config.modelCode = 0xB0000001;
  config.infoText = "Model Type: QMX-B070\r\nFlashRom: 16MB (R2)\r\n";
  FakePanelServer panel(config);
  ASSERT_TRUE(panel.Start());
  CUpdaterDlg dialog(To(panel.Port()));
  ASSERT_TRUE(dialog.OnInitDialog());
  dialog.show();
  // The information session shows no window, so "157" appears only once the update session runs,
  // and the request to close arrives in the middle of it. The returned object is kept so that the
  // watch lasts through the update.
  const auto closeOnInfo = WhenModalShows("157", [&dialog](QDialog*) { dialog.RequestClose(); });
  Update(dialog, nullptr, &panel);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(folders.TempEntries().empty());
  // Two connections show that the update session had really begun; its log must not be finished,
  // since the transfer was broken off.
  ASSERT_EQ(panel.Connections(), 2);
  EXPECT_FALSE(panel.Logs()[1].finished);
}

TEST_F(EthernetUpdateTest, APanelRefusedByTheInformationIsNotUpdated) {
  // In the first case ROM type R9 is not in the image's "R1|R2". In the second the reported model
  // name differs although the model code fits. In the third nothing is expected to listen on port
  // 1, so not even the information session connects.
  const struct {
    const char* infoText;
    uint16_t port;  // 0: the fake panel's
    std::vector<std::pair<const char*, const char*>> boxes;
  } cases[] = {
      {"Model Type: QMX-B070\r\nFlashRom: 16MB (R9)\r\n", 0, {{"Rom Type is not match", "Error"}}},
      {"Model Type: QMX-B071\r\nFlashRom: 16MB (R2)\r\n", 0, {{"Rom Type is not match", "Error"}}},
      {"", 1, {{"Ethernet can't be opened !!!", "Reflasher"}}},
  };
  for (const auto& c : cases) {
    ScopedUiRecorder local;
    FakePanelConfig config;
    config.modelCode = 0xB0000001;
    config.infoText = c.infoText;
    FakePanelServer panel(config);
    ASSERT_TRUE(panel.Start());
    CUpdaterDlg dialog(To(c.port != 0 ? c.port : panel.Port()));
    ASSERT_TRUE(dialog.OnInitDialog());
    Update(dialog, nullptr, &panel);
    std::vector<std::pair<std::u16string, std::u16string>> expected;
    for (const auto& [text, caption] : c.boxes) expected.emplace_back(U(text), U(caption));
    EXPECT_EQ(Boxes(local.recorder), expected) << c.infoText;
    // The first connection is the information session. A second one would mean that an update was
    // started in spite of the refusal.
    EXPECT_LE(panel.Connections(), 1) << c.infoText;
    dialog.reject();
  }
}

TEST_F(UpdaterDialogTest, UsbModeWithoutAPanelSaysSo) {
  ASSERT_TRUE(folders.MakePackage({Image("B0000001", "B070", "1.02", "R1", 16)}));
  CUpdaterDlg dialog(Settings());
  ASSERT_TRUE(dialog.OnInitDialog());
  Control<QRadioButton>(&dialog, 1002)->click();
  Control<QPushButton>(&dialog, 1001)->click();
  const auto boxes = Boxes(ui.recorder);
  ASSERT_FALSE(boxes.empty());
  // How many boxes appear is left open; what matters is that there is at least one and that none
  // says anything else.
  for (const auto& box : boxes) {
    EXPECT_EQ(box.first, U("Failed to enable USB port"));
    EXPECT_EQ(box.second, U("Reflasher"));
  }
  EXPECT_TRUE(dialog.isEnabled());
}

TEST_F(EthernetUpdateTest, ThePasswordMarkAsksForThePasswordBeforeTheUpdate) {
  FakePanelConfig config;
  config.modelCode = 0xB0000001;
  // The (1) after the battery level is the password mark. The plain update test sends (0) there
  // and gets through without a password.
  config.infoText = "Model Type: QMX-B070\r\nFlashRom: 16MB (R1)\r\nBattery(%): 100 (1)\r\n";
  FakePanelServer panel(config);
  ASSERT_TRUE(panel.Start());
  CUpdaterDlg dialog(To(panel.Port()));
  ASSERT_TRUE(dialog.OnInitDialog());
  bool asked = false;
  const auto cancelPassword = WhenModalShows("130", [&asked](QDialog* password) {
    asked = true;
    password->reject();
  });
  Update(dialog, nullptr, &panel);
  EXPECT_TRUE(asked);
  // Cancelling the password ends the update before anything is sent.
  ASSERT_TRUE(WaitFor([&] { return panel.Connections() == 1; }, 60000));
  EXPECT_TRUE(ui.recorder.Boxes().empty());
}

// The next Update offers the last Start's address, port and search again.
TEST_F(EthernetUpdateTest, TheDestinationDialogKeepsTheLastChoice) {
  FakePanelConfig config;
  config.modelCode = 0xB0000001;
  config.infoText = "Model Type: QMX-B070\r\nFlashRom: 16MB (R2)\r\n";
  FakePanelServer panel(config);
  ASSERT_TRUE(panel.Start());
  UpdaterSettings settings = Settings();
  std::vector<DestinationChoice> offered;
  // Choice() is read before anything is entered, so it shows what the dialog offers by itself. The
  // list is captured by reference and outlives the dialog; the port is copied.
  settings.onDestination = [&offered, port = panel.Port()](CDestinationDlg& destination) {
    offered.push_back(destination.Choice());
    const bool first = offered.size() == 1;
    QTimer::singleShot(0, &destination, [&destination, first, port] {
      if (first) {
        destination.activateWindow();
        // Keys go to the widget with the focus, which only an active window has.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&destination));
        // In front of the "0" the field shows, where the caret would go.
        auto* field = Control<CIpAddressCtrl>(&destination, 1014)->findChild<QLineEdit*>("field0");
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(1, field->height() / 2));
        // The focus widget is asked for again at each key, because the focus moves from one
        // address field to the next while the address is typed.
        for (char c : std::string("127.0.0.1")) QTest::keyClick(destination.focusWidget(), c);
        Control<QLineEdit>(&destination, 1021)->setText(QString::number(port));
      }
      // The first dialog is started with button 1, the second closed with button 2. Only the first
      // Update therefore reaches the panel, with its information and its update session: two
      // connections in all.
      Control<QPushButton>(&destination, first ? 1 : 2)->click();
    });
  };
  CUpdaterDlg dialog(settings);
  ASSERT_TRUE(dialog.OnInitDialog());
  Update(dialog, nullptr, &panel);
  Update(dialog, nullptr, &panel);
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0].address, 0u);
  EXPECT_EQ(offered[0].port, 12346);
  EXPECT_EQ(offered[1].address, 0x7F000001u);
  EXPECT_EQ(offered[1].port, panel.Port());
  EXPECT_FALSE(offered[1].automatic);
  EXPECT_EQ(panel.Connections(), 2);
}

TEST_F(EthernetUpdateTest, ClosingTheDestinationDialogStartsNoSession) {
  FakePanelServer panel(FakePanelConfig{});
  ASSERT_TRUE(panel.Start());
  UpdaterSettings settings = Settings();
  settings.onDestination = [](CDestinationDlg& destination) {
    QTimer::singleShot(0, &destination, [&destination] { Control<QPushButton>(&destination, 2)->click(); });
  };
  CUpdaterDlg dialog(settings);
  ASSERT_TRUE(dialog.OnInitDialog());
  Control<QPushButton>(&dialog, 1001)->click();
  // Gives a session started by mistake the chance to connect before the connections are counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(panel.Connections(), 0);
  EXPECT_TRUE(ui.recorder.Boxes().empty());
}

// An address no panel can have fails as a connection that cannot be made,
// the destination dialog's start value 0.0.0.0 among them, which Linux
// would take to the panel listening on this machine.
TEST_F(EthernetUpdateTest, AnAddressNoPanelCanHaveIsAConnectionThatCannotBeMade) {
  FakePanelConfig config;
  config.modelCode = 0xB0000001;
  config.infoText = "Model Type: QMX-B070\r\nFlashRom: 16MB (R2)\r\n";
  FakePanelServer panel(config);
  ASSERT_TRUE(panel.Start());
  for (const uint32_t address : {0x00000000u, 0xFFFFFFFFu, 0xE0000001u, 0xF0000001u}) {
    SCOPED_TRACE(address);
    // The panel serves all rounds, so its count is taken before the update and must be the same
    // afterwards.
    const int connections = panel.Connections();
    ScopedUiRecorder local;
    CUpdaterDlg dialog(To(panel.Port(), address));
    ASSERT_TRUE(dialog.OnInitDialog());
    Update(dialog, nullptr, &panel);
    EXPECT_EQ(Boxes(local.recorder), (std::vector<std::pair<std::u16string, std::u16string>>{
                                         {U("Ethernet can't be opened !!!"), U("Reflasher")}}));
    EXPECT_EQ(panel.Connections(), connections);
    dialog.reject();
  }
}

}  // namespace
