/*
 * Paints one picture at a chosen size. setPicture stores the picture and the size and drops the
 * cached rendering; the next paint rebuilds that rendering once, scaling only where the sizes
 * differ.
 */
#include "controls/image_box.h"

#include <QPainter>

namespace korvane::controls {

ImageBox::ImageBox(QWidget *parent) : QWidget(parent) {}

void ImageBox::setPicture(const QImage &picture, QSize shownSize)
{
    m_picture = picture;
    m_shownSize = picture.isNull() ? QSize() : shownSize;
    // Cleared so that a new picture or size is never painted from the old scaling.
    m_rendering = QImage();
    update();
}

void ImageBox::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull() || m_shownSize.isEmpty())
        return;
    if (m_rendering.isNull())
        m_rendering = m_shownSize == m_picture.size()
                          ? m_picture
                          : m_picture.scaled(m_shownSize, Qt::IgnoreAspectRatio,
                                             Qt::SmoothTransformation);
    QPainter(this).drawImage(QPoint(0, 0), m_rendering);
}

} // namespace korvane::controls
