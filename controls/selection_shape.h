#pragma once

#include <QRect>
#include <QWidget>

namespace korvane::controls {

// A rectangle outline laid over a picture box: black dashes on white, so it
// shows on any picture and hides no more than one pixel line of it. It is a
// widget of its own, never drawn into the picture, and lets the pointer
// through to the box below.
class SelectionShape : public QWidget {
    Q_OBJECT
public:
    explicit SelectionShape(QWidget *parent);

    // The rectangle in the parent's pixels; width and height may be 0.
    QRect selection() const { return m_rect; }
    void setSelection(const QRect &rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect m_rect;
};

} // namespace korvane::controls
