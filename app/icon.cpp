/*
 * Paints the window icon into a transparent 32 by 32 ARGB32 image with antialiasing off, so every
 * outline and fill lands on whole pixels. windowIcon builds its QIcon from that image once, in a
 * function-local static, and returns copies of it.
 */
#include "app/icon.h"

#include <QPainter>

namespace korvane::app {

QImage iconImage()
{
    // Colours from the 16-colour palette only.
    const QColor black(0, 0, 0), darkGray(128, 128, 128), silver(192, 192, 192),
        white(255, 255, 255), maroon(128, 0, 0), olive(128, 128, 0), navy(0, 0, 128),
        blue(0, 0, 255), teal(0, 128, 128);

    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);

    // The board.
    p.setPen(black);
    p.setBrush(maroon);
    // With a one-pixel pen, drawRect covers width plus one pixels, so this outline spans x 4 to 27
    // and y 3 to 30. The olive line at y 29 therefore sits inside its bottom edge.
    p.drawRect(4, 3, 23, 27);
    p.setPen(olive);
    p.drawLine(5, 29, 26, 29);
    // The page, with lines of text and a small picture.
    p.setPen(darkGray);
    p.setBrush(white);
    p.drawRect(7, 7, 17, 20);
    p.setPen(navy);
    for (int y = 11; y <= 15; y += 2)
        p.drawLine(9, y, 22, y);
    p.fillRect(9, 18, 6, 6, teal);
    p.fillRect(10, 19, 2, 2, blue);
    p.fillRect(16, 18, 7, 6, silver);
    // The clip.
    p.setPen(black);
    p.setBrush(silver);
    p.drawRect(11, 1, 9, 5);
    p.setBrush(darkGray);
    p.drawRect(14, 0, 3, 2);
    p.end();
    return image;
}

QIcon windowIcon()
{
    static const QIcon icon(QPixmap::fromImage(iconImage()));
    return icon;
}

} // namespace korvane::app
