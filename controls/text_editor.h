#pragma once

#include "controls/edit_history.h"
#include "controls/text_lines.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QTextLayout>

#include <list>
#include <memory>
#include <unordered_map>

namespace korvane::controls {

struct TextEditing;

// A multi-line plain text editor without wrapping that holds its text
// exactly: what comes out (toPlainText, a copy, a cut) is what went in,
// every code point and line break as it was, plus what the user typed.
//
// QPlainTextEdit lays out the whole document on the window thread (seconds
// for 20 MB, 16 s and 1.9 GB for 50 MB on one line) and rewrites the text
// on the way out (a no-break space becomes a space, U+2028 and CR LF become
// LF). This editor keeps the text as its only truth, indexes its line
// starts (TextLines), and lays out only what shows: the visible lines, and
// of a line longer than `chunkLength` characters only the stretches that
// show. Cut, copy and paste go through korvane's clipboard service.
class TextEditor : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Lines up to this length are laid out whole, longer ones in stretches
    // of this length (tab stops in those stretches count from the stretch).
    static constexpr qsizetype chunkLength = 10000;
    static constexpr int documentMargin = 4;
    static constexpr qreal tabStopDistance = 80;

    explicit TextEditor(QWidget *parent = nullptr);
    ~TextEditor() override;

    const QString &text() const { return m_lines.text(); }
    QString toPlainText() const { return m_lines.text(); }
    // A new text: the caret at its start, the undo history cleared.
    void setPlainText(const QString &text);
    // Replaces the whole text as one edit that can be undone.
    void replaceAll(const QString &text);
    // Replaces the selection (or inserts at the caret) as one edit.
    void insertText(const QString &text);
    void removeSelectedText();

    qsizetype caretPosition() const { return m_caret; }
    qsizetype anchorPosition() const { return m_anchor; }
    void setSelection(qsizetype anchor, qsizetype caret);
    bool hasSelection() const { return m_caret != m_anchor; }
    QString selectedText() const;
    void selectAll();

    void undo();
    void redo();
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    void clearHistory();

    // Where a position shows, in the viewport's coordinates: the caret's
    // rectangle there. For tests and the input method.
    QRect caretRectangle(qsizetype position) const;
    // The position nearest to a point of the viewport.
    qsizetype positionAt(QPointF viewportPoint) const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

Q_SIGNALS:
    void textChanged();
    // A new text was set (setPlainText), not edited.
    void textSet();
    void historyChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Reads and edits the text for screen readers (accessible_text_editor.h).
    friend class AccessibleTextEditor;

    // One undoable change of the text.
    struct Edit {
        enum class Kind { Other, Typing, Backspace, Delete };
        qsizetype position = 0;
        QString removed, inserted;
        qsizetype anchorBefore = 0, caretBefore = 0;
        Kind kind = Kind::Other;
        qint64 bytes() const { return 2 * (removed.size() + inserted.size()) + 64; }
    };

    // A line longer than chunkLength: its stretches' widths, measured where
    // they were laid out, estimated elsewhere.
    struct LongLine {
        std::vector<float> width;
        std::vector<bool> measured;
        mutable std::vector<double> left; // where each stretch starts
        mutable bool leftValid = false;
        double total() const;
        double leftOf(qsizetype chunk) const;
    };

    // A laid-out stretch of a line (the whole line when it is short).
    struct Piece {
        qsizetype line = 0;
        qsizetype chunk = 0;
        qsizetype start = 0, end = 0; // positions in the text
        double left = 0;              // x in the line
        std::shared_ptr<QTextLayout> layout;
    };

    void edit(qsizetype position, qsizetype length, const QString &with, Edit::Kind kind);
    void applyReplace(qsizetype position, qsizetype length, const QString &with);
    void moveCaret(qsizetype position, bool keepAnchor);
    void textReplaced();
    // Tells a listening screen reader where the caret and selection are now.
    void announceCaretMove();

    // Geometry.
    void updateMetrics();
    void updateScrollBars();
    void ensureVisible(qsizetype position);
    qsizetype firstVisibleLine() const;
    int visibleLines() const;
    double lineWidth(qsizetype line) const;
    double estimatedWidth(qsizetype from, qsizetype to) const;
    double averageAdvance(qsizetype from, qsizetype to) const;
    qsizetype chunkCount(qsizetype line) const;
    qsizetype chunkStart(qsizetype line, qsizetype chunk) const;
    qsizetype chunkAt(qsizetype line, qsizetype position) const;
    LongLine &longLine(qsizetype line) const;
    Piece piece(qsizetype line, qsizetype chunk) const;
    Piece pieceAt(qsizetype position) const;
    std::shared_ptr<QTextLayout> layoutOf(qsizetype start, qsizetype end,
                                          const QString &preedit, qsizetype preeditAt) const;
    double xOf(qsizetype position) const; // in the line, without the margin
    QPointF viewportOrigin() const;       // where the content's (0, 0) shows
    void forgetLayout();

    // Movement.
    qsizetype nextCharacter(qsizetype position) const;
    qsizetype previousCharacter(qsizetype position) const;
    qsizetype nextWord(qsizetype position) const;
    qsizetype previousWord(qsizetype position) const;
    qsizetype lineAbove(qsizetype position, int lines) const;
    bool handleMovement(QKeyEvent *event);
    bool handleEditing(QKeyEvent *event);

    TextEditing editing();
    void restartBlinking();

    TextLines m_lines;
    qsizetype m_caret = 0;
    qsizetype m_anchor = 0;
    double m_desiredX = -1; // kept across Up and Down
    EditHistory<Edit> m_history;
    bool m_mergeOpen = false; // the next typed key may join the last edit

    QString m_preedit;
    qsizetype m_preeditCursor = 0;
    bool m_preeditCursorVisible = true;
    QList<QTextLayout::FormatRange> m_preeditFormats;

    qreal m_lineHeight = 1;
    qreal m_ascent = 0;
    mutable double m_widest = 0; // the widest line known, in pixels
    double m_xOffset = 0;
    double m_hScale = 1; // pixels per horizontal scroll bar step
    bool m_selectingWords = false;

    QBasicTimer m_blink;
    bool m_caretShown = true;

    // Where a screen reader was last told the caret and anchor are.
    qsizetype m_announcedCaret = 0;
    qsizetype m_announcedAnchor = 0;

    mutable std::vector<float> m_advances; // estimated advance per UTF-16 unit
    mutable std::unordered_map<qsizetype, LongLine> m_longLines;
    mutable std::list<Piece> m_pieces; // recently laid out, newest first
};

} // namespace korvane::controls
