#include "vistell/shell/print_screen.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "vistell/core/message_box.h"
#include "vistell/core/print_layout.h"
#include "vistell/shell/qt_text.h"

namespace {
constexpr int kDocumentNameId = 57344;
}

bool PrintScreenImage(QPrinter* printer, const QImage& frame) {
  if (!printer || frame.isNull()) return false;
  const int dpi = printer->resolution();
  const QRect page = printer->pageLayout().paintRectPixels(dpi);
  const ScreenPrintPlan plan = PlanScreenPrint(frame.width(), frame.height(), dpi, dpi, page.width(), page.height(),
                                               printer->copyCount(), printer->supportsMultipleCopies());
  if (plan.target.width <= 0 || plan.target.height <= 0) return false;
  printer->setDocName(FromU16(LoadStringById(kDocumentNameId)));
  // Stretched once into a picture of the printed size, as the page gets it,
  // rather than left to the printer driver's own scaling.
  const QImage printed = frame.copy(0, 0, plan.sourceWidth, plan.sourceHeight)
                             .scaled(plan.target.width, plan.target.height, Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
  QPainter painter;
  if (!painter.begin(printer)) return false;
  for (int32_t copy = 0; copy < plan.pageRepeats; ++copy) {
    if (copy > 0 && !printer->newPage()) break;
    painter.drawImage(QPoint(plan.targetX, plan.targetY), printed);
  }
  return painter.end();
}

bool PrintScreenWithDialog(QWidget* parent, const QImage& frame) {
  if (frame.isNull()) return false;
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, parent);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
  if (dialog.exec() != QDialog::Accepted) return false;
  return PrintScreenImage(&printer, frame);
}
