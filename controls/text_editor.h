#pragma once

#include <QPlainTextEdit>

namespace korvane::controls {

struct TextEditing;

// A multi-line text box whose cut, copy and paste go through korvane's
// clipboard service.
class TextEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextEditor(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TextEditing editing();
};

} // namespace korvane::controls
