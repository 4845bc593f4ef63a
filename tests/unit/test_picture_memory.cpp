// Pictures in memory of korvane's own: aligned, usual rows, given back whole.
#include "imaging/picture_memory.h"

#include <QTest>

#include <climits>
#include <cstring>
#include <new>
#include <thread>

using namespace korvane::imaging;

// Each slot checks alignedPicture directly; QTEST_GUILESS_MAIN below runs it without a window
// system.
class PictureMemoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The odd widths make rows that need padding (37 × 3 = 111 bytes, 13 bits), and the last three
    // rows need several megabytes each: 2000 × 1001 × 4 = 8,008,000 bytes, 1001 × 999 × 8 =
    // 8,000,008 and 513 × 511 × 16 = 4,194,288.
    void alignedWithUsualRows_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("1 x 1, 32-bit") << QSize(1, 1) << QImage::Format_ARGB32;
        QTest::newRow("odd, 24-bit") << QSize(37, 5) << QImage::Format_RGB888;
        QTest::newRow("odd, 1-bit") << QSize(13, 3) << QImage::Format_Mono;
        QTest::newRow("odd, 8-bit") << QSize(7, 9) << QImage::Format_Indexed8;
        QTest::newRow("huge pages, 32-bit") << QSize(2000, 1001) << QImage::Format_RGB32;
        QTest::newRow("huge pages, 64-bit") << QSize(1001, 999) << QImage::Format_RGBA64;
        QTest::newRow("huge pages, 128-bit") << QSize(513, 511) << QImage::Format_RGBA32FPx4;
    }

    void alignedWithUsualRows()
    {
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        QImage picture = alignedPicture(size.width(), size.height(), format);
        QCOMPARE(picture.size(), size);
        QCOMPARE(picture.format(), format);
        // The first pixel must start on a 64-byte boundary.
        QCOMPARE(reinterpret_cast<quintptr>(picture.constBits()) % 64, quintptr(0));
        // The row stride must equal the one Qt picks for an image it allocates itself, so code
        // that walks rows by bytesPerLine works on both kinds. For example, 37 RGB888 pixels take
        // 111 bytes, padded to 112.
        QCOMPARE(picture.bytesPerLine(), QImage(size, format).bytesPerLine());
        // Every byte is there and writable in place (no copy on write).
        const uchar *before = picture.constBits();
        // bits() on an unshared picture returns the same buffer. Writing sizeInBytes bytes touches
        // the whole allocation, padding included.
        std::memset(picture.bits(), 0x5a, size_t(picture.sizeInBytes()));
        // An unchanged address shows that bits() did not detach into a copy.
        QCOMPARE(picture.constBits(), before);
        // The very last byte of the last row took the fill, so the buffer reaches to its end.
        QCOMPARE(picture.constScanLine(size.height() - 1)[picture.bytesPerLine() - 1], uchar(0x5a));
    }

    // Memory given back is reused, but never while a picture still holds it,
    // whichever thread lets the last copy go.
    void livePicturesNeverShareMemory()
    {
        // Each picture is 1500 × 1500 × 4 = 9,000,000 bytes. It is filled with 0 so that a later
        // write through a shared buffer would show up as a nonzero pixel.
        const auto make = [] {
            QImage picture = alignedPicture(1500, 1500, QImage::Format_ARGB32);
            picture.fill(0);
            return picture;
        };
        QImage first = make();
        QImage second = make();
        const auto apart = [](const QImage &a, const QImage &b) {
            // Two byte ranges are apart when one ends at or before the start of the other.
            return a.constBits() + a.sizeInBytes() <= b.constBits()
                || b.constBits() + b.sizeInBytes() <= a.constBits();
        };
        QVERIFY(apart(first, second));
        // The only copy of first moves into the thread and is cleared there. Its memory is
        // therefore given back from a thread other than the one that allocated it.
        std::thread([gone = std::move(first)]() mutable { gone = QImage(); }).join();
        // third may take first's returned memory, but must not overlap second, which is still
        // alive.
        QImage third = make();
        QVERIFY(apart(second, third));
        QImage fourth = make();
        QVERIFY(apart(third, fourth) && apart(second, fourth));
        // If second or fourth shared bytes with third, these fills would change third's last pixel
        // away from 0.
        second.fill(1);
        fourth.fill(2);
        QCOMPARE(third.pixel(1499, 1499), 0u);
    }

    void emptyOrImpossible()
    {
        // A zero or negative dimension gives a null picture, not an exception.
        QVERIFY(alignedPicture(0, 10, QImage::Format_RGB32).isNull());
        QVERIFY(alignedPicture(10, -1, QImage::Format_RGB32).isNull());
        // An invalid format likewise yields a null picture.
        QVERIFY(alignedPicture(10, 10, QImage::Format_Invalid).isNull());
        // More bytes than a size holds, and more than any address space.
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc,
                                 alignedPicture(INT_MAX, INT_MAX, QImage::Format_RGBA32FPx4));
        // INT_MAX² × 16 is about 7.4e19, which overflows 64 bits. (INT_MAX / 2)² × 4 is about
        // 4.6e18, which fits in 64 bits but no allocator can supply it. Both cases must throw
        // std::bad_alloc rather than wrap around.
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc,
                                 alignedPicture(INT_MAX / 2, INT_MAX / 2, QImage::Format_ARGB32));
    }
};

QTEST_GUILESS_MAIN(PictureMemoryTest)
#include "test_picture_memory.moc"
