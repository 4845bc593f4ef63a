#pragma once

#include <QFrame>
#include <QImage>

namespace korvane::platform {

// Shows one picture at its own size from the top-left corner of the box,
// clipped to the box and never scaled. The null image shows nothing.
//
// Assigning a picture shares it (QImage is implicitly shared): handing a
// picture from one box to another never copies its pixels.
class PictureBox : public QFrame {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);

    const QImage &picture() const { return m_picture; }
    // Assigning the picture the box already holds does nothing.
    void setPicture(const QImage &picture);

Q_SIGNALS:
    void pictureChanged();
    void doubleClicked();
    // Before the box's own handling, which ignores keys.
    void keyPressed(QKeyEvent *event);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QImage m_picture;
};

} // namespace korvane::platform
