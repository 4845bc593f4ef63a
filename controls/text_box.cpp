#include "controls/text_box.h"

#include "controls/text_editing.h"

#include <QMouseEvent>

#include <limits>

namespace korvane::controls {

namespace {
bool sameText(const QString &a, const QString &b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}
} // namespace

TextBox::TextBox(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
    connect(this, &QLineEdit::textEdited, this, [this](const QString &edited) {
        m_content = edited;
        Q_EMIT contentChanged();
    });
}

void TextBox::setContent(const QString &text)
{
    if (sameText(text, m_content))
        return;
    m_content = text;
    setText(text.size() > previewLength ? text.left(previewLength) : text);
    setCursorPosition(0);
    Q_EMIT contentChanged();
}

TextEditing TextBox::editing()
{
    TextEditing e;
    e.selectedText = [this] { return selectedText(); };
    e.deleteSelection = [this] { del(); };
    e.insertText = [this](const QString &text) { insert(text); }; // an edit, as typing is
    e.undo = [this] { undo(); };
    e.redo = [this] { redo(); };
    e.selectAll = [this] { selectAll(); };
    e.canUndo = [this] { return isUndoAvailable(); };
    e.canRedo = [this] { return isRedoAvailable(); };
    e.readOnly = isReadOnly();
    return e;
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    Q_EMIT keyPressed(event);
    if (!handleClipboardKey(this, event, editing()))
        QLineEdit::keyPressEvent(event);
}

void TextBox::contextMenuEvent(QContextMenuEvent *event)
{
    showEditMenu(this, event, editing());
}

void TextBox::mouseReleaseEvent(QMouseEvent *event)
{
    // No paste of the X selection with the middle button: it would be read
    // on the window thread without a deadline.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TextBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked();
}

} // namespace korvane::controls
