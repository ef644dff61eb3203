#include "vistell/shell/print_rx.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/replace_file.h"
#include "platform/win_types.h"
#include "vistell/core/message_box.h"
#include "vistell/core/print_layout.h"
#include "vistell/shell/qt_text.h"

namespace {

bool RunQtPrintDialog(QPrinter& printer, QWidget* parent) {
  // Printing to a file stays off: without a printer the dialog would list
  // nothing and its Print would print nowhere, without a word.
  if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    MessageBoxById(MB_OK, StringId::kNoPrinter);
    return false;
  }
  QPrintDialog dialog(&printer, parent);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

CPrintRX::CPrintRX(QWidget* parent, PrintDialog dialog)
    : parent_(parent), dialog_(dialog ? std::move(dialog) : PrintDialog(&RunQtPrintDialog)) {}

CPrintRX::~CPrintRX() {
  if (painter_.isActive()) painter_.end();
  if (pdfMemory_ >= 0) ::close(pdfMemory_);
}

int CPrintRX::BeginPrinting() {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (!dialog_(*printer, parent_) || !printer->isValid()) return -1;
  copies_ = printer->copyCount();
  printer_ = std::move(printer);
  return 0;
}

int CPrintRX::StartDocument() {
  if (!printer_) return 0;
  printer_->setDocName(FromU16(LoadStringById(StringId::kApplicationTitle)));
  const int dpi = printer_->resolution();
  const QRect page = printer_->pageLayout().paintRectPixels(dpi);
  pageWidth_ = page.width();
  pageHeight_ = page.height();
  pagesStarted_ = 0;
  // Qt's PDF engine drops a failed write without a word, so a full disk
  // would leave a cut file under the user's name. The engine writes into
  // memory instead, and the file is put in place whole at the end.
  if (printer_->outputFormat() == QPrinter::PdfFormat && !printer_->outputFileName().isEmpty()) {
    pdfMemory_ = ::memfd_create("print", MFD_CLOEXEC);
    if (pdfMemory_ >= 0) {
      pdfPath_ = printer_->outputFileName().toStdString();
      printer_->setOutputFileName(QString::fromStdString("/proc/self/fd/" + std::to_string(pdfMemory_)));
    }
  }
  return 0;
}

int CPrintRX::StartPage() {
  if (!printer_) return -1;
  // The first page comes with the document; each later one is asked for.
  if (pagesStarted_++ == 0) return painter_.begin(printer_.get()) ? 0 : -1;
  if (!painter_.isActive()) return -1;
  return printer_->newPage() ? 0 : -1;
}

int CPrintRX::PrintBitmap(int x, int y, int width, int height, const QImage& source, int sourceX, int sourceY,
                          QPainter::CompositionMode rop) {
  if (!painter_.isActive() || source.isNull()) return 1;
  const int dpi = printer_->resolution();
  const PrintedSize size = FitPrintedPicture(width, height, dpi, dpi, pageWidth_, pageHeight_);
  if (size.width <= 0 || size.height <= 0) return 1;
  // Stretched once into a picture of the printed size, as the page gets it,
  // rather than left to the printer driver's own scaling.
  QImage printed(size.width, size.height, QImage::Format_RGB32);
  printed.fill(Qt::white);
  {
    QPainter memory(&printed);
    memory.setRenderHint(QPainter::SmoothPixmapTransform);
    memory.drawImage(QRect(PrintMulDiv(x, dpi, 72), PrintMulDiv(y, dpi, 72), size.width, size.height), source,
                     QRect(sourceX, sourceY, width, height));
  }
  painter_.setCompositionMode(rop);
  painter_.drawImage(QPoint(0, 0), printed);
  return 1;
}

int CPrintRX::EndPage() { return 0; }

int CPrintRX::EndDocument() {
  const bool printed = painter_.isActive() && painter_.end();
  printer_.reset();
  if (pdfMemory_ < 0) return 0;
  std::string bytes;
  bool read = printed;
  char block[65536];
  for (off_t at = 0; read;) {
    const ssize_t n = ::pread(pdfMemory_, block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      read = n == 0;
      break;
    }
    bytes.append(block, static_cast<size_t>(n));
    at += n;
  }
  ::close(pdfMemory_);
  pdfMemory_ = -1;
  const int why = !read ? EIO : platform::ReplaceWholeFile(pdfPath_, bytes) ? 0 : errno;
  if (why != 0)
    MessageBoxFormat(MB_OK, "Print %s fail: %s", WideToUtf8(platform::ShownPath(pdfPath_)).c_str(),
                     platform::ReplaceFailureText(pdfPath_, why).c_str());
  return 0;
}

bool CPrintRX::PrinterMakesCopies() const { return printer_ && printer_->supportsMultipleCopies(); }
