#pragma once

#include <QLineEdit>

namespace korvane::controls {

struct TextEditing;

// A single-line text box that holds a whole text, line breaks included, and
// shows its beginning.
//
// A clipboard text may be tens of megabytes; QLineEdit lays out and paints
// all of it (seconds for 20 MB), so the box shows only a preview and keeps
// the full text beside it. What the user types becomes the full text.
// Cut, copy and paste go through korvane's clipboard service.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    // More than a box of this kind can ever show.
    static constexpr qsizetype previewLength = 1024;

    explicit TextBox(QWidget *parent = nullptr);

    const QString &content() const { return m_content; }
    // Assigning the text the box already holds does nothing.
    void setContent(const QString &text);

Q_SIGNALS:
    void contentChanged();
    void doubleClicked();
    // Before the key's ordinary effect.
    void keyPressed(QKeyEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    TextEditing editing();

    QString m_content;
};

} // namespace korvane::controls
