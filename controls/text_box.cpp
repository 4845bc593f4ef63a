/*
 * Keeps a full text beside a QLineEdit preview of its start and routes every edit into the full
 * text. The box's own edits (setContent, replacing the selection, undo, redo) change m_content
 * first and then redraw the preview through showPreview. Edits that QLineEdit makes inside the
 * preview arrive through textEdited and are diffed back into m_content. Keys, input-method commits
 * and drops that reach past the preview are handled before QLineEdit sees them, and any new edit
 * empties the redo list.
 */
#include "controls/text_box.h"

#include "controls/text_editing.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include <limits>

namespace korvane::controls {

namespace {

bool sameText(const QString &a, const QString &b)
{
    // Checking the size and the data pointer first spares a full comparison when both are the same
    // shared string of many megabytes.
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

bool plainKey(const QKeyEvent *event)
{
    // Shift is left out, so capitals and shifted symbols still count as plain typing.
    return !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// One character before or after `at`; a surrogate pair is one character.
qsizetype previousCharacter(const QString &text, qsizetype at)
{
    // Positions are in the full text; stepping over a whole surrogate pair keeps a deletion from
    // leaving half of one.
    if (at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate())
        return at - 2;
    return qMax<qsizetype>(at - 1, 0);
}

qsizetype nextCharacter(const QString &text, qsizetype at)
{
    if (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate())
        return at + 2;
    return qMin(at + 1, text.size());
}

} // namespace

TextBox::TextBox(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
    connect(this, &QLineEdit::textEdited, this, &TextBox::takeEditOfPreview);
    // Any move of the caret or the selection by the user forgets the hidden caret. showPreview
    // sets m_showing, so its own moves keep it.
    const auto caretMoved = [this] {
        if (!m_showing)
            m_hiddenCaret.reset();
    };
    connect(this, &QLineEdit::cursorPositionChanged, this, caretMoved);
    connect(this, &QLineEdit::selectionChanged, this, caretMoved);
}

void TextBox::setContent(const QString &text)
{
    if (sameText(text, m_content))
        return;
    m_content = text;
    // Old edits hold positions in the previous text, so they cannot apply to the new one.
    m_undo.clear();
    m_redo.clear();
    showPreview(0);
    Q_EMIT contentChanged();
}

void TextBox::showPreview(qsizetype caret)
{
    m_showing = true;
    // For example, a 5000-character text shows 1024 characters; a caret at 3000 is drawn at 1024,
    // and 3000 is kept in m_hiddenCaret.
    m_shownLength = qMin(m_content.size(), previewLength);
    setText(m_content.left(m_shownLength));
    setCursorPosition(int(qMin(caret, m_shownLength)));
    m_showing = false;
    if (caret > m_shownLength)
        m_hiddenCaret = caret;
    else
        m_hiddenCaret.reset();
}

TextBox::Span TextBox::selectionInContent() const
{
    if (hasSelectedText()) {
        const qsizetype start = selectionStart();
        const qsizetype end = selectionEnd();
        // The whole preview selected counts as the whole text: with 5000 characters and a 1024
        // preview, 0..1024 becomes 0..5000.
        if (start == 0 && end == m_shownLength)
            return {0, m_content.size()};
        return {start, end};
    }
    // Without a selection, a caret hidden past the preview stands for the real position.
    const qsizetype caret = m_hiddenCaret.value_or(cursorPosition());
    return {caret, caret};
}

bool TextBox::reachesBeyondPreview() const
{
    const Span span = selectionInContent();
    // A hidden caret always routes the edit here, even when its span ends exactly where the
    // preview does.
    return m_hiddenCaret || span.end > m_shownLength;
}

QString TextBox::selectedContent() const
{
    const Span span = selectionInContent();
    return m_content.mid(span.start, span.end - span.start);
}

bool TextBox::isOnSelection(QPoint at)
{
    if (!hasSelectedText())
        return false;
    const int position = cursorPositionAt(at);
    // The end is included, so a press just after the last selected character still counts as on
    // the selection.
    return position >= selectionStart() && position <= selectionEnd();
}

void TextBox::replaceSelection(const QString &text) { replaceSpan(selectionInContent(), text); }

void TextBox::replaceSpan(Span span, const QString &text)
{
    // The removed part is taken from the full text, so undo can put it back exactly.
    record({span.start, m_content.mid(span.start, span.end - span.start), text});
}

void TextBox::record(const Edit &edit)
{
    // An edit that changes nothing is neither applied nor recorded, so the undo list never holds
    // empty steps.
    if (edit.removed.isEmpty() && edit.inserted.isEmpty())
        return;
    apply(edit);
    m_undo.append(edit);
    m_redo.clear();
    Q_EMIT contentChanged();
}

void TextBox::apply(const Edit &edit)
{
    m_content.replace(edit.at, edit.removed.size(), edit.inserted);
    // The caret lands after the inserted text; if that is past the preview, showPreview keeps it
    // as the hidden caret.
    showPreview(edit.at + edit.inserted.size());
}

void TextBox::undoEdit()
{
    if (m_undo.isEmpty())
        return;
    const Edit edit = m_undo.takeLast();
    // Undo applies the edit reversed: at the same position, the inserted text goes and the removed
    // text comes back.
    apply({edit.at, edit.inserted, edit.removed});
    m_redo.append(edit);
    Q_EMIT contentChanged();
}

void TextBox::redoEdit()
{
    if (m_redo.isEmpty())
        return;
    const Edit edit = m_redo.takeLast();
    apply(edit);
    m_undo.append(edit);
    Q_EMIT contentChanged();
}

void TextBox::takeEditOfPreview(const QString &edited)
{
    // The preview was m_content.left(m_shownLength); what differs between
    // its old and new text is the edit. The text beyond it stays as it was.
    const QStringView before = QStringView(m_content).left(m_shownLength);
    const qsizetype common = qMin(before.size(), edited.size());
    qsizetype head = 0;
    // For example, a preview "abcd" edited to "abXd" gives head 2 and tail 1 ('d'), so the edit is
    // at 2 with "c" removed and "X" inserted.
    while (head < common && before[head] == edited[head])
        ++head;
    qsizetype tail = 0;
    // Bounding tail by common - head keeps the two from overlapping. For "aa" edited to "aaa",
    // head is 2 and tail 0, so a single "a" is inserted at 2.
    while (tail < common - head
           && before[before.size() - 1 - tail] == edited[edited.size() - 1 - tail])
        ++tail;
    const Edit edit{head, before.mid(head, before.size() - tail - head).toString(),
                    edited.mid(head, edited.size() - tail - head)};
    if (edit.removed.isEmpty() && edit.inserted.isEmpty())
        return;
    m_content.replace(edit.at, edit.removed.size(), edit.inserted);
    // The preview now is the edited text itself, so only its length is updated and the box is not
    // redrawn.
    m_shownLength = edited.size();
    m_undo.append(edit);
    m_redo.clear();
    Q_EMIT contentChanged();
    // A preview cut short by a deletion shows the text that followed it
    // again, once QLineEdit has finished this edit.
    if (m_shownLength < qMin(m_content.size(), previewLength)) {
        // Deferred so that QLineEdit gets no new text while it is still handling this edit. The
        // check is repeated in case a later change has already refilled the preview.
        QTimer::singleShot(0, this, [this] {
            if (m_shownLength < qMin(m_content.size(), previewLength))
                showPreview(cursorPosition());
        });
    }
}

TextEditing TextBox::editing()
{
    TextEditing e;
    e.selectedText = [this] { return selectedContent(); };
    e.deleteSelection = [this] { replaceSelection(QString()); };
    e.insertText = [this](const QString &text) { replaceSelection(text); };
    e.undo = [this] { undoEdit(); };
    e.redo = [this] { redoEdit(); };
    e.selectAll = [this] { selectAll(); };
    e.canUndo = [this] { return !m_undo.isEmpty(); };
    e.canRedo = [this] { return !m_redo.isEmpty(); };
    // Read once, when the TextEditing is built, not at each call.
    e.readOnly = isReadOnly();
    return e;
}

// Typing or deleting where QLineEdit's own edit would act on the preview
// alone: over a selection of all of it, or at a caret beyond it.
bool TextBox::editBeyondPreview(QKeyEvent *event)
{
    const QString typed = event->text();
    // Printable text from an unmodified key replaces the selection in the full text.
    if (plainKey(event) && !typed.isEmpty() && typed.at(0).isPrint()) {
        replaceSelection(typed);
        return true;
    }
    const bool back = event->key() == Qt::Key_Backspace && plainKey(event);
    if (!back && !event->matches(QKeySequence::Delete))
        return false;
    Span span = selectionInContent();
    if (span.start == span.end) {
        // Without a selection, Backspace takes the character before the caret and Delete the one
        // after, in full-text positions.
        if (back)
            span.start = previousCharacter(m_content, span.start);
        else
            span.end = nextCharacter(m_content, span.end);
    }
    replaceSpan(span, QString());
    return true;
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    Q_EMIT keyPressed(event);
    // The handlers in editing() read and replace through the full text rather than through the
    // preview.
    if (handleClipboardKey(this, event, editing()))
        return;
    const bool undo = event->matches(QKeySequence::Undo);
    if (undo || event->matches(QKeySequence::Redo)) {
        // The keys are taken even when the box is read-only, so QLineEdit's own history of the
        // preview never runs.
        if (!isReadOnly())
            undo ? undoEdit() : redoEdit();
        event->accept();
        return;
    }
    // Only edits reaching past the preview are taken here. Others go to QLineEdit and come back
    // through takeEditOfPreview.
    if (!isReadOnly() && reachesBeyondPreview() && editBeyondPreview(event)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TextBox::inputMethodEvent(QInputMethodEvent *event)
{
    const QString committed = event->commitString();
    if (!committed.isEmpty()) {
        // Text an input method commits is typed as a key's text is, so it
        // has the key's effect on whoever listens.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, committed);
        Q_EMIT keyPressed(&typed);
    }
    const bool input = !committed.isEmpty() || !event->preeditString().isEmpty()
                       || event->replacementLength() > 0;
    // A read-only box, an event that brings no input, or an edit that stays within the preview
    // goes to QLineEdit unchanged.
    if (isReadOnly() || !input || !reachesBeyondPreview()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // QLineEdit would replace only the preview's part of the selection (a
    // composition starting replaces it too), or type at the preview's end.
    replaceSelection(committed);
    // The commit is already in the full text, so only the preedit and its attributes go on to
    // QLineEdit, for display.
    QInputMethodEvent rest(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&rest);
    event->accept();
}

void TextBox::contextMenuEvent(QContextMenuEvent *event)
{
    showEditMenu(this, event, editing());
}

void TextBox::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (isReadOnly() || !data->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // setCursorPosition clears any selection, so the dropped text is inserted at the position
    // under the pointer.
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    replaceSelection(data->text());
    setFocus(Qt::MouseFocusReason);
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
    // Emitted after QLineEdit's own double-click handling, so the word it selects is already
    // selected.
    Q_EMIT doubleClicked();
}

} // namespace korvane::controls
