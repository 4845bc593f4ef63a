// Pictures of any size up to korvane's limits, in a real X server: an 8K
// picture is taken in, stored by "1>" and put back by "<" whole, within
// three times its pixels' memory; what lies beyond the limits (a small file
// declaring 40000 × 40000 pixels, a text announced over 256 MB) is refused
// with a notice that names its size, before its memory is taken, and stays
// on the clipboard.
#include "app/inspection.h"
#include "imaging/picture_reader.h"
#include "imaging/png_writer.h"
#include "tests/support/window_meter.h"
#include "tests/support/x_session.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QPainter>
#include <QTest>

#include <zlib.h>

using namespace korvane;
using testing::KorvaneProcess;
using testing::XSession;

namespace {

// A screenshot-like 8K picture: flat areas, edges, a few lone pixels.
QImage eightKScreenshot(QImage::Format format)
{
    // A 7680 × 4320 picture in the given format; RGB32 takes 4 bytes a pixel, 132,710,400 bytes in
    // all, and RGBA64 takes 8 bytes a pixel, 265,420,800 bytes.
    QImage picture(7680, 4320, format);
    picture.fill(QColor(236, 236, 236));
    QPainter painter(&picture);
    // Forty coloured blocks of 150 × 400 give flat areas with hard edges. They step 180 pixels
    // across, so the last starts at x 7080, and they cycle through seven rows 500 pixels apart.
    for (int i = 0; i < 40; ++i)
        painter.fillRect(60 + i * 180, 100 + (i % 7) * 500, 150, 400,
                         QColor::fromHsv(i * 9 % 360, 120, 200));
    painter.setPen(Qt::black);
    // Every 37 rows, a black line runs from (0, y) to the far edge at 4319 - y, which adds thin
    // diagonal edges across the whole picture.
    for (int y = 50; y < 4320; y += 37)
        painter.drawLine(0, y, 7679, 4319 - y);
    painter.end();
    // The bottom-right pixel gets a colour used nowhere else, so the digest changes if the last
    // pixel is dropped or altered.
    picture.setPixel(7679, 4319, qRgb(1, 2, 3));
    return picture;
}

// Builds one PNG chunk in this order: the data's length as big-endian (QDataStream's default), the
// four-byte type, the data, then the CRC-32 of type and data together. crc32(0, nullptr, 0) yields
// zlib's starting value.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out << quint32(data.size());
    out.writeRawData(type.constData(), 4);
    out.writeRawData(data.constData(), int(data.size()));
    const QByteArray checked = type + data;
    out << quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(checked.constData()),
                         uInt(checked.size())));
    return chunk;
}

// A whole, valid PNG of 40000 × 40000 grey pixels, all black: 1.6 GB as
// pixels, about 1.5 MB as a file.
QByteArray hugeValidPng()
{
    constexpr quint32 side = 40000;
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    // This is the 13-byte IHDR body: width and height as big-endian, bit depth 8, colour type 0
    // (greyscale), default compression and filter, and no interlace. At one byte a pixel, 40000 ×
    // 40000 decodes to 1.6 GB.
    out << side << side << quint8(8) << quint8(0) << quint8(0) << quint8(0) << quint8(0);

    z_stream z{};
    // Uses zlib's wrapper (window bits 15), as an IDAT stream needs, with the run-length strategy,
    // which suits rows of identical zero bytes.
    deflateInit2(&z, 6, Z_DEFLATED, 15, 9, Z_RLE);
    const QByteArray row(side + 1, '\0'); // filter byte and pixels
    QByteArray compressed;
    char buffer[1 << 16];
    // The loop runs side + 1 times. Rows 0 to 39999 each feed a filter byte 0 and then 40000 black
    // pixels. The extra pass feeds nothing and asks for Z_FINISH, which ends the stream.
    for (quint32 y = 0; y <= side; ++y) {
        const bool last = y == side;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        z.avail_in = last ? 0 : uInt(row.size());
        // Output is drained in 64 KiB pieces. A buffer filled to its last byte means deflate may
        // hold more, so the loop goes on until a pass leaves room.
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // The eight-byte PNG signature, then IHDR, a single IDAT holding the whole stream, and an
    // empty IEND.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
         + pngChunk("IDAT", compressed) + pngChunk("IEND", {});
}

} // namespace

class EndToEndLargePicturesTest : public QObject {
    Q_OBJECT

    testing::KorvaneSession session;
    // These are references into the session, so each test reaches the server and the process under
    // test through the pointers the session sets in start().
    std::unique_ptr<XSession> &x = session.x;
    std::unique_ptr<KorvaneProcess> &korvane = session.korvane;

    QJsonObject slot(int index) { return korvane->slot(index); }
    QJsonArray notices() { return korvane->state()[QStringLiteral("noticeTexts")].toArray(); }

    // Clicks a control of the main window, given by its design in twips.
    void click(QRect twips)
    {
        // The centre of the rect, in twips divided by 15, is offset by the main window's position
        // from state "cont". For example, "1>" at (0, 1590, 330, 210) lands at (165 / 15, 1695 /
        // 15) = (11, 113) past the window's origin.
        const QJsonObject window = korvane->state()[QStringLiteral("cont")].toObject();
        const QPoint at(
            (twips.x() + twips.width() / 2) / 15 + window[QStringLiteral("x")].toInt(),
            (twips.y() + twips.height() / 2) / 15 + window[QStringLiteral("y")].toInt());
        QCOMPARE(x->run(QStringLiteral("xdotool"),
                        {QStringLiteral("mousemove"), QString::number(at.x()),
                         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")})
                     .exitCode,
                 0);
    }
    void clickStore() { click(QRect(0, 1590, 330, 210)); }      // "1>"
    // In integer division, (1410 + 187) / 15 = 106 and (1590 + 82) / 15 = 111.
    void clickRestore() { click(QRect(1410, 1590, 375, 165)); } // "<" under Data1

    // Waits until the slot shows a picture as wide as `width`; the state is
    // asked sparingly, as each answer hashes the pictures.
    bool waitForPicture(int index, int width, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            // Only the width is compared, so a picture of another width, or no picture, keeps the
            // loop polling every 250 ms until the deadline.
            if (slot(index)[QStringLiteral("picture")].toObject()[QStringLiteral("width")].toInt()
                == width)
                return true;
            QTest::qWait(250);
        }
        return false;
    }

private Q_SLOTS:
    void init() { session.start(); }
    void cleanup() { session.stop(); }

    void eightKPictureRoundTrip_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("8 bits a channel") << QImage::Format_RGB32;
        // 253 MiB of pixels: beyond what Qt's reader takes by default.
        QTest::newRow("16 bits a channel") << QImage::Format_RGBA64;
    }

    void eightKPictureRoundTrip()
    {
        QFETCH(QImage::Format, format);
        const QImage picture = eightKScreenshot(format);
        // The pixels' size in memory is the unit against which memory growth is judged.
        const qint64 pixelBytes = picture.sizeInBytes();
        // The digest is taken here, and both slots and the pasted copy are later compared against
        // it.
        const QByteArray digest = app::imageDigest(picture);
        const QString path = x->writeTempFile(QStringLiteral("8k.png"), imaging::encodePng(picture));
        QVERIFY(!path.isEmpty());
        const qint64 pid = korvane->pid();
        // Resident memory is read first and the peak counter is then reset, so the later peak
        // counts only what taking in this picture costs.
        const testing::Memory before = testing::memoryOf(pid);
        QVERIFY(testing::resetPeakMemory(pid));

        // xclip offers the file as image/png and keeps running as its owner; the last argument is
        // the line it prints once it waits for requests.
        x->start(QStringLiteral("xclip"),
                 {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                  QStringLiteral("-verbose"), QStringLiteral("-t"), QStringLiteral("image/png"),
                  QStringLiteral("-i"), path},
                 {}, "Waiting for selection requests");
        QVERIFY(waitForPicture(0, 7680, 20000));
        const testing::Memory taken = testing::memoryOf(pid);
        // Growth is measured in bytes, from resident memory before to the peak. For RGBA64 the
        // bound of 3 × 265,420,800 allows about 760 MiB.
        const qint64 growth = (taken.peakKb - before.residentKb) * 1024;
        qInfo("taking in the 8K picture: resident %lld MiB before, peak %lld MiB: grew by %.2f x "
              "its %lld bytes of pixels (the whole peak is %.2f x)",
              static_cast<long long>(before.residentKb / 1024),
              static_cast<long long>(taken.peakKb / 1024), double(growth) / pixelBytes,
              static_cast<long long>(pixelBytes), double(taken.peakKb) * 1024 / pixelBytes);
        // The bound is checked only where resident memory is reported as telling; the line logged
        // above is written either way.
        if (testing::residentMemoryIsTelling)
            QVERIFY2(growth < 3 * pixelBytes, qPrintable(QString::number(growth)));
        QCOMPARE(slot(0)[QStringLiteral("picture")].toObject()[QStringLiteral("digest")].toString(),
                 QString::fromLatin1(digest));
        QVERIFY(notices().isEmpty());

        clickStore();
        QVERIFY(waitForPicture(1, 7680, 10000));
        QCOMPARE(slot(1)[QStringLiteral("picture")].toObject()[QStringLiteral("digest")].toString(),
                 QString::fromLatin1(digest));
        // Storing moves the item, so slot 0 is left without a picture.
        QVERIFY(slot(0)[QStringLiteral("picture")].isNull());

        clickRestore();
        QVERIFY(waitForPicture(0, 7680, 10000));
        QVERIFY(slot(1)[QStringLiteral("picture")].isNull());
        // korvane now owns the clipboard, so a matching digest from this read proves the picture
        // made the whole round trip through both clicks.
        const XSession::Result pasted = x->readClipboard(QStringLiteral("image/png"), 30000);
        QCOMPARE(pasted.exitCode, 0);
        QCOMPARE(app::imageDigest(imaging::readPicture(pasted.out).picture), digest);
        QVERIFY(notices().isEmpty());
    }

    void beyondTheLimitsIsRefused_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QStringList>("named"); // what the notice names
        // The picture row expects a notice that names the kind, the declared 40000 × 40000 and
        // 1024 MB.
        QTest::newRow("a 1.5 MB PNG of 40000 x 40000")
            << true
            << QStringList{QStringLiteral("画像"), QStringLiteral("40000 × 40000"),
                           QStringLiteral("1024 MB")};
        // 300,000,000 bytes / 1,048,576 = 286.1, which is shown as 286 MB against the 256 MB
        // limit.
        QTest::newRow("a text announced as 300 MB")
            << false
            << QStringList{QStringLiteral("テキスト"), QStringLiteral("286 MB"),
                           QStringLiteral("256 MB")};
    }

    void beyondTheLimitsIsRefused()
    {
        QFETCH(bool, picture);
        QFETCH(QStringList, named);
        const qint64 pid = korvane->pid();
        // Slot 0 holds known text first, so its later emptying shows that korvane reached the
        // refusal.
        x->offerText(QStringLiteral("前"));
        QTRY_COMPARE_WITH_TIMEOUT(slot(0)[QStringLiteral("text")].toString(), QStringLiteral("前"),
                                  3000);
        QString path;
        if (picture) {
            const QByteArray png = hugeValidPng();
            qInfo("the PNG declaring 40000 x 40000: %lld bytes",
                  static_cast<long long>(png.size()));
            path = x->writeTempFile(QStringLiteral("huge.png"), png);
            QVERIFY(!path.isEmpty());
        }
        const testing::Memory before = testing::memoryOf(pid);
        QVERIFY(testing::resetPeakMemory(pid));

        // For text, a helper owner announces UTF8_STRING through INCR with a size of 300,000,000
        // bytes, and korvane must refuse on that announcement alone.
        QProcess *owner =
            picture ? x->start(QStringLiteral("xclip"),
                               {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                QStringLiteral("-verbose"), QStringLiteral("-t"),
                                QStringLiteral("image/png"), QStringLiteral("-i"), path},
                               {}, "Waiting for selection requests")
                    : x->start(XSession::helper(QStringLiteral("korvane_typed_owner")),
                               {QStringLiteral("UTF8_STRING=INCR:300000000")}, {}, "ready");
        // Told once, when the reading arrives.
        QTRY_COMPARE_WITH_TIMEOUT(notices().size(), 1, 5000);
        // Every expected part must appear in the single notice, and the notice is printed on
        // failure.
        const QString told = notices()[0].toString();
        for (const QString &part : std::as_const(named))
            QVERIFY2(told.contains(part), qPrintable(told));
        // The clipboard cell follows at the next tick, with nothing of it.
        QTRY_COMPARE_WITH_TIMEOUT(slot(0)[QStringLiteral("text")].toString(), QString(), 2000);
        QVERIFY(slot(0)[QStringLiteral("picture")].isNull());
        const testing::Memory after = testing::memoryOf(pid);
        // Growth must stay under 16 MiB in KiB, far below the 1.6 GB or 300 MB the content
        // declares. That shows the refusal came before any buffer of that size was taken.
        const qint64 growthKb = after.peakKb - before.residentKb;
        qInfo("refusing it: resident %lld KiB before, peak %lld KiB: grew by %lld KiB",
              static_cast<long long>(before.residentKb), static_cast<long long>(after.peakKb),
              static_cast<long long>(growthKb));
        if (testing::residentMemoryIsTelling)
            QVERIFY2(growthKb < 16 * 1024, qPrintable(QString::number(growthKb)));
        // 1.2 s of the monitor's ticks must add no second notice.
        QTest::qWait(1200); // the monitor's ticks say nothing more
        QCOMPARE(notices().size(), 1);

        // "1>" tells again, stores nothing and leaves the clipboard as it is.
        clickStore();
        QTRY_COMPARE_WITH_TIMEOUT(notices().size(), 2, 3000);
        // The second notice repeats the first word for word.
        QCOMPARE(notices()[1].toString(), told);
        QVERIFY(slot(1)[QStringLiteral("picture")].isNull());
        QCOMPARE(slot(1)[QStringLiteral("text")].toString(), QString());
        QTest::qWait(300);
        // Refusing must not take over the clipboard, so the offering process is still running.
        QCOMPARE(owner->state(), QProcess::Running); // still the clipboard's owner
        // For the picture, the clipboard still hands out as many bytes as the original file holds.
        if (picture)
            QCOMPARE(x->readClipboard(QStringLiteral("image/png"), 10000).out.size(),
                     QFile(path).size());
    }
};

QTEST_GUILESS_MAIN(EndToEndLargePicturesTest)
#include "test_e2e_large_pictures.moc"
