/*
 * Draws the viewer's small button faces with a QPainter in code. viewerIconImage fills a 16 x 16
 * image with silver, calls one drawing function chosen by the icon, and mirrors the result for
 * TurnLeft, so that icon reuses the turn-right drawing. historyIconPixmap draws a 12 x 12 logical
 * arrow at a given device pixel ratio. historyIcon collects one such pixmap per scale into a
 * single QIcon.
 */
#include "viewer/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace korvane {

namespace {

const QColor black(0, 0, 0), silver(192, 192, 192), white(255, 255, 255), olive(128, 128, 0),
    navy(0, 0, 128), yellow(255, 255, 0), blue(0, 0, 255), red(255, 0, 0), maroon(128, 0, 0),
    darkGray(128, 128, 128);

void floppy(QPainter &p)
{
    p.setPen(black);
    p.setBrush(olive);
    p.drawRect(1, 1, 13, 13);
    p.fillRect(4, 2, 7, 5, silver); // the label
    p.setPen(darkGray);
    p.drawLine(5, 3, 9, 3);
    p.drawLine(5, 5, 9, 5);
    p.fillRect(4, 10, 7, 4, black); // the shutter
    p.fillRect(8, 11, 2, 2, silver);
}

void clipboard(QPainter &p)
{
    p.setPen(black);
    p.setBrush(maroon);
    p.drawRect(1, 2, 11, 13);
    p.setPen(navy);
    p.setBrush(white);
    p.drawRect(6, 6, 8, 9);
    p.drawLine(8, 9, 12, 9);
    p.drawLine(8, 11, 12, 11);
    p.drawLine(8, 13, 11, 13);
    p.setPen(black);
    p.setBrush(yellow);
    p.drawRect(4, 0, 5, 3);
}

void pages(QPainter &p)
{
    p.setBrush(white);
    p.setPen(black);
    p.drawRect(1, 1, 8, 10);
    p.drawLine(3, 4, 7, 4);
    p.drawLine(3, 6, 7, 6);
    p.setPen(navy);
    p.drawRect(6, 5, 8, 10);
    p.drawLine(8, 8, 12, 8);
    p.drawLine(8, 10, 12, 10);
    p.drawLine(8, 12, 12, 12);
}

// A bent arrow: a bow from the left over the top, its head pointing down at
// the right.
void turnRight(QPainter &p)
{
    // Without antialiasing the 2-pixel pen leaves no blended edge pixels on the silver ground.
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(blue, 2);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath bow;
    bow.moveTo(2, 14);
    bow.lineTo(2, 7);
    // Sweeps a quarter circle clockwise on screen, from the left of the 9 x 9 box at (2, 6.5) to
    // its top at (6.5, 2).
    bow.arcTo(QRectF(2, 2, 9, 9), 180, -90);
    bow.lineTo(11, 2.5);
    bow.lineTo(11, 8);
    p.drawPath(bow);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    // The head spans x 7 to 15 at row 8, centred under the shaft's end at x 11, with its tip at
    // (11, 13).
    p.drawPolygon(QPolygon({QPoint(7, 8), QPoint(15, 8), QPoint(11, 13)}));
}

void cross(QPainter &p)
{
    QPen pen(red, 3);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    p.drawLine(3, 3, 12, 12);
    p.drawLine(12, 3, 3, 12);
}

} // namespace

QImage viewerIconImage(ViewerIcon icon)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(silver);
    QPainter p(&image);
    switch (icon) {
    case ViewerIcon::Save:
        floppy(p);
        break;
    case ViewerIcon::Paste:
        clipboard(p);
        break;
    case ViewerIcon::Copy:
        pages(p);
        break;
    case ViewerIcon::TurnRight:
    case ViewerIcon::TurnLeft:
        turnRight(p);
        break;
    case ViewerIcon::Erase:
        cross(p);
        break;
    }
    // The painter has to finish before the image is mirrored or returned, so every stroke is in
    // its pixels.
    p.end();
    if (icon == ViewerIcon::TurnLeft)
        return image.mirrored(true, false);
    return image;
}

QIcon viewerIcon(ViewerIcon icon) { return QIcon(QPixmap::fromImage(viewerIconImage(icon))); }

QPixmap historyIconPixmap(bool redo, qreal scale)
{
    constexpr int side = 12;
    // The device size is the logical size times the scale, rounded: at 1.25 that is 15 x 15. The
    // device pixel ratio then makes it 12 x 12 logical again.
    QPixmap pixmap(qRound(side * scale), qRound(side * scale));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (redo) { // the undo arrow, mirrored
        // Maps x to 12 - x, so the head's left point at 0.2 lands at 11.8.
        p.translate(side, 0);
        p.scale(-1, 1);
    }
    // A bow from the lower right over the top, its head down at the left.
    QPen pen(navy, 1.6);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    QPainterPath bow;
    bow.moveTo(10.2, 10.5);
    bow.lineTo(10.2, 6.5);
    // Sweeps counter-clockwise over the top, from the right of the box at (10.2, 6.5) to its left
    // at (3, 6.5).
    bow.arcTo(QRectF(3, 2.5, 7.2, 8), 0, 180);
    bow.lineTo(3, 7);
    p.drawPath(bow);
    p.setPen(Qt::NoPen);
    p.setBrush(navy);
    p.drawPolygon(QPolygonF({QPointF(0.2, 6.4), QPointF(5.8, 6.4), QPointF(3, 10.6)}));
    return pixmap;
}

QIcon historyIcon(bool redo)
{
    QIcon icon;
    // Each scale adds a pixmap of its own pixel size, and QIcon picks the closest one for a
    // screen.
    for (const qreal scale : {1.0, 1.25, 1.5, 2.0, 3.0})
        icon.addPixmap(historyIconPixmap(redo, scale));
    return icon;
}

} // namespace korvane
