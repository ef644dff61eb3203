// Printing of the screen image (command 32793): one page with the panel
// picture at one point per panel pixel, shrunk to the printable area with its
// proportions kept, through CPrintRX.
//
// The caller copies the frame under the view lock and releases the lock
// before calling: the print dialog is modal and may stay open for long, and
// the threads that wait for the lock may be the ones a closing session joins.
#pragma once
#include <QImage>

class CPrintRX;

// The command's steps on the printing class: the print dialog, the document,
// the page with the frame (repeated for copies the printer cannot make
// itself), the end of the document. False when cancelled or the frame is
// empty, without a message; the dialog step says when no printer is set up.
bool PrintScreenImage(CPrintRX& print, const QImage& frame);
