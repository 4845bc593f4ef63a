/*
 * Exposes the TextEditor to Qt accessibility as one editable, multi-line text. Screen-reader
 * offsets go through position() into editor positions, and asOffset clamps editor positions back
 * to int offsets. Reading goes through unitAt, which picks a character, word, sentence or line
 * span from the editor's text and its line table m_lines; the before and after queries step to the
 * neighbouring span. Every edit request ends in replace, which calls the editor's edit inside
 * runHandler. The two free functions send Qt accessibility events on behalf of the editor, and
 * only while accessibility is active.
 */
#include "controls/accessible_text_editor.h"

#include "controls/text_editor.h"
#include "platform/guard.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

namespace korvane::controls {

namespace {

// How far a word or a sentence is looked for around an offset, as the
// editor's own word moves do.
constexpr qsizetype boundaryWindow = 4096;

// Qt's text interface counts in int, so any position past INT_MAX is reported as INT_MAX.
int asOffset(qsizetype position) { return int(std::min<qsizetype>(position, INT_MAX)); }

} // namespace

AccessibleTextEditor::AccessibleTextEditor(TextEditor *editor)
    : QAccessibleWidget(editor, QAccessible::EditableText)
{
}

TextEditor *AccessibleTextEditor::editor() const { return static_cast<TextEditor *>(widget()); }

// Both text interfaces are this same object, so a screen reader that finds one can also read and
// edit through it.
void *AccessibleTextEditor::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State AccessibleTextEditor::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

// -1 stands for the text's end and -2 for the caret; any other negative offset, or one past the
// end, gives -1, which callers take as invalid. With 10 characters, offset 10 gives 10 and offset
// 11 gives -1.
qsizetype AccessibleTextEditor::position(int offset) const
{
    const qsizetype size = editor()->text().size();
    if (offset == -1)
        return size;
    if (offset == -2)
        return editor()->caretPosition();
    return offset < 0 || offset > size ? -1 : offset;
}

void AccessibleTextEditor::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    const TextEditor *e = editor();
    // There is at most one selection, at index 0. Its ends are ordered because the anchor may lie
    // after the caret: anchor 8 and caret 3 give 3 and 8.
    if (selectionIndex != 0 || !e->hasSelection()) {
        *startOffset = *endOffset = 0;
        return;
    }
    *startOffset = asOffset(std::min(e->anchorPosition(), e->caretPosition()));
    *endOffset = asOffset(std::max(e->anchorPosition(), e->caretPosition()));
}

int AccessibleTextEditor::selectionCount() const { return editor()->hasSelection() ? 1 : 0; }

void AccessibleTextEditor::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void AccessibleTextEditor::removeSelection(int selectionIndex)
{
    // The selection collapses onto the caret, so the caret does not move.
    if (selectionIndex == 0)
        editor()->setSelection(editor()->caretPosition(), editor()->caretPosition());
}

void AccessibleTextEditor::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    // If either offset is invalid, the request is ignored.
    const qsizetype start = position(startOffset), end = position(endOffset);
    if (selectionIndex == 0 && start >= 0 && end >= 0)
        editor()->setSelection(start, end);
}

int AccessibleTextEditor::cursorPosition() const { return asOffset(editor()->caretPosition()); }

void AccessibleTextEditor::setCursorPosition(int offset)
{
    const qsizetype at = position(offset);
    if (at >= 0)
        editor()->setSelection(at, at);
}

// Offsets are clamped into the text, and a negative end means the end. With 5 characters, text(3,
// -1) gives characters 3 and 4, while text(4, 2) clamps the end up to 4 and gives an empty string.
QString AccessibleTextEditor::text(int startOffset, int endOffset) const
{
    const QString &all = editor()->text();
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, all.size());
    const qsizetype end = endOffset < 0 ? all.size() : std::clamp<qsizetype>(endOffset, start, all.size());
    return all.mid(start, end - start);
}

int AccessibleTextEditor::characterCount() const { return asOffset(editor()->text().size()); }

AccessibleTextEditor::Span AccessibleTextEditor::wordOrSentenceAt(qsizetype at, bool sentence) const
{
    const TextEditor *e = editor();
    const TextLines &lines = e->m_lines;
    const qsizetype line = lines.lineAt(at);
    const qsizetype start = lines.lineStart(line), end = lines.lineEnd(line);
    if (at >= end) // the line break is a unit of its own
        return {end, line + 1 < lines.lineCount() ? lines.lineStart(line + 1) : end};
    // The boundary search covers at most 4096 characters on each side, within the line, so its
    // cost stays bounded on a text that is one long line; a word longer than the window is cut at
    // the window's edge.
    const qsizetype from = std::max(start, at - boundaryWindow);
    const qsizetype to = std::min(end, at + boundaryWindow);
    QTextBoundaryFinder finder(sentence ? QTextBoundaryFinder::Sentence : QTextBoundaryFinder::Word,
                               QStringView(e->text()).mid(from, to - from));
    finder.setPosition(at - from);
    // A result of -1 from the finder means no boundary inside the window, so the span runs to the
    // window's edge (from or to).
    qsizetype first = finder.isAtBoundary() ? at - from : finder.toPreviousBoundary();
    finder.setPosition(at - from);
    qsizetype last = finder.toNextBoundary();
    return {from + std::max<qsizetype>(first, 0), last < 0 ? to : from + last};
}

AccessibleTextEditor::Span AccessibleTextEditor::unitAt(qsizetype at,
                                                        QAccessible::TextBoundaryType type) const
{
    const TextEditor *e = editor();
    const TextLines &lines = e->m_lines;
    const qsizetype size = e->text().size();
    switch (type) {
    case QAccessible::CharBoundary: {
        if (at >= size)
            return {size, size};
        // A low surrogate that follows a high one belongs to the pair, so the span starts one
        // earlier; its end comes from nextCharacter.
        const qsizetype start = at > 0 && e->text().at(at).isLowSurrogate()
                                        && e->text().at(at - 1).isHighSurrogate()
                                    ? at - 1
                                    : at;
        return {start, e->nextCharacter(start)};
    }
    case QAccessible::WordBoundary:
        return wordOrSentenceAt(at, false);
    case QAccessible::SentenceBoundary:
        return wordOrSentenceAt(at, true);
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary: {
        // A plain text's paragraphs are its lines; a line ends after its break.
        const qsizetype line = lines.lineAt(at);
        return {lines.lineStart(line),
                line + 1 < lines.lineCount() ? lines.lineStart(line + 1) : size};
    }
    case QAccessible::NoBoundary:
        break;
    }
    // NoBoundary, like any type not listed, gives the whole text.
    return {0, size};
}

QString AccessibleTextEditor::spanText(Span span, int *startOffset, int *endOffset) const
{
    *startOffset = asOffset(span.first);
    *endOffset = asOffset(span.second);
    return editor()->text().mid(*startOffset, *endOffset - *startOffset);
}

QString AccessibleTextEditor::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int *startOffset, int *endOffset) const
{
    const qsizetype at = position(offset);
    if (at < 0) {
        *startOffset = *endOffset = -1;
        return {};
    }
    return spanText(unitAt(at, boundaryType), startOffset, endOffset);
}

QString AccessibleTextEditor::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                               int *startOffset, int *endOffset) const
{
    const qsizetype at = position(offset);
    if (at < 0) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const Span here = unitAt(at, boundaryType);
    // The unit before is the one holding the position just before this unit's start; a unit
    // starting at 0 has none, so an empty span at 0 is returned.
    if (here.first <= 0)
        return spanText({0, 0}, startOffset, endOffset);
    return spanText(unitAt(here.first - 1, boundaryType), startOffset, endOffset);
}

QString AccessibleTextEditor::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                              int *startOffset, int *endOffset) const
{
    const qsizetype at = position(offset);
    if (at < 0) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const qsizetype size = editor()->text().size();
    const Span here = unitAt(at, boundaryType);
    // The unit after is the one starting where this one ends; if this one reaches the end, an
    // empty span at the end is returned.
    if (here.second >= size)
        return spanText({size, size}, startOffset, endOffset);
    return spanText(unitAt(here.second, boundaryType), startOffset, endOffset);
}

QRect AccessibleTextEditor::characterRect(int offset) const
{
    const qsizetype at = position(offset);
    if (at < 0)
        return {};
    const TextEditor *e = editor();
    const QRect caret = e->caretRectangle(at);
    const TextLines &lines = e->m_lines;
    // The character reaches to where the next one starts; a line break, or
    // the end, is a space wide.
    const int width = at < lines.lineEnd(lines.lineAt(at))
                          ? e->caretRectangle(e->nextCharacter(at)).x() - caret.x()
                          : e->fontMetrics().horizontalAdvance(QLatin1Char(' '));
    // normalized() turns a negative width, where the next character starts further left, into a
    // positive one; the size is at least 1 x 1 and the corner is mapped to screen coordinates.
    const QRect local = QRect(caret.x(), caret.y(), width, caret.height()).normalized();
    return QRect(e->viewport()->mapToGlobal(local.topLeft()), local.size().expandedTo(QSize(1, 1)));
}

int AccessibleTextEditor::offsetAtPoint(const QPoint &point) const
{
    const TextEditor *e = editor();
    // The point is in screen coordinates; a point outside the viewport gives -1.
    const QPoint local = e->viewport()->mapFromGlobal(point);
    if (!e->viewport()->rect().contains(local))
        return -1;
    return asOffset(e->positionAt(local));
}

void AccessibleTextEditor::scrollToSubstring(int startIndex, int)
{
    const qsizetype at = position(startIndex);
    if (at >= 0)
        editor()->ensureVisible(at);
}

QString AccessibleTextEditor::attributes(int, int *startOffset, int *endOffset) const
{
    // One font and colour throughout: no attribute changes anywhere.
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void AccessibleTextEditor::replace(int startOffset, int endOffset, const QString &text)
{
    // Since -1 means the end, insertText(-1, text) appends. Reversed ends are swapped, and an
    // invalid offset drops the edit.
    qsizetype start = position(startOffset), end = position(endOffset);
    if (start < 0 || end < 0)
        return;
    if (start > end)
        std::swap(start, end);
    TextEditor *e = editor();
    // Asked over D-Bus from the event loop: a failure (no memory for the
    // text) is shown, never thrown back into Qt.
    platform::runHandler(e, [&] { e->edit(start, end - start, text, TextEditor::Edit::Kind::Other); });
}

void AccessibleTextEditor::deleteText(int startOffset, int endOffset)
{
    replace(startOffset, endOffset, QString());
}

void AccessibleTextEditor::insertText(int offset, const QString &text) { replace(offset, offset, text); }

void AccessibleTextEditor::replaceText(int startOffset, int endOffset, const QString &text)
{
    replace(startOffset, endOffset, text);
}

void announceTextChange(TextEditor *editor, qsizetype position, const QString &removed,
                        const QString &inserted)
{
    // Nothing is sent for a change longer than announcedChangeLimit or at a position beyond int. A
    // replacement is announced as a removal followed by an insertion at the same position.
    if (!QAccessible::isActive() || position > INT_MAX || removed.size() > announcedChangeLimit
        || inserted.size() > announcedChangeLimit)
        return;
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(editor, int(position), removed);
        QAccessible::updateAccessibility(&event);
    }
    if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(editor, int(position), inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void announceCaret(TextEditor *editor, qsizetype caret, bool selectionChanged,
                   std::pair<qsizetype, qsizetype> selection)
{
    if (!QAccessible::isActive())
        return;
    // The selection event is sent only when the selection changed, with -1 and -1 when nothing is
    // selected; the caret event follows every time.
    if (selectionChanged) {
        const bool none = selection.first == selection.second;
        QAccessibleTextSelectionEvent event(editor, none ? -1 : asOffset(selection.first),
                                            none ? -1 : asOffset(selection.second));
        event.setCursorPosition(asOffset(caret));
        QAccessible::updateAccessibility(&event);
    }
    QAccessibleTextCursorEvent event(editor, asOffset(caret));
    QAccessible::updateAccessibility(&event);
}

} // namespace korvane::controls
