// The item korvane serves on either window system: its formats, each
// encoding made once (the picture's PNG ahead, at low priority), and the
// item as it reaches a holder program. No window system needed.
#include "platform/clipboard_formats.h"
#include "platform/holder_link.h"
#include "platform/offer.h"
#include "platform/offer_encoder.h"
#include "tests/support/fake_services.h"

#include <QTest>
#include <QtEndian>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using namespace korvane;
using namespace korvane::platform;

using Names = QList<QByteArray>;

namespace {

QImage rgb32(const QImage &picture) { return picture.convertToFormat(QImage::Format_ARGB32); }

// The data served for `format`, made here if need be; empty when it fails.
QByteArray served(Offer &offer, const QByteArray &format)
{
    Offer::Data data;
    if (offer.data(format, data) == Offer::State::NotMade && offer.claim(format))
        offer.make(format);
    return offer.data(format, data) == Offer::State::Ready ? data.bytes : QByteArray();
}

// The done callback of an encoder whose first call can be held, so that
// what is queued behind it stays queued.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = true;
    bool held = false; // a thread waits at the gate
    std::atomic<int> calls{0};

    void pass()
    {
        std::unique_lock lock(mutex);
        ++calls;
        if (!holding)
            return;
        held = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !holding; });
    }
    bool waitUntilHeld()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return held; });
    }
    void open()
    {
        std::lock_guard lock(mutex);
        holding = false;
        changed.notify_all();
    }
};

} // namespace

class OfferTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formats_data()
    {
        QTest::addColumn<bool>("offersText");
        QTest::addColumn<bool>("withPicture");
        QTest::addColumn<Names>("formats");
        const Names text{"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"};
        const Names picture{"image/png", "image/bmp"};
        QTest::newRow("text") << true << false << text;
        QTest::newRow("picture") << false << true << picture;
        QTest::newRow("both") << true << true << text + picture;
        QTest::newRow("nothing") << false << false << Names();
    }

    void formats()
    {
        QFETCH(bool, offersText);
        QFETCH(bool, withPicture);
        QFETCH(Names, formats);
        Offer offer(QStringLiteral("t"), offersText,
                    withPicture ? testing::patternImage(4, 4) : QImage());
        QCOMPARE(offer.formats(), formats);
        Offer::Data data;
        QCOMPARE(offer.data("image/gif", data), Offer::State::Failed); // not offered
        QVERIFY(!offer.claim("image/gif"));
    }

    void textFormats_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray utf8 = QStringLiteral("日本語 é\r\n").toUtf8();
        QTest::newRow("mime type with charset") << QByteArray("text/plain;charset=utf-8")
                                                << utf8Encoding
                                                << QByteArray("text/plain;charset=utf-8") << utf8;
        QTest::newRow("plain text") << QByteArray("text/plain") << utf8Encoding
                                    << QByteArray("text/plain") << utf8;
        QTest::newRow("UTF8_STRING") << QByteArray("UTF8_STRING") << utf8Encoding
                                     << QByteArray("UTF8_STRING") << utf8;
        QTest::newRow("TEXT, answered as UTF8_STRING")
            << QByteArray("TEXT") << utf8Encoding << QByteArray("UTF8_STRING") << utf8;
        QTest::newRow("STRING is Latin-1, the rest '?'")
            << QByteArray("STRING") << QByteArray("STRING") << QByteArray("STRING")
            << QByteArray("??? \xe9\r\n");
    }

    void textFormats()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, bytes);
        QCOMPARE(encodingOf(format), encoding);
        Offer offer(QStringLiteral("日本語 é\r\n"), true, QImage());
        QCOMPARE(served(offer, format), bytes);
        Offer::Data data;
        QCOMPARE(offer.data(format, data), Offer::State::Ready);
        QCOMPARE(data.type, type);
    }

    // Each encoding is made once however often and from however many
    // threads it is asked for; the UTF-8 forms of the text are one.
    void eachEncodingMadeOnce()
    {
        const QImage picture = testing::patternImage(300, 200, 5);
        const auto offer = std::make_shared<Offer>(QStringLiteral("文"), true, picture);
        {
            OfferEncoder encoder(nullptr);
            std::vector<std::thread> pastes;
            for (int i = 0; i < 8; ++i)
                pastes.emplace_back([&] { encoder.request(offer, "image/png"); });
            for (std::thread &paste : pastes)
                paste.join();
            Offer::Data data;
            QTRY_COMPARE(offer->data("image/png", data), Offer::State::Ready);
            QCOMPARE(rgb32(QImage::fromData(data.bytes, "PNG")), rgb32(picture));
        }
        for (const QByteArray &format : servedTextFormats())
            QVERIFY(!served(*offer, format).isEmpty());
        QCOMPARE(offer->madeCount(), 3); // PNG, one UTF-8 text, one Latin-1 text
        QCOMPARE(rgb32(QImage::fromData(served(*offer, "image/bmp"), "BMP")), rgb32(picture));
        QCOMPARE(offer->madeCount(), 4);
    }

    // The picture's PNG is made as soon as it is served: the first paste
    // finds it ready, and one that comes while it is made gets that one.
    void pngMadeAhead_data()
    {
        QTest::addColumn<bool>("waitFirst");
        QTest::newRow("first paste after the encoding") << true;
        QTest::newRow("first paste during the encoding") << false;
    }

    void pngMadeAhead()
    {
        QFETCH(bool, waitFirst);
        const QImage picture = testing::noisyPicture(3840, 2160, 7);
        const auto offer = std::make_shared<Offer>(QString(), false, picture);
        std::atomic<int> done{0};
        OfferEncoder encoder([&done] { ++done; });
        encoder.prepare(offer);
        Offer::Data data;
        if (waitFirst) {
            QTRY_COMPARE_WITH_TIMEOUT(offer->data("image/png", data), Offer::State::Ready, 20000);
            QTRY_COMPARE(done.load(), 1);
        }
        encoder.request(offer, "image/png"); // as a paste does, ready or not
        QTRY_COMPARE_WITH_TIMEOUT(offer->data("image/png", data), Offer::State::Ready, 20000);
        QTest::qWait(50);
        QCOMPARE(done.load(), 1);
        QCOMPARE(offer->madeCount(), 1);
        QCOMPARE(QImage::fromData(data.bytes, "PNG").convertToFormat(picture.format()), picture);
        encoder.prepare(offer); // made: nothing to do
        QTest::qWait(50);
        QCOMPARE(offer->madeCount(), 1);
    }

    // A paste for an encoding still queued for its low-priority turn takes it
    // over, and a queued encoding does not keep its item alive.
    void queuedEarlyEncoding()
    {
        Gate gate;
        OfferEncoder encoder([&gate] { gate.pass(); });
        const auto first = std::make_shared<Offer>(QString(), false, testing::patternImage(64, 64));
        encoder.prepare(first);
        QVERIFY(gate.waitUntilHeld()); // the early thread waits at the gate after `first`

        const auto asked = std::make_shared<Offer>(QString(), false, testing::patternImage(80, 60));
        auto dropped = std::make_shared<Offer>(QString(), false, testing::patternImage(80, 60));
        const std::weak_ptr<Offer> droppedAlive = dropped;
        encoder.prepare(asked);
        encoder.prepare(dropped);
        dropped.reset();
        QVERIFY(droppedAlive.expired());

        encoder.request(asked, "image/png");
        Offer::Data data;
        // Made while the early thread still waits at the gate.
        QTRY_COMPARE(asked->data("image/png", data), Offer::State::Ready);
        gate.open();
        QTRY_COMPARE(gate.calls.load(), 2);
        QTest::qWait(50); // nothing more comes
        QCOMPARE(gate.calls.load(), 2);
        QCOMPARE(asked->madeCount(), 1);
        QCOMPARE(first->madeCount(), 1);
    }

    // What a holder gets: every format served as korvane served it.
    void holderGetsTheItem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("offersText");
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<bool>("pngMade");
        const QImage rgb = testing::patternImage(33, 21, 2);
        QImage alpha = rgb.convertToFormat(QImage::Format_ARGB32);
        alpha.setPixel(0, 0, qRgba(1, 2, 3, 4));
        QImage indexed = rgb.convertToFormat(QImage::Format_Indexed8);
        QImage mono = rgb.convertToFormat(QImage::Format_Mono);
        QTest::newRow("text and picture, PNG made") << QStringLiteral("残る\r\n") << true << rgb
                                                    << true;
        QTest::newRow("text and picture as pixels") << QStringLiteral("残る\r\n") << true << rgb
                                                    << false;
        QTest::newRow("picture with alpha") << QString() << false << alpha << false;
        QTest::newRow("indexed picture") << QString() << false << indexed << false;
        QTest::newRow("one bit a pixel") << QString() << false << mono << false;
        QTest::newRow("empty text") << QString() << true << QImage() << false;

        // Rows longer than the pixels they hold, as in a picture that wraps
        // memory of its own: the padding must not travel as pixels.
        static QByteArray memory;
        const int stride = 33 * 4 + 20;
        memory = QByteArray(stride * 21, '\x7f');
        const QImage pixels = rgb.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < 21; ++y)
            std::memcpy(memory.data() + y * stride, pixels.constScanLine(y), 33 * 4);
        const QImage padded(reinterpret_cast<const uchar *>(memory.constData()), 33, 21, stride,
                            QImage::Format_RGB32);
        QTest::newRow("rows padded beyond the pixels") << QString() << false << padded << false;
    }

    void holderGetsTheItem()
    {
        QFETCH(QString, text);
        QFETCH(bool, offersText);
        QFETCH(QImage, picture);
        QFETCH(bool, pngMade);
        Offer offer(text, offersText, picture);
        if (pngMade)
            QVERIFY(!served(offer, "image/png").isEmpty());
        const std::shared_ptr<Offer> copy = unpackOffer(packOffer(offer));
        QVERIFY(copy);
        QCOMPARE(copy->formats(), offer.formats());
        // What was made comes along and is not made again; a made PNG
        // travels instead of the pixels.
        Offer::Data data;
        QCOMPARE(copy->data("image/png", data) == Offer::State::Ready, pngMade);
        QCOMPARE(copy->picture().isNull(), picture.isNull() || pngMade);
        for (const QByteArray &format : servedTextFormats()) {
            if (offersText)
                QCOMPARE(served(*copy, format), served(offer, format));
        }
        if (!picture.isNull()) {
            QCOMPARE(rgb32(QImage::fromData(served(*copy, "image/png"), "PNG")), rgb32(picture));
            // Made from the PNG when only the PNG came.
            QCOMPARE(rgb32(QImage::fromData(served(*copy, "image/bmp"), "BMP")),
                     rgb32(QImage::fromData(served(offer, "image/bmp"), "BMP")));
        }
    }

    // Only what is served travels, once: a text asked for in every UTF-8
    // format goes as one UTF-8 encoding, not as the text and each copy.
    void holderGetsTheTextOnce()
    {
        const QString text(100000, QChar(0x3042));
        Offer offer(text, true, QImage());
        for (const QByteArray &format : servedTextFormats())
            served(offer, format);
        const qsizetype utf8 = text.toUtf8().size();
        const qsizetype latin1 = text.size();
        const QByteArray packed = packOffer(offer);
        QVERIFY2(packed.size() < utf8 + latin1 + 200, qPrintable(QString::number(packed.size())));
        const std::shared_ptr<Offer> copy = unpackOffer(packed);
        QVERIFY(copy);
        QVERIFY(copy->text().isEmpty()); // no UTF-16 copy
        const auto encodings = copy->encodings();
        QCOMPARE(encodings.size(), 2);
        QCOMPARE(served(*copy, "UTF8_STRING"), text.toUtf8());
        QCOMPARE(copy->madeCount(), 0);
    }

    // Latin-1, made only when asked, is the text's own: in the holder, which
    // has the text only as UTF-8 and converts it in pieces, characters cut at
    // no piece's edge; for a text all ASCII it is the UTF-8 bytes themselves.
    void latin1_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sharesUtf8");
        QTest::newRow("ASCII") << QString(3 << 20, QLatin1Char('k')) << true;
        // Two, three and four bytes in UTF-8: pieces of 1 MB end inside some.
        QTest::newRow("beyond ASCII, megabytes")
            << QStringLiteral("é日😀a").repeated(300000) << false;
        QTest::newRow("short") << QStringLiteral("café €") << false;
    }

    void latin1()
    {
        QFETCH(QString, text);
        QFETCH(bool, sharesUtf8);
        Offer offer(text, true, QImage());
        QVERIFY(!served(offer, "UTF8_STRING").isEmpty());
        const std::shared_ptr<Offer> copy = unpackOffer(packOffer(offer));
        QVERIFY(copy);
        for (Offer *item : {&offer, copy.get()}) {
            const QByteArray latin1 = served(*item, "STRING");
            QCOMPARE(latin1, text.toLatin1());
            QCOMPARE(latin1.constData() == served(*item, "UTF8_STRING").constData(), sharesUtf8);
        }
    }

    void holderRefusesMalformedInput()
    {
        Offer offer(QStringLiteral("x"), true, testing::patternImage(8, 8));
        const QByteArray packed = packOffer(offer);
        QVERIFY(unpackOffer(packed));
        QVERIFY(!unpackOffer({}));
        QVERIFY(!unpackOffer(QByteArray("not an item")));
        for (const qsizetype cut : {qsizetype(5), packed.size() / 2, packed.size() - 1})
            QVERIFY(!unpackOffer(packed.left(cut)));
        QByteArray wrongMagic = packed;
        wrongMagic[0] = 'X';
        QVERIFY(!unpackOffer(wrongMagic));
        // A length past every limit is refused, not allocated: the first
        // encoding's name, then its data.
        const qsizetype nameAt = 4 + 2 + 4;
        const qsizetype dataAt = nameAt + 8 + qFromBigEndian<quint64>(packed.constData() + nameAt);
        for (const qsizetype at : {nameAt, dataAt}) {
            QByteArray huge = packed;
            for (int i = 0; i < 8; ++i)
                huge[at + i] = char(0x7f);
            QVERIFY(!unpackOffer(huge));
        }
    }
};

QTEST_GUILESS_MAIN(OfferTest)
#include "test_offer.moc"
