#include "controls/text_editor.h"

#include "controls/text_editing.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCursor>

namespace korvane::controls {

TextEditor::TextEditor(QWidget *parent) : QPlainTextEdit(parent) {}

TextEditing TextEditor::editing()
{
    TextEditing e;
    e.selectedText = [this] {
        // Paragraphs come back separated by U+2029; the clipboard wants lines.
        return textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    };
    e.deleteSelection = [this] { textCursor().removeSelectedText(); };
    e.insertText = [this](const QString &text) { insertPlainText(text); };
    e.undo = [this] { undo(); };
    e.redo = [this] { redo(); };
    e.selectAll = [this] { selectAll(); };
    e.canUndo = [this] { return document()->isUndoAvailable(); };
    e.canRedo = [this] { return document()->isRedoAvailable(); };
    e.readOnly = isReadOnly();
    return e;
}

void TextEditor::keyPressEvent(QKeyEvent *event)
{
    if (!handleClipboardKey(this, event, editing()))
        QPlainTextEdit::keyPressEvent(event);
}

void TextEditor::contextMenuEvent(QContextMenuEvent *event)
{
    showEditMenu(this, event, editing());
}

void TextEditor::mouseReleaseEvent(QMouseEvent *event)
{
    // No paste of the X selection with the middle button: it would be read
    // on the window thread without a deadline.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QPlainTextEdit::mouseReleaseEvent(event);
}

} // namespace korvane::controls
