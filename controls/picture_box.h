#pragma once

#include <QFrame>
#include <QImage>

namespace korvane::controls {

// Shows one picture at its own size from the top-left corner of the box,
// clipped to the box and never scaled. The null image shows nothing.
//
// Assigning a picture shares it (QImage is implicitly shared): handing a
// picture from one box to another never copies its pixels.
//
// A box also has a drawing surface of its own size: the assigned picture
// over the box's background, plus whatever pixels were copied onto it. The
// surface shares the picture's pixels as long as the two are the same, so
// reading it costs nothing and writing costs what is written.
class PictureBox : public QFrame {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);

    const QImage &picture() const { return m_picture; }
    // Assigning a picture drops what was copied onto the surface; assigning
    // the picture the box already shows does nothing.
    void setPicture(const QImage &picture);

    // A box that sizes itself takes the size of every picture assigned to
    // it; the empty picture leaves its size as it is.
    void setAutoSize(bool on) { m_autoSize = on; }

    // The drawing surface, as large as the box's inside. Throws
    // std::bad_alloc when there is no memory for it.
    QImage image() const;
    // Copies `size` pixels from `source`'s surface at `from` onto this box's
    // surface at `at`, unchanged; the parts outside either surface are left.
    // Throws std::bad_alloc, leaving the surface as it was, when there is no
    // memory for the new surface.
    void copyPixels(QPoint at, QSize size, const PictureBox &source, QPoint from);

Q_SIGNALS:
    void pictureChanged();
    void resized();
    void doubleClicked();
    // Before the box's own handling, which ignores keys.
    void keyPressed(QKeyEvent *event);
    void mousePressed(QMouseEvent *event);
    void mouseMoved(QMouseEvent *event);
    void mouseReleased(QMouseEvent *event);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage composedSurface() const;

    QImage m_picture;
    bool m_autoSize = false;
    // Null until pixels are copied onto the box: the surface is then derived
    // from the picture.
    QImage m_drawn;
};

} // namespace korvane::controls
