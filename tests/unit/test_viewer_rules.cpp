// The viewer's rules with numbers: window fitting, selection, readout.
#include "tests/support/fake_services.h"
#include "viewer/picture_file.h"
#include "viewer/selection.h"
#include "viewer/window_fit.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTest>

using namespace korvane;

// Registering the enum lets QTest rows carry it in a typed column.
Q_DECLARE_METATYPE(PictureFormat)

Q_DECLARE_METATYPE(std::optional<QRect>)

class ViewerRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Canvas and outer sizes are in twips, 15 to a pixel: 3000 x 1500 is 200 x 100 pixels. Any
    // canvas up to the designed 5580 x 4035, the empty one included, gives the designed window
    // 5805 x 4860.
    void fitting_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QSize>("outer");
        QTest::newRow("200 x 100 pixels") << QSize(3000, 1500) << QSize(5805, 4860);
        QTest::newRow("6000 x 5000 twips") << QSize(6000, 5000) << QSize(6200, 5780);
        QTest::newRow("designed canvas") << QSize(5580, 4035) << QSize(5805, 4860);
        QTest::newRow("one twip taller") << QSize(5580, 4036) << QSize(5805, 4816);
        QTest::newRow("one pixel taller") << QSize(5580, 4050) << QSize(5805, 4830);
        // Beyond the designed canvas, each axis follows the canvas independently with a fixed
        // margin of 200 wide and 780 tall. So 5581 gives 5781, 4036 gives 4816, and 6000 x 5000
        // gives 6200 x 5780.
        QTest::newRow("one twip wider") << QSize(5581, 4035) << QSize(5781, 4860);
        QTest::newRow("one pixel wider") << QSize(5595, 4035) << QSize(5795, 4860);
        QTest::newRow("empty") << QSize(0, 0) << QSize(5805, 4860);
    }

    void fitting()
    {
        QFETCH(QSize, canvas);
        QFETCH(QSize, outer);
        QCOMPARE(fittedViewerOuterSize(canvas), outer);
    }

    void clientArea()
    {
        // The designed window gives a client area of 379 x 297 pixels.
        QCOMPARE(viewerClientSize(QSize(5805, 4860)), QSize(379, 297));
        // 6000 x 5000 twips is 400 x 333 pixels, and the client area of 405 x 358 adds the same 5
        // and 25 that the next line checks.
        QCOMPARE(viewerClientSize(QSize(6200, 5780)), QSize(405, 358));
        // A canvas of w x h pixels beyond the thresholds: 5 and 25 pixels more.
        QCOMPARE(viewerClientSize(fittedViewerOuterSize(QSize(800, 600) * 15)), QSize(805, 625));
    }

    // In these rows the canvas area always starts at (3, 24). Each side is raised to at least the
    // designed 372 x 269 and cut to the client size less 5 and 25, so a 1272 x 997 client gives
    // 1267 x 972.
    void canvasArea_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QRect>("area");
        QTest::newRow("designed") << QSize(372, 269) << QSize(379, 297) << QRect(3, 24, 372, 269);
        QTest::newRow("small picture") << QSize(100, 50) << QSize(379, 297)
                                       << QRect(3, 24, 372, 269);
        QTest::newRow("large, fitted") << QSize(800, 600) << QSize(805, 625)
                                       << QRect(3, 24, 800, 600);
        QTest::newRow("larger than the screen")
            << QSize(3000, 2000) << QSize(1272, 997) << QRect(3, 24, 1267, 972);
        // Width and height are handled apart: the width is cut to 1267 while the short height is
        // raised to 269.
        QTest::newRow("wide only") << QSize(3000, 100) << QSize(1272, 297)
                                   << QRect(3, 24, 1267, 269);
    }

    void canvasArea()
    {
        QFETCH(QSize, canvas);
        QFETCH(QSize, client);
        QFETCH(QRect, area);
        QCOMPARE(canvasAreaRect(canvas, client), area);
    }

    // The rectangle spans anchor and pointer whichever way the drag goes. The pointer is clamped
    // to the 200 x 150 canvas, edges included: (250, 300) becomes (200, 150), giving 170 x 100
    // from (30, 50).
    void selection_data()
    {
        QTest::addColumn<QPoint>("anchor");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("rect");
        // A canvas of 200 x 150.
        QTest::newRow("right and down") << QPoint(10, 20) << QPoint(40, 50) << QRect(10, 20, 30, 30);
        QTest::newRow("left and up") << QPoint(40, 50) << QPoint(10, 20) << QRect(10, 20, 30, 30);
        QTest::newRow("left and down") << QPoint(50, 40) << QPoint(10, 100) << QRect(10, 40, 40, 60);
        QTest::newRow("right and up") << QPoint(10, 100) << QPoint(50, 40) << QRect(10, 40, 40, 60);
        QTest::newRow("past the top") << QPoint(30, 50) << QPoint(60, -20) << QRect(30, 0, 30, 50);
        QTest::newRow("past the left") << QPoint(30, 50) << QPoint(-10, 60) << QRect(0, 50, 30, 10);
        QTest::newRow("past right and bottom")
            << QPoint(30, 50) << QPoint(250, 300) << QRect(30, 50, 170, 100);
        // The pointer clamps to (0, 150), leaving a zero-width rectangle down the left edge.
        QTest::newRow("far past every edge")
            << QPoint(0, 0) << QPoint(-5000, 9000) << QRect(0, 0, 0, 150);
        // No movement yields an empty rectangle at the anchor, not a one-pixel one.
        QTest::newRow("no movement") << QPoint(30, 50) << QPoint(30, 50) << QRect(30, 50, 0, 0);
        QTest::newRow("a line") << QPoint(30, 50) << QPoint(90, 50) << QRect(30, 50, 60, 0);
    }

    void selection()
    {
        QFETCH(QPoint, anchor);
        QFETCH(QPoint, pointer);
        QFETCH(QRect, rect);
        QCOMPARE(selectionRect(anchor, pointer, QSize(200, 150)), rect);
    }

    // The result is the selection cut to the new canvas, or no selection at all when it does not
    // survive the cut.
    void selectionOnANewCanvas_data()
    {
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<std::optional<QRect>>("kept");
        const std::optional<QRect> none;
        QTest::newRow("inside a larger canvas")
            << QRect(100, 100, 130, 90) << QSize(500, 400) << std::optional(QRect(100, 100, 130, 90));
        QTest::newRow("wholly outside a smaller canvas")
            << QRect(100, 100, 130, 90) << QSize(40, 30) << none;
        QTest::newRow("cut at the right and bottom")
            << QRect(10, 20, 130, 90) << QSize(40, 30) << std::optional(QRect(10, 20, 30, 10));
        QTest::newRow("beyond the right edge only")
            << QRect(50, 0, 10, 10) << QSize(40, 30) << none;
        // Starting exactly on the right edge would leave no width, so it is dropped.
        QTest::newRow("starting on the right edge")
            << QRect(40, 0, 10, 10) << QSize(40, 30) << none;
        QTest::newRow("below the bottom only")
            << QRect(0, 35, 10, 10) << QSize(40, 30) << none;
        QTest::newRow("a dot on the canvas") << QRect(5, 5, 0, 0) << QSize(40, 30)
                                             << std::optional(QRect(5, 5, 0, 0));
        // A dot on the far corner still counts as on the canvas, because its point lies on the
        // canvas's closing edges.
        QTest::newRow("a dot on its edge") << QRect(40, 30, 0, 0) << QSize(40, 30)
                                           << std::optional(QRect(40, 30, 0, 0));
        QTest::newRow("a dot past it") << QRect(41, 5, 0, 0) << QSize(40, 30) << none;
        // The line is cut at the canvas's right edge: 40 - 5 = 35 wide.
        QTest::newRow("a line cut short") << QRect(5, 10, 100, 0) << QSize(40, 30)
                                          << std::optional(QRect(5, 10, 35, 0));
    }

    void selectionOnANewCanvas()
    {
        QFETCH(QRect, selection);
        QFETCH(QSize, canvas);
        QFETCH(std::optional<QRect>, kept);
        QCOMPARE(selectionOnCanvas(selection, canvas), kept);
    }

    // Filter index 0 to 3 picks BMP, PNG, JPEG or WebP. A recognised extension in the file name,
    // in any case, overrides the filter. An extension of no known format falls back to the filter,
    // and a dot in a folder name is not an extension.
    void formatOfASave_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("filter");
        QTest::addColumn<PictureFormat>("format");
        QTest::newRow("bitmap filter, no extension") << QStringLiteral("/a/b") << 0 << PictureFormat::Bmp;
        QTest::newRow("PNG filter") << QStringLiteral("/a/b") << 1 << PictureFormat::Png;
        QTest::newRow("JPEG filter") << QStringLiteral("/a/b") << 2 << PictureFormat::Jpeg;
        QTest::newRow("WebP filter") << QStringLiteral("/a/b") << 3 << PictureFormat::Webp;
        QTest::newRow("typed .png under the bitmap filter")
            << QStringLiteral("/a/b.png") << 0 << PictureFormat::Png;
        QTest::newRow("typed .JPEG, upper case") << QStringLiteral("/a/b.JPEG") << 1 << PictureFormat::Jpeg;
        QTest::newRow("typed .jpg") << QStringLiteral("/a/b.jpg") << 3 << PictureFormat::Jpeg;
        QTest::newRow("typed .bmp under the WebP filter")
            << QStringLiteral("/a/b.bmp") << 3 << PictureFormat::Bmp;
        QTest::newRow("typed .webp") << QStringLiteral("/a/写真.webp") << 0 << PictureFormat::Webp;
        QTest::newRow("an extension of no format") << QStringLiteral("/a/b.gif") << 1 << PictureFormat::Png;
        QTest::newRow("a dot in a folder") << QStringLiteral("/a.png/b") << 0 << PictureFormat::Bmp;
    }

    void formatOfASave()
    {
        QFETCH(QString, path);
        QFETCH(int, filter);
        QFETCH(PictureFormat, format);
        QCOMPARE(pictureFormatFor(path, filter), format);
    }

    // Each format read back with Qt's reader: the pixels, exact where the
    // format is lossless; the alpha kept in PNG and WebP; what the canvas
    // shows (the picture over its background) in BMP and JPEG.
    void savedPicturesReadBack_data()
    {
        // Tolerance 0 marks lossless formats, where the whole image must match. 24 per channel
        // allows for lossy coding.
        QTest::addColumn<PictureFormat>("format");
        QTest::addColumn<QByteArray>("readAs");
        QTest::addColumn<bool>("keepsAlpha");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("BMP") << PictureFormat::Bmp << QByteArray("bmp") << false << 0;
        QTest::newRow("PNG") << PictureFormat::Png << QByteArray("png") << true << 0;
        QTest::newRow("JPEG") << PictureFormat::Jpeg << QByteArray("jpeg") << false << 24;
        QTest::newRow("WebP") << PictureFormat::Webp << QByteArray("webp") << true << 24;
    }

    void savedPicturesReadBack()
    {
        QFETCH(PictureFormat, format);
        QFETCH(QByteArray, readAs);
        QFETCH(bool, keepsAlpha);
        QFETCH(int, tolerance);
        // The test is skipped where Qt has no writer for the format.
        if (!QImageWriter::supportedImageFormats().contains(readAs))
            QSKIP("no image format plugin for it in this Qt (the Windows kit has no WebP)");
        // Flat blocks, which lossy formats keep close: opaque red, fully
        // transparent, half-transparent blue.
        QImage picture(48, 16, QImage::Format_ARGB32);
        // Columns 0 to 15 are opaque red, 16 to 31 fully transparent, 32 to 47 half-transparent
        // blue. The samples at x 8, 24 and 40 fall in each block's middle, away from the edges
        // that lossy coding blurs.
        picture.fill(qRgba(220, 20, 20, 255));
        for (int y = 0; y < 16; ++y)
            for (int x = 16; x < 48; ++x)
                picture.setPixel(x, y, x < 32 ? qRgba(0, 0, 0, 0) : qRgba(0, 0, 255, 128));
        // Formats that drop alpha show the picture composited over this grey, so the transparent
        // block should read back as 240, 240, 240.
        const QColor background(240, 240, 240);

        QByteArray bytes = encodedPicture(picture, format, background);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        // The reader detects the format from the bytes themselves, which confirms the file is
        // really in the format asked for.
        QCOMPARE(reader.format(), readAs);
        const QImage back = reader.read().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(back.size(), picture.size());
        // Formats that keep alpha are compared with the picture itself; the others with the
        // picture over its background, as the canvas shows it.
        const QImage expected = keepsAlpha ? picture : shownOnBackground(picture, background);
        // At the transparent block, an alpha-keeping format must read back with alpha below 255.
        // Any other format must have no alpha channel or be opaque there.
        QCOMPARE(back.hasAlphaChannel() && qAlpha(back.pixel(24, 8)) < 255, keepsAlpha);
        auto near = [tolerance](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
                   && qAbs(qBlue(a) - qBlue(b)) <= tolerance && qAbs(qAlpha(a) - qAlpha(b)) <= tolerance;
        };
        for (const QPoint at : {QPoint(8, 8), QPoint(24, 8), QPoint(40, 8)}) {
            const QRgb want = expected.convertToFormat(QImage::Format_ARGB32).pixel(at);
            // A transparent pixel's colour is not part of what it shows.
            if (keepsAlpha && qAlpha(want) == 0)
                QCOMPARE(qAlpha(back.pixel(at)), 0);
            else
                QVERIFY2(near(back.pixel(at), want),
                         qPrintable(QStringLiteral("%1,%2: %3 for %4")
                                        .arg(at.x()).arg(at.y())
                                        .arg(back.pixel(at), 8, 16).arg(want, 8, 16)));
        }
        // Lossless formats must match in every pixel, not only at the three samples.
        if (tolerance == 0)
            QCOMPARE(back, expected.convertToFormat(QImage::Format_ARGB32));
    }

    void readout()
    {
        // The readout text, spacing included, is exactly "x<w> , y<h>   pixels", and a zero size
        // is shown the same way.
        QCOMPARE(selectionReadout(QSize(120, 80)), QStringLiteral("x120 , y80   pixels"));
        QCOMPARE(selectionReadout(QSize(0, 0)), QStringLiteral("x0 , y0   pixels"));
    }
};

// A guiless main is enough; the pictures are encoded and read in memory.
QTEST_GUILESS_MAIN(ViewerRulesTest)
#include "test_viewer_rules.moc"
