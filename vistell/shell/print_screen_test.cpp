// Screen prints into PDF files, read back by pdfimages.
#include "vistell/shell/print_screen.h"

#include <gtest/gtest.h>

#include <QAbstractPrintDialog>
#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTimer>
#include <filesystem>
#include <sstream>

#include "vistell/link/http_server_test_util.h"
#include "vistell/shell/shell_test_util.h"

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

void SetUpPdf(QPrinter& printer, const std::string& path, int dpi, QSizeF pagePoints) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(path));
  printer.setResolution(dpi);
  printer.setFullPage(true);
  printer.setPageLayout(QPageLayout(QPageSize(pagePoints, QPageSize::Point), QPageLayout::Portrait, QMarginsF(),
                                    QPageLayout::Point));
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
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdf(printer, pdf, c.dpi, c.page);
    ASSERT_TRUE(PrintScreenImage(&printer, Frame(c.frameWidth, c.frameHeight)));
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
  QPrinter printer(QPrinter::HighResolution);
  SetUpPdf(printer, pdf, 72, {400, 300});
  printer.setCopyCount(2);
  ASSERT_TRUE(PrintScreenImage(&printer, Frame(80, 40)));
  const auto images = ListImages(pdf);
  const int expectedPages = printer.supportsMultipleCopies() ? 1 : 2;
  ASSERT_EQ(static_cast<int>(images.size()), expectedPages);
  EXPECT_EQ(images.back().page, expectedPages);
}

TEST(PrintScreen, CancelledDialogPrintsNothing) {
  QTimer::singleShot(200, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  EXPECT_FALSE(PrintScreenWithDialog(nullptr, Frame(80, 40)));
  EXPECT_FALSE(PrintScreenImage(nullptr, Frame(80, 40)));
}

}  // namespace
