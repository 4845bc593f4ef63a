#pragma once

#include <QLineEdit>
#include <QList>

#include <optional>

namespace korvane::controls {

struct TextEditing;

// A single-line text box that holds a whole text, line breaks included, and
// shows its beginning.
//
// A clipboard text may be tens of megabytes; QLineEdit lays out and paints
// all of it (seconds for 20 MB), so the box shows only a preview and keeps
// the full text beside it. Every edit lands in the full text: an edit in
// the preview changes that part and the rest follows unchanged; a selection
// of the whole preview ("select all") selects the whole text, and cut, copy,
// paste, delete, typing over it, a drop, undo and redo act on it. Cut, copy
// and paste go through korvane's clipboard service.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    // More than a box of this kind can ever show.
    static constexpr qsizetype previewLength = 1024;

    explicit TextBox(QWidget *parent = nullptr);

    const QString &content() const { return m_content; }
    // Assigning the text the box already holds does nothing. The edit
    // history starts anew, as with QLineEdit::setText.
    void setContent(const QString &text);

    // The selected part of the whole text: all of it when the whole preview
    // is selected. What a drag of the selection takes.
    QString selectedContent() const;
    // Whether a press at `at` lands on the selected text.
    bool isOnSelection(QPoint at);

Q_SIGNALS:
    void contentChanged();
    void doubleClicked();
    // Before the key's ordinary effect; also for text an input method
    // commits, which is typed text all the same.
    void keyPressed(QKeyEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // One change of the full text: at `at`, `removed` became `inserted`.
    struct Edit {
        qsizetype at = 0;
        QString removed;
        QString inserted;
    };
    struct Span {
        qsizetype start = 0;
        qsizetype end = 0;
    };

    TextEditing editing();
    // The selection (or the caret) in the whole text. A selection of all
    // that is shown is all of the text: the user cannot tell them apart.
    Span selectionInContent() const;
    // True where the selection reaches past the preview or the caret is
    // beyond it, so an edit cannot be left to QLineEdit.
    bool reachesBeyondPreview() const;
    void replaceSelection(const QString &text);
    void replaceSpan(Span span, const QString &text);
    bool editBeyondPreview(QKeyEvent *event);
    void undoEdit();
    void redoEdit();
    void record(const Edit &edit);
    void apply(const Edit &edit);
    // Shows the preview again with the caret at `caret` of the whole text.
    void showPreview(qsizetype caret);
    // QLineEdit changed the preview: the same change, in the whole text.
    void takeEditOfPreview(const QString &edited);

    QString m_content;
    qsizetype m_shownLength = 0; // the preview is m_content.left(m_shownLength)
    // After an edit that left the caret out of sight the box shows it at the
    // preview's end; this is where it really is, until it moves.
    std::optional<qsizetype> m_hiddenCaret;
    bool m_showing = false; // the box itself is changing the preview
    QList<Edit> m_undo;
    QList<Edit> m_redo;
};

} // namespace korvane::controls
