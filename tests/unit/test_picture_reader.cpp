// The picture reader's limits: which sizes are taken, that the size a
// header declares is refused before any decoding, and that what passes
// decodes although Qt's own limit would have refused it.
#include "imaging/picture_reader.h"
#include "imaging/png_writer.h"
#include "tests/support/fake_services.h"
#include "tests/support/png_samples.h"

#include <QPainter>
#include <QTest>

#include <climits>

using namespace korvane;
using namespace korvane::imaging;

// Tests the size arithmetic and refusal of the picture reader, and its decoding through encodePng.
class PictureReaderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // bytes is the number of pixel bytes, with rows padded to 32 bits, and fits says whether that
    // stays within maxPictureBytes.
    void limits_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("bits");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("fits");
        // 7680 × 4320 × 4 = 132,710,400 bytes, well inside the limit.
        QTest::newRow("8K screenshot") << QSize(7680, 4320) << 32 << qint64(132710400) << true;
        // 16384² × 4 is maxPictureBytes itself, and the limit is inclusive.
        QTest::newRow("16384 x 16384, the limit") << QSize(16384, 16384) << 32 << maxPictureBytes
                                                   << true;
        // Adding a column or a row adds 16384 × 4 bytes, which is enough to refuse.
        QTest::newRow("one column more") << QSize(16385, 16384) << 32
                                         << maxPictureBytes + 16384 * 4 << false;
        QTest::newRow("one row more") << QSize(16384, 16385) << 32 << maxPictureBytes + 16384 * 4
                                      << false;
        QTest::newRow("16 bits a channel") << QSize(16384, 16384) << 64 << 2 * maxPictureBytes
                                           << false;
        // At one byte a pixel, 32768² equals the same byte count as 16384² at four bytes, so it
        // fits.
        QTest::newRow("indexed, larger but smaller in memory")
            << QSize(32768, 32768) << 8 << maxPictureBytes << true;
        // Three 8-bit pixels take 3 bytes, padded to 4, over 2 rows: 8 bytes.
        QTest::newRow("rows padded to 32 bits") << QSize(3, 2) << 8 << qint64(8) << true;
        // 33 one-bit pixels take 5 bytes, padded to 8.
        QTest::newRow("one bit a pixel") << QSize(33, 1) << 1 << qint64(8) << true;
        QTest::newRow("a tiny file's 40000 x 40000") << QSize(40000, 40000) << 32
                                                     << qint64(6400000000) << false;
        // INT_MAX² × 8 would overflow qint64, so pictureBytes must saturate to its maximum instead
        // of wrapping.
        QTest::newRow("no overflow") << QSize(INT_MAX, INT_MAX) << 64
                                     << std::numeric_limits<qint64>::max() << false;
        QTest::newRow("empty") << QSize(0, 0) << 32 << qint64(0) << true;
        // A negative dimension gives -1 bytes and never fits.
        QTest::newRow("negative") << QSize(-1, 5) << 32 << qint64(-1) << false;
    }

    void limits()
    {
        QFETCH(QSize, size);
        QFETCH(int, bits);
        QFETCH(qint64, bytes);
        QFETCH(bool, fits);
        // pictureBytes and pictureFits must agree on every row.
        QCOMPARE(pictureBytes(size, bits), bytes);
        QCOMPARE(pictureFits(size, bits), fits);
    }

    // refused holds the size the header declared when the reader refused it before decoding. It is
    // an invalid QSize when the read succeeded or failed for another reason.
    void readsOrRefuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QSize>("refused");
        QTest::newRow("a small PNG") << testing::validPng() << true << QSize();
        QTest::newRow("empty") << QByteArray() << false << QSize();
        QTest::newRow("garbage after a PNG signature") << testing::garbagePng() << false << QSize();
        QTest::newRow("truncated PNG") << testing::validPng().left(60) << false << QSize();
        QTest::newRow("header of 40000 x 40000") << testing::hugePngHeader() << false
                                                 << QSize(40000, 40000);
        // Colour type 6 at 16 bits a channel is 8 bytes a pixel: 16384² × 8 is twice the limit, so
        // the header alone is refused.
        QTest::newRow("header of 16384 x 16384 at 16 bits a channel")
            << testing::pngDeclaring(16384, 16384, 16, 6) << false << QSize(16384, 16384);
        // Within the limits, so read on: the missing pixels fail the decode.
        QTest::newRow("header of 16384 x 16384 grey")
            << testing::pngDeclaring(16384, 16384, 8, 0) << false << QSize();
    }

    void readsOrRefuses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decodes);
        QFETCH(QSize, refused);
        const PictureRead read = readPicture(bytes);
        QCOMPARE(!read.picture.isNull(), decodes);
        // refused() must be true exactly when refusedSize is valid.
        QCOMPARE(read.refused(), refused.isValid());
        QCOMPARE(read.refusedSize, refused);
        // The small sample decodes to the known pattern once both are in RGB32.
        if (decodes)
            QCOMPARE(read.picture.convertToFormat(QImage::Format_RGB32),
                     testing::patternImage(16, 9, 4));
    }

    // Qt alone refuses anything over 128 MiB of pixels; korvane takes it.
    void readsLargePictures_data()
    {
        // 8192 × 4200 × 4 = 137,625,600 bytes, just above 128 MiB (134,217,728). The 16-bit 8K row
        // is 265,420,800 bytes.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("8K screenshot") << QSize(7680, 4320) << QImage::Format_RGB32;
        QTest::newRow("just over Qt's own limit") << QSize(8192, 4200) << QImage::Format_RGB32;
        QTest::newRow("8K at 16 bits a channel") << QSize(7680, 4320) << QImage::Format_RGBA64;
    }

    void readsLargePictures()
    {
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        QImage picture(size, format);
        picture.fill(Qt::white);
        // A translucent rectangle blends into the white, and a distinct bottom-right pixel checks
        // the far edge, so the comparison covers more than a flat fill.
        QPainter(&picture).fillRect(100, 200, 7000, 3000, QColor(10, 120, 130, 200));
        picture.setPixel(size.width() - 1, size.height() - 1, qRgb(1, 2, 3));
        // The picture goes through the writer and back through readPicture.
        const PictureRead read = readPicture(encodePng(picture));
        QVERIFY(!read.refused());
        // The reader may return another format, so the result is converted back before the exact
        // comparison.
        QCOMPARE(read.picture.convertToFormat(format), picture);
    }

    // The byte count is 40000 × 30000 × 4 = 4,800,000,000.
    void refusalNamesSizeAndLimit()
    {
        const QString words = pictureRefusal(QStringLiteral("クリップボードの画像"),
                                             QSize(40000, 30000), qint64(4800000000));
        // The message starts with the subject the caller passed, followed directly by the refusal
        // wording.
        QVERIFY2(words.startsWith(QStringLiteral("クリップボードの画像が大きすぎる")), qPrintable(words));
        // MB here is 2^20 bytes, rounded: 4,800,000,000 / 1,048,576 ≈ 4577.6 gives 4578, and
        // maxPictureBytes gives 1024. Both the declared size and the largest accepted size appear
        // in the text.
        for (const QString &part : {QStringLiteral("40000 × 30000"), QStringLiteral("4578 MB"),
                                    QStringLiteral("1024 MB"), QStringLiteral("16384 × 16384")})
            QVERIFY2(words.contains(part), qPrintable(words));
    }
};

QTEST_GUILESS_MAIN(PictureReaderTest)
#include "test_picture_reader.moc"
