#pragma once

#include <QAccessibleWidget>

#include <utility>

namespace korvane::controls {

class TextEditor;

// The viewer's text editor as a screen reader sees it: an editable,
// multi-line text whose characters, words, sentences and lines it can read
// around any offset, with the caret and the selection, which it can also
// move and change, and edits it can make (each one step of the editor's
// undo).
//
// Qt's own implementations of the text boundaries copy and scan the whole
// text on every call, and a screen reader asks for the caret's line at
// every key: seconds for a text of tens of megabytes. These look no further
// than the editor does for a move: the line index for lines, a window
// around the offset for words and sentences. Offsets are UTF-16 units, as
// in QString; a text beyond 2^31 of them is seen up to there.
class AccessibleTextEditor : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit AccessibleTextEditor(TextEditor *editor);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    using QAccessibleWidget::text;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    using Span = std::pair<qsizetype, qsizetype>; // [start, end) in the text
    TextEditor *editor() const;
    // The unit of `type` that holds `position` (0 to the text's size).
    Span unitAt(qsizetype position, QAccessible::TextBoundaryType type) const;
    Span wordOrSentenceAt(qsizetype position, bool sentence) const;
    QString spanText(Span span, int *startOffset, int *endOffset) const;
    // An offset as the interface gives it (-1: the end, -2: the caret), or
    // -1 when there is no such offset.
    qsizetype position(int offset) const;
    void replace(int startOffset, int endOffset, const QString &text);
};

// What the editor tells a screen reader, when one listens: an edit of its
// text, and a move of its caret or selection. A change of more than
// announcedChangeLimit characters goes without its text: each listener
// would get a D-Bus message of megabytes, which no screen reader reads out;
// the caret's move still tells of it.
inline constexpr qsizetype announcedChangeLimit = 1 << 16;
void announceTextChange(TextEditor *editor, qsizetype position, const QString &removed,
                        const QString &inserted);
void announceCaret(TextEditor *editor, qsizetype caret, bool selectionChanged,
                   std::pair<qsizetype, qsizetype> selection);

} // namespace korvane::controls
