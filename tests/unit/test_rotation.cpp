// Quarter turns are exact for every size and pixel format.
#include "tests/support/fake_services.h"
#include "viewer/rotation.h"

#include <QColorSpace>
#include <QTest>
#include <QTransform>

using namespace korvane;

namespace {

// Every pixel of the picture differs from every other.
QImage distinctPixels(int width, int height, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int n = y * width + x + 1;
            image.setPixel(x, y, qRgba(n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff, 255 - (n & 0x7f)));
        }
    return image.convertToFormat(format);
}

} // namespace

class RotationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void smallPicturesPixelByPixel_data()
    {
        QTest::addColumn<QSize>("size");
        // Turned 32-bit pictures go in bands of 16 target columns, 4 source
        // columns at a time, streamed when target rows fill whole 64-byte
        // lines (a height that is a multiple of 16): heights around 16 and 32,
        // widths around 4, cover whole bands, the columns and rows they leave,
        // and both kinds of store.
        for (const QSize s : {QSize(1, 1), QSize(5, 3), QSize(4, 2), QSize(4, 4), QSize(5, 4),
                              QSize(4, 5), QSize(1, 7), QSize(130, 3), QSize(4, 16), QSize(1, 16),
                              QSize(16, 1), QSize(7, 16), QSize(5, 17), QSize(6, 15),
                              QSize(9, 32), QSize(3, 31), QSize(33, 47), QSize(130, 48)})
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(s.width()).arg(s.height())))
                << s;
    }

    void smallPicturesPixelByPixel()
    {
        QFETCH(QSize, size);
        const int w = size.width(), h = size.height();
        const QImage picture = distinctPixels(w, h);
        const QImage right = turnedRight(picture);
        const QImage left = turnedLeft(picture);
        QCOMPARE(right.size(), QSize(h, w));
        QCOMPARE(left.size(), QSize(h, w));
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                QCOMPARE(right.pixel(h - 1 - j, i), picture.pixel(i, j));
                QCOMPARE(left.pixel(j, w - 1 - i), picture.pixel(i, j));
            }
    }

    // The 5 x 3 picture with rows A, B, C read as in a user's eyes.
    void fiveByThreeReadsAsTurned()
    {
        const QImage picture = distinctPixels(5, 3);
        const auto p = [&](char row, int column) { return picture.pixel(column, row - 'A'); };
        const QImage right = turnedRight(picture);
        QCOMPARE((QList<QRgb>{right.pixel(0, 0), right.pixel(1, 0), right.pixel(2, 0)}),
                 (QList<QRgb>{p('C', 0), p('B', 0), p('A', 0)}));
        QCOMPARE((QList<QRgb>{right.pixel(0, 4), right.pixel(1, 4), right.pixel(2, 4)}),
                 (QList<QRgb>{p('C', 4), p('B', 4), p('A', 4)}));
        const QImage left = turnedLeft(picture);
        QCOMPARE((QList<QRgb>{left.pixel(0, 0), left.pixel(1, 0), left.pixel(2, 0)}),
                 (QList<QRgb>{p('A', 4), p('B', 4), p('C', 4)}));
        QCOMPARE((QList<QRgb>{left.pixel(0, 4), left.pixel(1, 4), left.pixel(2, 4)}),
                 (QList<QRgb>{p('A', 0), p('B', 0), p('C', 0)}));
    }

    void largePicturesTurnBackIdentically_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("odd, 32-bit") << QSize(1257, 843) << QImage::Format_RGB32;
        QTest::newRow("even, 32-bit") << QSize(1258, 842) << QImage::Format_ARGB32;
        QTest::newRow("mixed, 24-bit") << QSize(1257, 842) << QImage::Format_RGB888;
        QTest::newRow("mixed, 16-bit") << QSize(642, 1001) << QImage::Format_RGB16;
        QTest::newRow("mixed, 64-bit") << QSize(501, 700) << QImage::Format_RGBA64;
        QTest::newRow("indexed") << QSize(300, 257) << QImage::Format_Indexed8;
        QTest::newRow("grayscale") << QSize(257, 300) << QImage::Format_Grayscale8;
    }

    void largePicturesTurnBackIdentically()
    {
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        const QImage picture = testing::patternImage(size.width(), size.height(), 5)
                                   .convertToFormat(format);
        const QImage right = turnedRight(picture);
        QCOMPARE(right.format(), picture.format());
        // Qt's own quarter turn is exact: an independent reference.
        QCOMPARE(right, picture.transformed(QTransform().rotate(90)));
        QCOMPARE(turnedLeft(right), picture);
        QCOMPARE(turnedRight(turnedLeft(picture)), picture);
    }

    // Large turns land in memory of their own: lines aligned for streaming,
    // rows as long as QImage makes them (the picture travels as raw rows).
    void turnedPictureIsAlignedWithUsualRows_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("whole lines") << QSize(1200, 1024) << QImage::Format_RGB32;
        QTest::newRow("partial lines") << QSize(1201, 1023) << QImage::Format_ARGB32;
        QTest::newRow("small") << QSize(37, 21) << QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("24-bit") << QSize(1201, 1023) << QImage::Format_RGB888;
        QTest::newRow("8-bit") << QSize(301, 3) << QImage::Format_Indexed8;
    }

    void turnedPictureIsAlignedWithUsualRows()
    {
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        const QImage picture = testing::patternImage(size.width(), size.height(), 3)
                                   .convertToFormat(format);
        const QImage right = turnedRight(picture);
        QCOMPARE(reinterpret_cast<quintptr>(right.constBits()) % 64, quintptr(0));
        QCOMPARE(right.bytesPerLine(), QImage(right.size(), format).bytesPerLine());
        QCOMPARE(right, picture.transformed(QTransform().rotate(90)));
        // Turning again and again reuses memory; no two live pictures share it.
        const QImage twice = turnedRight(right);
        const QImage thrice = turnedRight(twice);
        QVERIFY(twice.constBits() != right.constBits() && thrice.constBits() != twice.constBits());
        QCOMPARE(turnedRight(thrice), picture);
        QCOMPARE(right, picture.transformed(QTransform().rotate(90)));
    }

    void monochromeKeepsItsPixels()
    {
        QImage mono(9, 5, QImage::Format_Mono);
        mono.fill(0);
        mono.setPixel(0, 0, 1);
        mono.setPixel(8, 4, 1);
        const QImage right = turnedRight(mono);
        QCOMPARE(right.size(), QSize(5, 9));
        QCOMPARE(right.pixel(4, 0), mono.pixel(0, 0));
        QCOMPARE(right.pixel(0, 8), mono.pixel(8, 4));
        QCOMPARE(right.pixel(0, 0), mono.pixel(0, 4));
    }

    // What the picture says about itself turns with it: the resolution
    // swaps, the colour space and texts stay.
    void descriptionTurnsAlong()
    {
        QImage picture = distinctPixels(6, 4);
        picture.setDotsPerMeterX(1000);
        picture.setDotsPerMeterY(3000);
        picture.setColorSpace(QColorSpace::DisplayP3);
        picture.setText(QStringLiteral("Title"), QStringLiteral("夜景"));
        for (const QImage &turned : {turnedRight(picture), turnedLeft(picture)}) {
            QCOMPARE(turned.dotsPerMeterX(), 3000);
            QCOMPARE(turned.dotsPerMeterY(), 1000);
            QCOMPARE(turned.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
            QCOMPARE(turned.text(QStringLiteral("Title")), QStringLiteral("夜景"));
        }
    }

    void emptyStaysEmpty() { QVERIFY(turnedRight(QImage()).isNull()); }
};

QTEST_GUILESS_MAIN(RotationTest)
#include "test_rotation.moc"
