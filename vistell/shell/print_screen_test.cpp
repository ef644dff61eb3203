// Screen prints through CPrintRX into PDF files, read back by pdfimages.
#include "vistell/shell/print_screen.h"

#include <gtest/gtest.h>

#include <QAbstractPrintDialog>
#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/codepage.h"
#include "platform/testing/private_mount.h"
#include "vistell/link/testing/http_server_test_util.h"
#include "vistell/shell/print_rx.h"
#include "vistell/shell/testing/shell_test_util.h"
#include "widgets/testing/armed_timer.h"

namespace {

struct PdfImage {
  int page, width, height;
};

std::vector<PdfImage> ListImages(const std::string& pdf) {
  int status = -1;
  std::istringstream lines(link_test::RunCommand("pdfimages -list '" + pdf + "'", &status));
  std::vector<PdfImage> images;
  std::string line;
  int row = 0;
  while (std::getline(lines, line)) {
    if (row++ < 2) continue;  // the heading and its rule
    std::istringstream fields(line);
    PdfImage image{};
    int number = 0;
    std::string type;
    fields >> image.page >> number >> type >> image.width >> image.height;
    if (type == "image") images.push_back(image);
  }
  EXPECT_EQ(status, 0);
  return images;
}

// A print dialog that the user leaves with a PDF file of that page size.
CPrintRX::PrintDialog PdfDialog(const std::string& path, int dpi, QSizeF pagePoints, int copies = 1) {
  return [=](QPrinter& printer, QWidget*) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    printer.setResolution(dpi);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(pagePoints, QPageSize::Point), QPageLayout::Portrait, QMarginsF(),
                                      QPageLayout::Point));
    printer.setCopyCount(copies);
    return true;
  };
}

QImage Frame(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(30, 120, 200));
  return image;
}

TEST(PrintScreen, OnePageWithThePictureOfThePlannedSize) {
  ScopedTempFolder folder;
  struct Case {
    int frameWidth, frameHeight, dpi;
    QSizeF page;
    int width, height;
  } cases[] = {
      // Wider than the page: fills its width, proportions kept.
      {800, 480, 72, {400, 300}, 400, 240},
      // Taller than the page after that: fills its height.
      {300, 600, 72, {400, 300}, 150, 300},
      // Fits: one point per panel pixel, never enlarged.
      {100, 50, 144, {400, 300}, 200, 100},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string pdf = folder.path + "/print" + std::to_string(n++) + ".pdf";
    CPrintRX print(nullptr, PdfDialog(pdf, c.dpi, c.page));
    ASSERT_TRUE(PrintScreenImage(print, Frame(c.frameWidth, c.frameHeight)));
    const auto images = ListImages(pdf);
    ASSERT_EQ(images.size(), 1u) << pdf;
    EXPECT_EQ(images[0].page, 1);
    EXPECT_EQ(images[0].width, c.width) << c.frameWidth;
    EXPECT_EQ(images[0].height, c.height) << c.frameWidth;
  }
}

TEST(PrintScreen, CopiesThePrinterCannotMakeArePages) {
  ScopedTempFolder folder;
  const std::string pdf = folder.path + "/copies.pdf";
  bool makesCopies = false;
  CPrintRX print(nullptr, [&](QPrinter& printer, QWidget* parent) {
    const bool ok = PdfDialog(pdf, 72, {400, 300}, 2)(printer, parent);
    makesCopies = printer.supportsMultipleCopies();
    return ok;
  });
  ASSERT_TRUE(PrintScreenImage(print, Frame(80, 40)));
  const auto images = ListImages(pdf);
  const int expectedPages = makesCopies ? 1 : 2;
  ASSERT_EQ(static_cast<int>(images.size()), expectedPages);
  EXPECT_EQ(images.back().page, expectedPages);
}

// The printing class on its own: a picture given in points lands on the page
// at the top left, converted at the printer's resolution and shrunk to fit.
TEST(PrintRX, PrintBitmapTakesPointsAndShrinksToThePage) {
  ScopedTempFolder folder;
  const std::string pdf = folder.path + "/rx.pdf";
  // 600 dpi on a page 576 points (4800 pixels) wide: 799 x 479 points are
  // 6658 x 3992 pixels, shrunk to 4800 x 2877 (3992 x 4800 / 6658, cut).
  CPrintRX print(nullptr, PdfDialog(pdf, 600, {576, 720}));
  ASSERT_EQ(print.BeginPrinting(), 0);
  EXPECT_EQ(print.StartDocument(), 0);
  EXPECT_EQ(print.PageWidth(), 4800);
  EXPECT_EQ(print.PageHeight(), 6000);
  EXPECT_EQ(print.StartPage(), 0);
  EXPECT_EQ(print.PrintBitmap(0, 0, 799, 479, Frame(800, 480), 0, 0, QPainter::CompositionMode_Source), 1);
  print.EndPage();
  EXPECT_EQ(print.EndDocument(), 0);
  const auto images = ListImages(pdf);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 4800);
  EXPECT_EQ(images[0].height, 2877);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PDF that cannot be written whole, in a mount namespace of its own: the
// file printed before stays as it was, nothing else is left in the folder,
// and a box tells the file and the cause.
TEST(PrintScreen, APdfThatCannotBeWrittenKeepsTheEarlierFileAndSaysWhy) {
  ScopedTempFolder scratch;
  const std::string folder = scratch.path + "/out";
  std::filesystem::create_directory(folder);
  const std::string pdf = folder + "/screen.pdf";
  struct Case {
    const char* place;
    bool full;
    const char* cause;
  } cases[] = {{"full disk", true, "No space left on device"}, {"read-only folder", false, "Read-only file system"}};
  for (const Case& c : cases) {
    const platform::PrivateMountRun run = platform::RunInPrivateMounts([&]() -> std::string {
      if (c.full && !platform::MountTinyFileSystem(folder, 64 * 1024)) return "no tmpfs";
      std::ofstream(pdf, std::ios::binary) << "the earlier print";
      if (c.full) {
        // Filled to the last byte.
        const int filler = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        char block[4096] = {};
        while (::write(filler, block, sizeof block) > 0) {
        }
        while (::write(filler, block, 1) > 0) {
        }
        ::close(filler);
      } else if (!platform::MountReadOnly(folder)) {
        return std::string("no read-only mount");
      }
      ScopedUiRecorder ui;
      CPrintRX print(nullptr, PdfDialog(pdf, 72, {400, 300}));
      std::string out = PrintScreenImage(print, Frame(80, 40)) ? "printed" : "not printed";
      out += ReadAll(pdf) == "the earlier print" ? ", earlier file whole" : ", earlier file changed";
      int entries = 0;
      for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
      out += ", entries " + std::to_string(entries);
      for (const auto& box : ui.recorder.Boxes()) out += ", box: " + WideToUtf8(box.text);
      return out;
    });
    if (!run.skipped.empty()) GTEST_SKIP() << "no mount namespace here: " << run.skipped;
    EXPECT_EQ(run.report, std::string("printed, earlier file whole, entries ") + (c.full ? "2" : "1") +
                              ", box: Print " + pdf + " fail: " + c.cause)
        << c.place;
  }
}

TEST(PrintScreen, CancelledDialogPrintsNothing) {
  ScopedTempFolder folder;
  CPrintRX refused(nullptr, [](QPrinter&, QWidget*) { return false; });
  EXPECT_EQ(refused.BeginPrinting(), -1);
  EXPECT_FALSE(PrintScreenImage(refused, Frame(80, 40)));
  // Qt's own dialog, cancelled by the user; only it, only in this test.
  const auto cancel = widgets::testing::ArmedTimer::Every(20, [] {
    if (auto* dialog = qobject_cast<QAbstractPrintDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  CPrintRX print;
  EXPECT_FALSE(PrintScreenImage(print, Frame(80, 40)));
}

}  // namespace
