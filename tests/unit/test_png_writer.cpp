// The PNG writer keeps every pixel of every picture korvane can hold, as
// Qt's reader and libpng both read it back.
#include "imaging/png_writer.h"

#include <QColorSpace>
#include <QRandomGenerator>
#include <QTest>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

using namespace korvane::imaging;

namespace {

// Colour bits per channel above 8: such pictures are checked at 16 bits.
bool deep(QImage::Format format)
{
    // A picture is deep when any channel exceeds 8 bits, so a 10-bit BGR30 is deep and RGB888 is
    // not. Grayscale16 is counted explicitly.
    const QPixelFormat f = QImage::toPixelFormat(format);
    return std::max({f.redSize(), f.greenSize(), f.blueSize(), f.alphaSize()}) > 8
           || format == QImage::Format_Grayscale16;
}

// Pixels of every kind: random colours, every alpha from transparent (with
// colour behind it) to opaque, unless `opaque`.
QImage varied(int width, int height, QImage::Format format, bool opaque, quint32 seed = 1)
{
    // A fixed seed makes every run produce the same pixels.
    QRandomGenerator random(seed);
    QImage source(width, height, QImage::Format_RGBA64);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgba64 *>(source.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint64 bits = random.generate64();
            // One 64-bit draw supplies all four 16-bit channels: red from the low bits, then
            // green, blue and alpha from the top.
            quint16 alpha = quint16(bits >> 48);
            // Diagonals alternate by (x + y) % 5. For example, (2, 3) gives 0 and is opaque, and
            // (0, 1) gives 1 and is fully transparent while still carrying colour. Other pixels
            // keep their random alpha.
            if (opaque || (x + y) % 5 == 0)
                alpha = 0xffff;
            else if ((x + y) % 5 == 1)
                alpha = 0;
            line[x] = QRgba64::fromRgba64(quint16(bits), quint16(bits >> 16), quint16(bits >> 32),
                                          alpha);
        }
    }
    // The palette and 1-bit formats are reached from ARGB32, not directly from RGBA64.
    if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono
        || format == QImage::Format_MonoLSB)
        return source.convertToFormat(QImage::Format_ARGB32).convertToFormat(format);
    return source.convertToFormat(format);
}

// The indices run through 0 to indices - 1. With a two-entry table and 5, indices 2 to 4 fall past
// the table; with an empty table every index does.
QImage withColourTable(int width, int height, const QList<QRgb> &table, int indices)
{
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorTable(table);
    for (int y = 0; y < height; ++y) // setPixel() refuses indices past the table
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar((x * 7 + y * 3) % indices);
    return image;
}

// What the picture shows: 8-bit unpremultiplied, or 16-bit for deep ones;
// opaque when its format has no alpha, whatever its unused bits hold (Qt
// leaves them 0 in 30-bit pictures made from transparent pixels).
QImage shown(const QImage &picture)
{
    const bool wide = deep(picture.format());
    // Deep pictures are compared at 16 bits, so no precision is lost in the comparison.
    QImage image = picture.convertToFormat(wide ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
    // Channel 3 of RGBA is alpha. Forcing it to full makes the expected image opaque whatever the
    // source format's unused bits hold.
    if (!picture.hasAlphaChannel())
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (wide)
                    reinterpret_cast<quint16 *>(image.scanLine(y))[4 * x + 3] = 0xffff;
                else
                    image.scanLine(y)[4 * x + 3] = 0xff;
            }
    return image;
}

// Everything about one encoded file that the checks need.
struct PngFile {
    bool valid = false;
    int colourType = -1;
    int bitDepth = -1;
    // The chunk types appear in file order.
    QList<QByteArray> chunks; // types, in order
    qsizetype idatChunks = 0;
    qsizetype largestIdat = 0;
    // bytes is the size of the whole encoded file.
    qsizetype bytes = 0;
    QImage pixels; // RGBA8888 or RGBA64, as libpng reads them
};

// libpng reports errors by longjmp: only C calls and objects made before
// setjmp live in here.
bool readWithLibpng(const QByteArray &png, PngFile &file, std::vector<uchar> &data,
                    std::vector<png_bytep> &rows)
{
    // The read starts at byte 8 because the signature is checked separately below.
    struct Source {
        const QByteArray *bytes;
        size_t at;
    } source{&png, 8};
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    // png_error jumps back here, from any point below. The reader is freed and false is returned.
    if (setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return false;
    }
    if (png.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(png.constData()), 0, 8))
        png_error(reader, "no PNG signature");
    // This tells libpng that the 8 signature bytes are already consumed.
    png_set_sig_bytes(reader, 8);
    // A capture-less lambda converts to the plain function pointer libpng expects. It finds its
    // Source through the I/O pointer.
    png_set_read_fn(reader, &source, [](png_structp r, png_bytep out, size_t n) {
        auto *s = static_cast<Source *>(png_get_io_ptr(r));
        // Reading past the end raises a libpng error, which jumps to the setjmp above.
        if (s->at + n > size_t(s->bytes->size()))
            png_error(r, "truncated");
        std::memcpy(out, s->bytes->constData() + s->at, n);
        s->at += n;
    });
    png_read_info(reader, info);
    file.colourType = png_get_color_type(reader, info);
    file.bitDepth = png_get_bit_depth(reader, info);
    const bool wide = file.bitDepth == 16;
    // Palette, low-bit grey and tRNS are expanded and grey becomes RGB. A filler alpha is added
    // where none exists, so every file reads as RGBA at 8 or 16 bits.
    png_set_expand(reader);
    png_set_gray_to_rgb(reader);
    png_set_filler(reader, wide ? 0xffff : 0xff, PNG_FILLER_AFTER);
    if (wide)
        png_set_swap(reader); // native 16-bit channels, as QImage holds them
    png_read_update_info(reader, info);
    const png_uint_32 width = png_get_image_width(reader, info);
    const png_uint_32 height = png_get_image_height(reader, info);
    const size_t rowBytes = png_get_rowbytes(reader, info);
    // After these transforms each row must be exactly 4 or 8 bytes a pixel.
    if (rowBytes != width * (wide ? 8u : 4u))
        png_error(reader, "unexpected row length");
    data.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = data.data() + y * rowBytes;
    png_read_image(reader, rows.data());
    png_read_end(reader, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
    // copy() gives the QImage its own memory, since data is a caller-owned buffer.
    file.pixels = QImage(data.data(), int(width), int(height), qsizetype(rowBytes),
                         wide ? QImage::Format_RGBA64 : QImage::Format_RGBA8888)
                      .copy();
    return true;
}

quint32 big32(const char *at)
{
    const auto *b = reinterpret_cast<const uchar *>(at);
    // Reads four bytes as a big-endian 32-bit value, as PNG stores lengths.
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
}

PngFile readPng(const QByteArray &png)
{
    PngFile file;
    file.bytes = png.size();
    std::vector<uchar> data;
    std::vector<png_bytep> rows;
    // When libpng rejects the file, valid stays false and no chunk list is made.
    if (!readWithLibpng(png, file, data, rows))
        return file;
    // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, so 12 + length
    // bytes. An IHDR of length 13 at offset 8 moves the next chunk to 33.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = big32(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        file.chunks.append(type);
        if (type == "IDAT") {
            ++file.idatChunks;
            file.largestIdat = std::max(file.largestIdat, length);
        }
        at += 12 + length;
    }
    file.valid = true;
    return file;
}

// The first pixel that differs, to say where a comparison failed.
QString difference(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size() || actual.format() != expected.format())
        return QStringLiteral("size or format differs");
    // A direct equality check skips the per-pixel scan in the usual case.
    if (actual == expected)
        return {};
    // The first pixel whose colour differs is reported as hex ARGB for both sides.
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixelColor(x, y) != expected.pixelColor(x, y))
                return QStringLiteral("pixel (%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixelColor(x, y).name(QColor::HexArgb),
                         expected.pixelColor(x, y).name(QColor::HexArgb));
    // The result is empty when no pixelColor differs.
    return {};
}

// Decodes with both readers and compares every pixel with what the picture
// shows; returns libpng's view of the file for further checks.
PngFile checkedRoundTrip(const QImage &picture)
{
    const QByteArray png = encodePng(picture);
    const PngFile file = readPng(png);
    // QVERIFY and QCOMPARE return from the enclosing function on failure. Wrapping them in a
    // lambda lets this function still return file, and callers check QTest::currentTestFailed().
    [&] {
        QVERIFY2(file.valid, "libpng rejected the file");
        const QImage expected = shown(picture);
        QCOMPARE(difference(file.pixels, expected), QString());
        const QImage byQt = QImage::fromData(png, "PNG");
        QVERIFY2(!byQt.isNull(), "Qt rejected the file");
        // Qt's decode is converted to the expected 8- or 16-bit format before comparing.
        QCOMPARE(difference(byQt.convertToFormat(expected.format()), expected), QString());
    }();
    return file;
}

} // namespace

class PngWriterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsEveryPixel_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<int>("colourType"); // 0 grey, 2 RGB, 3 palette, 6 RGBA
        QTest::addColumn<int>("bitDepth");
        const auto add = [](const char *name, const QImage &picture, int type, int depth) {
            QTest::newRow(name) << picture << type << depth;
        };
        const int w = 37, h = 23;
        using F = QImage;
        // Each row gives the colour type and bit depth the written file must have.
        add("RGB32", varied(w, h, F::Format_RGB32, false), 2, 8);
        add("ARGB32", varied(w, h, F::Format_ARGB32, false), 6, 8);
        // When every pixel is opaque, the file is stored as RGB without alpha.
        add("ARGB32, opaque", varied(w, h, F::Format_ARGB32, true), 2, 8);
        add("ARGB32 premultiplied", varied(w, h, F::Format_ARGB32_Premultiplied, false), 6, 8);
        add("ARGB32 premultiplied, opaque",
            varied(w, h, F::Format_ARGB32_Premultiplied, true), 2, 8);
        add("RGB888", varied(w, h, F::Format_RGB888, false), 2, 8);
        add("BGR888", varied(w, h, F::Format_BGR888, false), 2, 8);
        add("RGBX8888", varied(w, h, F::Format_RGBX8888, false), 2, 8);
        add("RGBA8888", varied(w, h, F::Format_RGBA8888, false), 6, 8);
        add("RGBA8888, opaque", varied(w, h, F::Format_RGBA8888, true), 2, 8);
        add("RGBA8888 premultiplied", varied(w, h, F::Format_RGBA8888_Premultiplied, false), 6, 8);
        add("RGB16", varied(w, h, F::Format_RGB16, false), 2, 8);
        add("RGB555", varied(w, h, F::Format_RGB555, false), 2, 8);
        add("RGB444", varied(w, h, F::Format_RGB444, false), 2, 8);
        add("RGB666", varied(w, h, F::Format_RGB666, false), 2, 8);
        add("ARGB8565 premultiplied", varied(w, h, F::Format_ARGB8565_Premultiplied, false), 6, 8);
        add("ARGB4444 premultiplied", varied(w, h, F::Format_ARGB4444_Premultiplied, false), 6, 8);
        // Alpha8 keeps its alpha and is written as RGBA.
        add("Alpha8", varied(w, h, F::Format_Alpha8, false), 6, 8);
        add("Grayscale8", varied(w, h, F::Format_Grayscale8, false), 0, 8);
        add("Grayscale16", varied(w, h, F::Format_Grayscale16, false), 0, 16);
        // Indexed pictures are written as palettes, with or without alpha.
        add("Indexed8", varied(w, h, F::Format_Indexed8, true), 3, 8);
        add("Indexed8 with alpha", varied(w, h, F::Format_Indexed8, false), 3, 8);
        // An index past the colour table shows as Qt's conversion makes it.
        add("Indexed8, short table",
            withColourTable(w, h, {qRgb(255, 0, 0), qRgba(0, 0, 255, 90)}, 5), 3, 8);
        add("Indexed8, no table", withColourTable(w, h, {}, 256), 3, 8);
        // 1-bit pictures become 1-bit palette files.
        add("Mono", varied(w, h, F::Format_Mono, false), 3, 1);
        add("MonoLSB", varied(w, h, F::Format_MonoLSB, false), 3, 1);
        add("RGBX64", varied(w, h, F::Format_RGBX64, false), 2, 16);
        add("RGBA64", varied(w, h, F::Format_RGBA64, false), 6, 16);
        add("RGBA64, opaque", varied(w, h, F::Format_RGBA64, true), 2, 16);
        add("RGBA64 premultiplied", varied(w, h, F::Format_RGBA64_Premultiplied, false), 6, 16);
        // A 10-bit picture is written at 16 bits.
        add("BGR30", varied(w, h, F::Format_BGR30, false), 2, 16);
        add("A2RGB30 premultiplied", varied(w, h, F::Format_A2RGB30_Premultiplied, false), 6, 16);
        // Floating-point pictures are also written at 16 bits.
        add("RGBA16FPx4", varied(w, h, F::Format_RGBA16FPx4, false), 6, 16);
        add("RGBX32FPx4", varied(w, h, F::Format_RGBX32FPx4, false), 2, 16);
        add("RGBA32FPx4 premultiplied",
            varied(w, h, F::Format_RGBA32FPx4_Premultiplied, false), 6, 16);
    }

    void keepsEveryPixel()
    {
        QFETCH(QImage, picture);
        QFETCH(int, colourType);
        QFETCH(int, bitDepth);
        const PngFile file = checkedRoundTrip(picture);
        // After a pixel mismatch the header checks would add nothing.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(file.colourType, colourType);
        QCOMPARE(file.bitDepth, bitDepth);
    }

    // Row lengths around the 4-pixel steps of the fast paths, bit rows
    // around whole bytes, single rows and columns.
    void oddSizes_data()
    {
        QTest::addColumn<QImage>("picture");
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32,
                                            QImage::Format_Mono, QImage::Format_RGBA64}) {
            for (const QSize size : {QSize(1, 1), QSize(1, 9), QSize(3, 5), QSize(5, 2),
                                     QSize(6, 2), QSize(7, 2), QSize(8, 2), QSize(9, 2),
                                     QSize(17, 1)}) {
                // The format enters the row name as its number, and the width seeds the pixels so
                // that each size differs.
                const QString name = QStringLiteral("%1, %2x%3")
                                         .arg(int(format))
                                         .arg(size.width())
                                         .arg(size.height());
                QTest::newRow(qPrintable(name))
                    << varied(size.width(), size.height(), format, false, uint(size.width()));
            }
        }
    }

    void oddSizes()
    {
        QFETCH(QImage, picture);
        checkedRoundTrip(picture);
    }

    // Large pictures take many IDAT chunks. Noise is stored rather than
    // compressed; a picture noisy at the top and flat below is compressed;
    // a photo-like one is compressed as differences from the row above, or
    // it would take well over two bytes a pixel.
    void largePictures_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<double>("mostBytesPerPixel");
        QTest::addColumn<bool>("chunked");
        // A smooth gradient with grain of 0 to 11 in each channel, and alpha falling by row.
        QImage photo(1500, 1000, QImage::Format_RGBA64);
        QRandomGenerator grain(9);
        for (int y = 0; y < photo.height(); ++y) {
            auto *line = reinterpret_cast<QRgba64 *>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                const int g = int(grain.bounded(12));
                line[x] = qRgba64(quint16((x * 40 + g) * 3), quint16((y * 60 + g) * 2),
                                  quint16((x + y) * 20 + g), quint16(65535 - y * 30));
            }
        }
        // Raw RGBA64 is 8 bytes a pixel, so staying under 4 needs row-difference filtering.
        QTest::newRow("photo-like, 16-bit") << photo << 4.0 << true;
        // In 8-bit form the same photo fits under 1.5 bytes a pixel and in a single IDAT.
        QTest::newRow("photo-like, 8-bit") << photo.convertToFormat(QImage::Format_RGB32) << 1.5
                                           << false;
        QImage noise(3000, 2000, QImage::Format_RGB32);
        QRandomGenerator random(5);
        for (int y = 0; y < noise.height(); ++y)
            random.fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)), noise.width());
        // Noise cannot compress below 3 bytes a pixel. 3.01 allows only about 60,000 bytes of
        // overhead on 6,000,000 pixels.
        QTest::newRow("noise") << noise << 3.01 << true;
        QImage half = noise.convertToFormat(QImage::Format_ARGB32);
        // Rows from 1000 on become a single flat colour.
        for (int y = 1000; y < half.height(); ++y)
            std::fill_n(reinterpret_cast<QRgb *>(half.scanLine(y)), half.width(),
                        qRgba(1, 2, 3, 4));
        // The noisy top half is 3000 × 1000 × 4 = 12,000,000 bytes, or 2 bytes a pixel over the
        // whole picture; the flat half must add almost nothing.
        QTest::newRow("half noise, with alpha") << half << 2.1 << true;
    }

    void largePictures()
    {
        QFETCH(QImage, picture);
        QFETCH(double, mostBytesPerPixel);
        QFETCH(bool, chunked);
        const PngFile file = checkedRoundTrip(picture);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(file.idatChunks > 1, chunked);
        // Every IDAT must stay below 2^31 bytes, as PNG chunk lengths must.
        QVERIFY(file.largestIdat < qsizetype(1) << 31);
        // The file size is bounded by the given bytes a pixel.
        QVERIFY(file.bytes < mostBytesPerPixel * picture.width() * picture.height());
    }

    void colourSpaceAndResolutionTravel()
    {
        QImage picture = varied(20, 10, QImage::Format_ARGB32, false);
        // 5905 and 2953 dots per metre are about 150 and 75 dots per inch. The differing values
        // show that the axes are kept apart.
        picture.setDotsPerMeterX(5905);
        picture.setDotsPerMeterY(2953);
        PngFile file = readPng(encodePng(picture));
        // A picture without a colour space gets no embedded profile.
        QVERIFY(!file.chunks.contains("iCCP")); // no colour space: as sRGB
        picture.setColorSpace(QColorSpace::SRgb);
        file = readPng(encodePng(picture));
        QVERIFY(!file.chunks.contains("iCCP"));
        // IHDR comes first and IEND last, with nothing outside them.
        QCOMPARE(file.chunks.first(), QByteArray("IHDR"));
        QCOMPARE(file.chunks.last(), QByteArray("IEND"));

        picture.setColorSpace(QColorSpace::DisplayP3);
        const QImage decoded = QImage::fromData(encodePng(picture), "PNG");
        // A colour space other than sRGB, and the resolution, survive a decode by Qt.
        QCOMPARE(decoded.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
        QCOMPARE(decoded.dotsPerMeterX(), 5905);
        QCOMPARE(decoded.dotsPerMeterY(), 2953);
        // The pixels come back unchanged alongside the metadata.
        QCOMPARE(decoded.convertToFormat(QImage::Format_ARGB32), picture);
    }

    // A null picture encodes to an empty byte array rather than a file.
    void nullPictureGivesNothing() { QVERIFY(encodePng(QImage()).isEmpty()); }
};

// No window system is needed; only images are encoded and read.
QTEST_GUILESS_MAIN(PngWriterTest)
#include "test_png_writer.moc"
