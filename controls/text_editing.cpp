/*
 * Routes cut, copy and paste, whether from clipboard keys or from the edit menu, through
 * platform::clipboard() rather than Qt's clipboard, and reads or changes the text only through the
 * TextEditing callbacks. The key handler and the menu share the same copy, cut and paste helpers,
 * so both treat readOnly and an empty selection the same way. Each clipboard access is wrapped in
 * platform::runHandler with the widget's window.
 */
#include "controls/text_editing.h"

#include "platform/clipboard.h"
#include "platform/guard.h"
#include "platform/services.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace korvane::controls {

namespace {

// An empty selection leaves the clipboard as it was instead of putting an empty string on it.
void copy(QWidget *widget, const TextEditing &editing)
{
    const QString text = editing.selectedText();
    if (text.isEmpty())
        return;
    platform::runHandler(widget->window(), [&] { platform::clipboard().put(text, QImage()); });
}

// Read-only text can be copied but not cut, and a refused cut puts nothing on the clipboard
// either.
void cut(QWidget *widget, const TextEditing &editing)
{
    const QString text = editing.selectedText();
    if (text.isEmpty() || editing.readOnly)
        return;
    platform::runHandler(widget->window(), [&] {
        platform::clipboard().put(text, QImage());
        editing.deleteSelection(); // only once the text is safe on the clipboard
    });
}

// Pastes only when the clipboard reports text; what happens to a current selection is up to the
// insertText callback.
void paste(QWidget *widget, const TextEditing &editing)
{
    if (editing.readOnly)
        return;
    platform::runHandler(widget->window(), [&] {
        platform::Clipboard &board = platform::clipboard();
        if (board.hasText())
            editing.insertText(board.text());
    });
}

// Only used to enable the menu's paste entry, so a failing clipboard disables the entry instead of
// throwing out of menu building.
bool clipboardHasText()
{
    try {
        return platform::clipboard().hasText();
    } catch (...) {
        return false; // an unreadable clipboard has nothing to paste
    }
}

} // namespace

// A matched key is accepted even when nothing happened, e.g. Ctrl+C with no selection, so it goes
// no further; unmatched keys return false for the caller's own handling.
bool handleClipboardKey(QWidget *widget, QKeyEvent *event, const TextEditing &editing)
{
    if (event->matches(QKeySequence::Copy))
        copy(widget, editing);
    else if (event->matches(QKeySequence::Cut))
        cut(widget, editing);
    else if (event->matches(QKeySequence::Paste))
        paste(widget, editing);
    else
        return false;
    event->accept();
    return true;
}

// Each entry's enabled state is computed once, when the menu opens; exec then runs the menu
// modally at the event's screen position.
void showEditMenu(QWidget *widget, QContextMenuEvent *event, const TextEditing &editing)
{
    QMenu menu(widget);
    const bool selected = !editing.selectedText().isEmpty();
    const bool editable = !editing.readOnly;
    menu.addAction(QStringLiteral("元に戻す"), widget, editing.undo)
        ->setEnabled(editable && editing.canUndo());
    menu.addAction(QStringLiteral("やり直し"), widget, editing.redo)
        ->setEnabled(editable && editing.canRedo());
    menu.addSeparator();
    // The [&] captures refer to this function's parameters; they stay valid because the menu and
    // its actions are destroyed when this function returns, after exec.
    menu.addAction(QStringLiteral("切り取り"), widget, [&] { cut(widget, editing); })
        ->setEnabled(editable && selected);
    menu.addAction(QStringLiteral("コピー"), widget, [&] { copy(widget, editing); })
        ->setEnabled(selected);
    menu.addAction(QStringLiteral("貼り付け"), widget, [&] { paste(widget, editing); })
        ->setEnabled(editable && clipboardHasText());
    menu.addAction(QStringLiteral("削除"), widget, editing.deleteSelection)
        ->setEnabled(editable && selected);
    menu.addSeparator();
    // Always enabled, even for empty or read-only text.
    menu.addAction(QStringLiteral("すべて選択"), widget, editing.selectAll);
    menu.exec(event->globalPos());
}

} // namespace korvane::controls
