// The message box of both GUI programs. A box answers only with a button
// the user pressed: closed any other way (its window destroyed by another
// program, rejected by whoever closes the open dialogs) it answers as its
// Cancel does, or No where it has none, and a box of a program that is
// asked to end answers Cancel without waiting.
#pragma once

#include <QString>

namespace widgets {

// The answer of the box's default button (what Enter presses): IDOK, ...
int DefaultAnswer(unsigned type);

// Shows a modal box of a message-box type (buttons in the low four bits,
// icon in the next four) over the active window and gives the answer as
// IDOK, IDCANCEL, IDRETRY, IDYES, IDNO, ... GUI thread only.
int ShowMessageBox(const QString& text, const QString& caption, unsigned type);

}  // namespace widgets
