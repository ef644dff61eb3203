/*
 * Takes a frame through the print dialog, the document and its planned pages.
 */
#include "vistell/shell/print_screen.h"

#include "vistell/core/print_layout.h"
#include "vistell/shell/print_rx.h"

bool PrintScreenImage(CPrintRX& print, const QImage& frame) {
  if (frame.isNull() || print.BeginPrinting() != 0) return false;
  print.StartDocument();
  // The page size is known only after StartDocument, the copies only after BeginPrinting.
  const ScreenPrintPlan plan = PlanScreenPrint(frame.width(), frame.height(), 72, 72, print.PageWidth(),
                                               print.PageHeight(), print.Copies(), print.PrinterMakesCopies());
  for (int32_t copy = 0; copy < plan.pageRepeats; ++copy) {
    // A refused page ends the repeats, but EndDocument still runs and releases the printer.
    if (print.StartPage() != 0) break;
    print.PrintBitmap(0, 0, plan.sourceWidth, plan.sourceHeight, frame, 0, 0, QPainter::CompositionMode_Source);
    print.EndPage();
  }
  print.EndDocument();
  return true;
}
