#pragma once

#include <QString>

#include <functional>

class QContextMenuEvent;
class QKeyEvent;
class QWidget;

namespace korvane::controls {

// Cut, copy and paste of a text widget through korvane's clipboard service.
// Qt's own text widgets read the clipboard on the window thread without a
// deadline, which an owner that never answers turns into a frozen window;
// korvane's service answers from its last reading at once.
struct TextEditing {
    std::function<QString()> selectedText;
    std::function<void()> deleteSelection;
    std::function<void(const QString &)> insertText;
    std::function<void()> undo, redo, selectAll;
    std::function<bool()> canUndo, canRedo;
    bool readOnly = false;
};

// Handles the cut, copy and paste keys; false for any other key.
bool handleClipboardKey(QWidget *widget, QKeyEvent *event, const TextEditing &editing);

// The edit menu, in Japanese, built without asking Qt's clipboard.
void showEditMenu(QWidget *widget, QContextMenuEvent *event, const TextEditing &editing);

} // namespace korvane::controls
