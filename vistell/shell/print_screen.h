// Printing of the screen image (command 32793): one page with the panel
// picture at one point per panel pixel, shrunk to the printable area with its
// proportions kept.
//
// The caller copies the frame under the view lock and releases the lock
// before calling: the print dialog is modal and may stay open for long, and
// the mirrored screen must not stand still meanwhile.
#pragma once
#include <QImage>

class QPrinter;
class QWidget;

// Prints the frame on the printer as it is set up; the copies the printer
// cannot make itself are sent as repeated pages. False when the printer
// cannot be opened or the frame is empty.
bool PrintScreenImage(QPrinter* printer, const QImage& frame);

// The command: the print dialog over the parent (printing to a file not
// offered), then the page. False when cancelled or nothing could be printed;
// no message either way.
bool PrintScreenWithDialog(QWidget* parent, const QImage& frame);
