#pragma once

class QKeyEvent;
class QWidget;

namespace korvane::controls {

// Enter or Return on the window's focused push button clicks it, as Space
// does. Qt's buttons answer Enter only inside dialogs; korvane's windows
// are not dialogs, and a keyboard user expects Enter to work all the same.
// A held Enter clicks once. True when the key was taken.
bool clickFocusedButton(QWidget *window, const QKeyEvent *event);

} // namespace korvane::controls
