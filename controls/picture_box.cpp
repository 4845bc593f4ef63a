#include "controls/picture_box.h"

#include "controls/accessibility.h"

#include <QKeyEvent>
#include <QPainter>

#include <cstring>
#include <new>

namespace korvane::controls {

PictureBox::PictureBox(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    installAccessibility(); // a picture to screen readers, which says what it holds
}

void PictureBox::setPicture(const QImage &picture)
{
    if (picture.cacheKey() == m_picture.cacheKey() && m_drawn.isNull())
        return;
    m_picture = picture;
    m_drawn = QImage();
    if (m_autoSize && !picture.isNull())
        resize(picture.size() + QSize(2 * frameWidth(), 2 * frameWidth()));
    update();
    announceDescription(this);
    Q_EMIT pictureChanged();
}

QImage PictureBox::image() const
{
    // A hidden box gets its resize event only when shown: compare sizes.
    return m_drawn.size() == contentsRect().size() ? m_drawn : composedSurface();
}

QImage PictureBox::composedSurface() const
{
    const QSize size = contentsRect().size();
    if (m_picture.size() == size)
        return m_picture; // shared: nothing to compose
    QImage surface(size, m_picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                     : QImage::Format_RGB32);
    if (surface.isNull()) {
        if (!size.isEmpty())
            throw std::bad_alloc(); // QImage answers a failed allocation with a null image
        return surface;
    }
    surface.fill(palette().color(QPalette::Button));
    if (!m_picture.isNull()) {
        QPainter painter(&surface);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, m_picture);
    }
    return surface;
}

void PictureBox::copyPixels(QPoint at, QSize size, const PictureBox &source, QPoint from)
{
    const QImage pixels = source.image();
    const QRect surface(QPoint(0, 0), contentsRect().size());
    // The rectangle, cut to what lies inside both surfaces.
    QRect src = QRect(from, size).intersected(pixels.rect());
    src = src.translated(at - from).intersected(surface).translated(from - at);
    if (src.isEmpty())
        return;
    const QPoint dst = src.topLeft() + (at - from);
    QImage target;
    if (dst == QPoint(0, 0) && src.size() == surface.size() && pixels.depth() % 8 == 0)
        target = QImage(surface.size(), pixels.format()); // every pixel is written below
    else
        target = image();
    if (target.format() != pixels.format())
        target = target.convertToFormat(pixels.format());
    if (target.isNull())
        throw std::bad_alloc(); // no room for the surface; the copy would write nowhere
    if (!pixels.colorTable().isEmpty())
        target.setColorTable(pixels.colorTable());
    const qsizetype rowBytes = qsizetype(src.width()) * pixels.depth() / 8;
    if (pixels.depth() % 8 == 0) {
        for (int y = 0; y < src.height(); ++y)
            std::memcpy(target.scanLine(dst.y() + y) + dst.x() * pixels.depth() / 8,
                        pixels.constScanLine(src.y() + y) + src.x() * pixels.depth() / 8,
                        size_t(rowBytes));
    } else {
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(dst, pixels, src);
    }
    m_drawn = target;
    update();
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    const QImage &shown = m_drawn.size() == contentsRect().size() ? m_drawn : m_picture;
    if (shown.isNull())
        return;
    const QRect area = contentsRect();
    // Only the part that shows is drawn: an 8K picture costs what the box shows.
    const QRect visible(0, 0, qMin(shown.width(), area.width()), qMin(shown.height(), area.height()));
    QPainter painter(this);
    painter.drawImage(area.topLeft(), shown, visible);
}

void PictureBox::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_drawn = QImage(); // the surface follows the new size
    Q_EMIT resized();
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QFrame::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked();
}

void PictureBox::keyPressEvent(QKeyEvent *event)
{
    Q_EMIT keyPressed(event);
    QFrame::keyPressEvent(event);
}

// The box takes its presses, and with them the pointer until the release:
// a drag that leaves the box keeps reporting to it.
void PictureBox::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    Q_EMIT mousePressed(event);
}

void PictureBox::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    Q_EMIT mouseMoved(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    Q_EMIT mouseReleased(event);
}

} // namespace korvane::controls
