// The Windows clipboard's rules: deadlines, the picture format read, the
// bitmap and text layouts the clipboard holds.
#include "platform/win/clipboard_rules.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTest>
#include <QtEndian>

using namespace korvane::platform::win;

// Registers PictureFormat so it can be a QTest data column, alone and in a QList.
Q_DECLARE_METATYPE(PictureFormat)

namespace {

// The colour varies with both x and y, so a row or column read from the wrong place changes some
// pixel and fails the comparison.
QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 40 % 256, y * 70 % 256, (x + y) * 25 % 256));
    return image;
}

// Writes the value as 4 little-endian bytes, the byte order of bitmap header fields, whatever the
// host's order.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The 2-byte counterpart of le32, used for the plane and bit-count fields.
QByteArray le16(quint16 value)
{
    QByteArray bytes(2, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A BITMAPINFOHEADER (40 bytes) followed by `extra` (masks, palette) and
// `pixels`.
QByteArray dib(qint32 width, qint32 height, quint16 bits, quint32 compression, quint32 coloursUsed,
               const QByteArray &extra, const QByteArray &pixels)
{
    // Fields follow the BITMAPINFOHEADER order: header size 40, width, height, one plane, bit
    // count, compression, image size taken from pixels.size(), two resolution fields, colours
    // used, then colours important 0. A negative height passes through the quint32 cast as the
    // same bits, which is how a top-down bitmap is marked.
    return le32(40) + le32(quint32(width)) + le32(quint32(height)) + le16(1) + le16(bits)
        + le32(compression) + le32(quint32(pixels.size())) + le32(2835) + le32(2835)
        + le32(coloursUsed) + le32(0) + extra + pixels;
}

// Expects a whole BMP file, 14-byte file header included, so a DIB must pass through
// bmpFileFromDib first.
QImage decodeBmp(const QByteArray &file) { return QImage::fromData(file, "BMP"); }

} // namespace

class WindowsClipboardRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the boundaries: 3000 ms without progress is missed while 2999 is not, and
    // steady progress still ends the read 60000 ms after it began. A result of zero or less counts
    // as missed.
    void readDeadlines_data()
    {
        QTest::addColumn<qint64>("sinceStart");
        QTest::addColumn<qint64>("sinceProgress");
        QTest::addColumn<bool>("missed");
        QTest::newRow("fresh") << qint64(0) << qint64(0) << false;
        QTest::newRow("owner answering slowly") << qint64(2999) << qint64(2999) << false;
        QTest::newRow("owner silent 3 s") << qint64(3000) << qint64(3000) << true;
        QTest::newRow("trickling, within the minute") << qint64(59000) << qint64(100) << false;
        QTest::newRow("trickling past the minute") << qint64(60000) << qint64(100) << true;
    }

    void readDeadlines()
    {
        QFETCH(qint64, sinceStart);
        QFETCH(qint64, sinceProgress);
        QFETCH(bool, missed);
        QCOMPARE(readTimeLeft(sinceStart, sinceProgress) <= 0, missed);
    }

    // A change is read after 20 ms of quiet; in a storm of changes 5 ms apart the read waits until
    // 200 ms after the first change, not 150.
    void settling_data()
    {
        QTest::addColumn<qint64>("sinceFirst");
        QTest::addColumn<qint64>("sinceLast");
        QTest::addColumn<bool>("readNow");
        QTest::newRow("a change just now") << qint64(0) << qint64(0) << false;
        QTest::newRow("quiet for the settle time") << qint64(20) << qint64(20) << true;
        QTest::newRow("a storm, not yet at the cap") << qint64(150) << qint64(5) << false;
        QTest::newRow("a storm at the cap") << qint64(200) << qint64(5) << true;
    }

    void settling()
    {
        QFETCH(qint64, sinceFirst);
        QFETCH(qint64, sinceLast);
        QFETCH(bool, readNow);
        QCOMPARE(settleTimeLeft(sinceFirst, sinceLast) <= 0, readNow);
    }

    // The order the rows expect is PNG, then image/png, then the V5 bitmap, then the plain one,
    // and None from an empty list.
    void pictureFormatChoice_data()
    {
        QTest::addColumn<QList<PictureFormat>>("available");
        QTest::addColumn<PictureFormat>("picked");
        using F = PictureFormat;
        QTest::newRow("nothing") << QList<F>{} << F::None;
        QTest::newRow("PNG over bitmaps") << QList<F>{F::Dib, F::DibV5, F::Png} << F::Png;
        QTest::newRow("image/png over bitmaps") << QList<F>{F::Dib, F::MimePng} << F::MimePng;
        QTest::newRow("PNG over image/png") << QList<F>{F::MimePng, F::Png} << F::Png;
        QTest::newRow("V5 bitmap over plain") << QList<F>{F::Dib, F::DibV5} << F::DibV5;
        QTest::newRow("plain bitmap") << QList<F>{F::Dib} << F::Dib;
    }

    void pictureFormatChoice()
    {
        QFETCH(QList<PictureFormat>, available);
        QFETCH(PictureFormat, picked);
        QCOMPARE(pickPictureFormat(available), picked);
    }

    // What korvane serves as CF_DIB is Qt's BMP without its file header;
    // put back together it is the same picture.
    void bitmapRoundTrip()
    {
        const QImage picture = pattern(13, 7); // rows padded to 4 bytes
        QByteArray file;
        QBuffer buffer(&file);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(QImageWriter(&buffer, "BMP").write(picture));
        // The size check shows that dibFromBmpFile drops only the 14-byte file header;
        // bmpFileFromDib must rebuild that header byte for byte.
        const QByteArray bitmap = dibFromBmpFile(file);
        QCOMPARE(bitmap.size(), file.size() - 14);
        QCOMPARE(bmpFileFromDib(bitmap), file);
        // Converting to RGB32 makes the comparison ignore whichever format the BMP reader returns.
        QCOMPARE(decodeBmp(bmpFileFromDib(bitmap)).convertToFormat(QImage::Format_RGB32), picture);
    }

    // Bitmaps as other programs put them on the clipboard: where the pixels
    // start depends on the header, the masks and the palette.
    void foreignBitmaps_data()
    {
        QTest::addColumn<QByteArray>("bitmap");
        QTest::addColumn<QRgb>("topLeft");
        QTest::addColumn<QRgb>("bottomRight");
        // 2 × 2, bottom-up: the first row in memory is the bottom one.
        const QByteArray bgrx = QByteArray("\x00\x00\xff\x00" "\x00\xff\x00\x00"  // red, green
                                           "\xff\x00\x00\x00" "\xff\xff\xff\x00", // blue, white
                                           16);
        // Bottom-up, pixel (0,0) comes from the third group of four bytes (blue) and (1,1) from
        // the second (green); with a negative height the first group is the top row, giving red
        // and white.
        QTest::newRow("32-bit, plain")
            << dib(2, 2, 32, 0, 0, {}, bgrx) << qRgb(0, 0, 255) << qRgb(0, 255, 0);
        QTest::newRow("32-bit, top-down")
            << dib(2, -2, 32, 0, 0, {}, bgrx) << qRgb(255, 0, 0) << qRgb(255, 255, 255);
        // Compression 3 puts three 4-byte masks between header and pixels, moving the pixels 12
        // bytes on; these masks yield the same colours as the plain row.
        QTest::newRow("32-bit with masks after the header")
            << dib(2, 2, 32, 3, 0, le32(0x00ff0000) + le32(0x0000ff00) + le32(0x000000ff), bgrx)
            << qRgb(0, 0, 255) << qRgb(0, 255, 0);
        // 8-bit with a two-colour palette; rows of 2 pixels padded to 4 bytes.
        const QByteArray palette = QByteArray("\x00\x00\x00\x00" "\x00\xff\xff\x00", 8);
        const QByteArray indices = QByteArray("\x00\x01\x00\x00" "\x01\x00\x00\x00", 8);
        // coloursUsed 2 sizes the palette at two 4-byte entries, so the pixels start 8 bytes after
        // the header.
        QTest::newRow("8-bit, palette of 2")
            << dib(2, 2, 8, 0, 2, palette, indices) << qRgb(255, 255, 0) << qRgb(255, 255, 0);
    }

    void foreignBitmaps()
    {
        QFETCH(QByteArray, bitmap);
        QFETCH(QRgb, topLeft);
        QFETCH(QRgb, bottomRight);
        const QImage image = decodeBmp(bmpFileFromDib(bitmap));
        QCOMPARE(image.size(), QSize(2, 2));
        // OR-ing in 0xff000000 forces full alpha, so the check ignores whatever alpha the decoded
        // format carries.
        QCOMPARE(image.pixel(0, 0) | 0xff000000, topLeft);
        QCOMPARE(image.pixel(1, 1) | 0xff000000, bottomRight);
    }

    // Each row must make bmpFileFromDib return an empty array rather than a file with a wrong
    // header.
    void brokenBitmapsGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("bitmap");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("three bytes") << QByteArray("\x28\x00\x00", 3);
        // Overwriting the low byte of the header-size field leaves a header size the function does
        // not accept.
        QTest::newRow("unknown header size") << dib(2, 2, 32, 0, 0, {}, QByteArray(16, 0)).replace(0, 1, "\x29");
        QTest::newRow("header cut short") << dib(2, 2, 32, 0, 0, {}, {}).left(30);
        // With coloursUsed 0 an 8-bit palette is taken at its full 256 entries of 4 bytes, exactly
        // the 1024 given, leaving no pixel bytes.
        QTest::newRow("no pixels after the palette")
            << dib(2, 2, 8, 0, 0, QByteArray(1024, 0), {});
        // 200 palette entries would need 800 bytes, but only 8 follow the header.
        QTest::newRow("palette larger than the data") << dib(2, 2, 8, 0, 200, {}, QByteArray(8, 0));
    }

    void brokenBitmapsGiveNothing()
    {
        QFETCH(QByteArray, bitmap);
        QVERIFY(bmpFileFromDib(bitmap).isEmpty());
    }

    // The bytes are the string's UTF-16 code units as they lie in memory, the emoji taking a
    // surrogate pair. The rows expect reading to stop at the first NUL unit, to take everything
    // when there is none, and to drop an odd trailing byte.
    void unicodeText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString japanese = QStringLiteral("日本語\r\n\U0001F600");
        const QByteArray utf16(reinterpret_cast<const char *>(japanese.utf16()), japanese.size() * 2);
        // The unit after the NUL must be ignored, not appended.
        QTest::newRow("ends at the NUL") << utf16 + QByteArray(2, 0) + QByteArray("x\0", 2) << japanese;
        QTest::newRow("memory rounded up past the NUL") << utf16 + QByteArray(6, 0) << japanese;
        QTest::newRow("no NUL at all") << utf16 << japanese;
        QTest::newRow("odd last byte dropped") << utf16 + QByteArray("\x41", 1) << japanese;
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void unicodeText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(textFromUnicodeText(bytes), text);
    }

    // Two little-endian bytes per code unit and exactly one two-byte NUL: "aあ" gives 6 bytes, the
    // empty string just the 2 of the NUL, and the last check reads the result back.
    void unicodeTextDataEndsWithOneNul()
    {
        const QByteArray data = unicodeTextData(QStringLiteral("aあ"));
        QCOMPARE(data, QByteArray("a\0\x42\x30\0\0", 6));
        QCOMPARE(unicodeTextData(QString()), QByteArray(2, 0));
        QCOMPARE(textFromUnicodeText(unicodeTextData(QStringLiteral("往復"))), QStringLiteral("往復"));
    }
};

QTEST_GUILESS_MAIN(WindowsClipboardRulesTest)
#include "test_windows_clipboard_rules.moc"
