// The printing class of the print command: it asks the user for a printer,
// opens a document and a page on it, and puts a picture on the page at a
// size given in points (1/72 inch), shrunk to the printable area with its
// proportions kept. Qt PrintSupport stands in for the printer device context.
#pragma once

#include <QImage>
#include <QPainter>
#include <functional>
#include <memory>
#include <string>

class QPrinter;
class QWidget;

class CPrintRX {
 public:
  // Shows the print dialog over the printer; true when the user chose to
  // print. The default is Qt's print dialog without printing to a file;
  // with no printer set up it says so in a message box instead.
  using PrintDialog = std::function<bool(QPrinter& printer, QWidget* parent)>;

  explicit CPrintRX(QWidget* parent = nullptr, PrintDialog dialog = {});
  virtual ~CPrintRX();
  CPrintRX(const CPrintRX&) = delete;
  CPrintRX& operator=(const CPrintRX&) = delete;

  // The print dialog: -1 when it is cancelled or its printer cannot be used,
  // else 0 with the printer and the copies taken from it.
  int BeginPrinting();
  // Named by StringId::kApplicationTitle of the current language; reads the
  // printable area in device pixels. 0.
  int StartDocument();
  // -1 when the printer refuses the page, else 0.
  int StartPage();
  // Draws the source rectangle (sourceX, sourceY, width x height source
  // pixels) as a picture of width x height points at the page's top left,
  // shrunk to the page width and then to the page height; (x, y), also in
  // points, places it inside that picture. 1.
  int PrintBitmap(int x, int y, int width, int height, const QImage& source, int sourceX, int sourceY,
                  QPainter::CompositionMode rop = QPainter::CompositionMode_Source);
  int EndPage();
  // Ends the print job and lets the printer go; a PDF file is written
  // whole or not at all, and a box says why when it cannot be. 0.
  int EndDocument();

  int Copies() const { return copies_; }
  // True when the printer makes the copies itself.
  bool PrinterMakesCopies() const;
  int PageWidth() const { return pageWidth_; }
  int PageHeight() const { return pageHeight_; }

 private:
  QWidget* parent_;
  PrintDialog dialog_;
  std::unique_ptr<QPrinter> printer_;
  QPainter painter_;
  int copies_ = 1;
  int pageWidth_ = 0;
  int pageHeight_ = 0;
  int pagesStarted_ = 0;
  // A PDF file's bytes gather here until the document ends.
  int pdfMemory_ = -1;
  std::string pdfPath_;
};
