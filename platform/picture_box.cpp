/*
 * Draws one QImage at its own size from the top-left of a sunken frame and relays double clicks
 * and key presses as signals. setPicture skips the repaint and the signal when the image it gets
 * shares the held image's data.
 */
#include "platform/picture_box.h"

#include <QKeyEvent>
#include <QPainter>

namespace korvane::platform {

PictureBox::PictureBox(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
}

void PictureBox::setPicture(const QImage &picture)
{
    // The cache key identifies the shared image data, so handing back the picture already held
    // compares equal without touching any pixels.
    if (picture.cacheKey() == m_picture.cacheKey())
        return;
    m_picture = picture;
    update();
    Q_EMIT pictureChanged();
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_picture.isNull())
        return;
    const QRect area = contentsRect();
    // Only the part that shows is drawn: a 8K picture costs what the box shows.
    const QRect shown(0, 0, qMin(m_picture.width(), area.width()),
                      qMin(m_picture.height(), area.height()));
    QPainter painter(this);
    // The source rectangle starts at the picture's origin, so a 7680x4320 picture in a 400x300
    // content area draws only its top-left 400x300 pixels.
    painter.drawImage(area.topLeft(), m_picture, shown);
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QFrame::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked();
}

void PictureBox::keyPressEvent(QKeyEvent *event)
{
    // Receivers see the key before QFrame handles it.
    Q_EMIT keyPressed(event);
    QFrame::keyPressEvent(event);
}

} // namespace korvane::platform
