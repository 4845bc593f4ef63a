// The X clipboard's rules, the making of served data and the hand-over to
// the holder, without an X server.
#include "platform/x11/atom_cache.h"
#include "platform/x11/clipboard_rules.h"
#include "platform/x11/holder_link.h"
#include "platform/x11/offer.h"
#include "platform/x11/selection_reader.h"
#include "tests/support/fake_services.h"

#include <QBuffer>
#include <QTest>

using namespace korvane;
using namespace korvane::platform::x11;

class X11ClipboardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fit readTimeLeft returning the smaller of readStepTimeoutMs − sinceProgress and
    // readTotalTimeoutMs − sinceStart: progress 10 ms ago gives step − 10 even 20 s in, 500 ms
    // before the total limit gives 500, and 1 ms past it gives −1.
    void readDeadline_data()
    {
        QTest::addColumn<qint64>("sinceStart");
        QTest::addColumn<qint64>("sinceProgress");
        QTest::addColumn<qint64>("left");
        QTest::newRow("fresh") << qint64(0) << qint64(0) << readStepTimeoutMs;
        QTest::newRow("owner silent a while") << qint64(1000) << qint64(1000)
                                              << readStepTimeoutMs - 1000;
        QTest::newRow("step missed") << qint64(3000) << readStepTimeoutMs << qint64(0);
        QTest::newRow("progress renews the step") << qint64(20000) << qint64(10)
                                                  << readStepTimeoutMs - 10;
        QTest::newRow("trickling owner runs out of time")
            << readTotalTimeoutMs - 500 << qint64(0) << qint64(500);
        QTest::newRow("whole read over") << readTotalTimeoutMs + 1 << qint64(0) << qint64(-1);
    }

    void readDeadline()
    {
        QFETCH(qint64, sinceStart);
        QFETCH(qint64, sinceProgress);
        QFETCH(qint64, left);
        QCOMPARE(readTimeLeft(sinceStart, sinceProgress), left);
    }

    // Quiet for 20 ms with the first change 25 ms ago reads at once; changes 5 ms apart still wait
    // changeSettleMs − 5; once changeSettleMaxMs has passed since the first change the read goes
    // ahead however recent the last one.
    void changeSettling_data()
    {
        QTest::addColumn<qint64>("sinceFirst");
        QTest::addColumn<qint64>("sinceLast");
        QTest::addColumn<qint64>("left");
        QTest::newRow("just changed") << qint64(0) << qint64(0) << changeSettleMs;
        QTest::newRow("quiet long enough") << qint64(25) << qint64(20) << qint64(0);
        QTest::newRow("still changing") << qint64(100) << qint64(5) << changeSettleMs - 5;
        QTest::newRow("a storm is read all the same")
            << changeSettleMaxMs << qint64(1) << qint64(0);
    }

    void changeSettling()
    {
        QFETCH(qint64, sinceFirst);
        QFETCH(qint64, sinceLast);
        QFETCH(qint64, left);
        // settleTimeLeft may come out negative; the clamp lets the rows state zero for every "read
        // now".
        QCOMPARE(std::max<qint64>(settleTimeLeft(sinceFirst, sinceLast), 0), left);
    }

    // chunkBytes gives the maximum request less 64 bytes, capped at 16 MiB and at least 1024;
    // sendIncrementally is true exactly when the data exceed that chunk. With the classic limit of
    // 262140 the chunk is 262076: that many bytes go at once, one more goes incrementally.
    void chunking_data()
    {
        QTest::addColumn<qsizetype>("maxRequest");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qsizetype>("chunk");
        QTest::addColumn<bool>("incremental");
        const qsizetype mib = 1024 * 1024;
        // 256 KiB without BIG-REQUESTS, 16 MiB with it.
        const qsizetype classic = 262140;
        QTest::newRow("small, classic server") << classic << qsizetype(1000) << classic - 64 << false;
        QTest::newRow("just fits") << classic << classic - 64 << classic - 64 << false;
        QTest::newRow("one byte over") << classic << classic - 63 << classic - 64 << true;
        QTest::newRow("4K picture, big requests") << 16 * mib << 33 * mib << 16 * mib - 64 << true;
        QTest::newRow("text, big requests") << 16 * mib << 3 * mib << 16 * mib - 64 << false;
        // Above the cap a larger server limit still gives 16 MiB chunks.
        QTest::newRow("a server allowing more") << 64 * mib << 20 * mib << 16 * mib << true;
        // Ten bytes less 64 would be negative, so the floor of 1024 applies.
        QTest::newRow("absurd server limit") << qsizetype(10) << qsizetype(2000) << qsizetype(1024)
                                             << true;
    }

    void chunking()
    {
        QFETCH(qsizetype, maxRequest);
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, chunk);
        QFETCH(bool, incremental);
        QCOMPARE(chunkBytes(maxRequest), chunk);
        QCOMPARE(sendIncrementally(size, maxRequest), incremental);
    }

    // Times are compared across 32-bit wrap-around: 10 counts as after 0xfffffff0 because it is 26
    // ticks later, and the reverse as before. A request time of 0 is X's CurrentTime and is
    // current against any time.
    void requestTimes_data()
    {
        QTest::addColumn<quint32>("request");
        QTest::addColumn<quint32>("since");
        QTest::addColumn<bool>("current");
        QTest::newRow("now") << 0u << 5000u << true;
        QTest::newRow("after") << 5001u << 5000u << true;
        QTest::newRow("same") << 5000u << 5000u << true;
        QTest::newRow("before") << 4999u << 5000u << false;
        QTest::newRow("after the clock wrapped") << 10u << 0xfffffff0u << true;
        QTest::newRow("before the clock wrapped") << 0xfffffff0u << 10u << false;
    }

    void requestTimes()
    {
        QFETCH(quint32, request);
        QFETCH(quint32, since);
        QFETCH(bool, current);
        QCOMPARE(requestIsCurrent(request, since), current);
    }

    // Text: UTF8_STRING is taken over STRING and text/plain, a charset=utf-8 type over TEXT, and
    // COMPOUND_TEXT over TEXT and STRING. Picture: PNG over BMP, and only a type in the decodable
    // list, image/png included, is ever chosen.
    void targetChoice_data()
    {
        using Names = QList<QByteArray>;
        QTest::addColumn<Names>("offered");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("picture");
        const Names decodable{"image/png", "image/bmp", "image/jpeg"};
        QTest::newRow("a Qt program")
            << Names{"TARGETS", "image/bmp", "STRING", "image/png", "UTF8_STRING", "text/plain"}
            << QByteArray("UTF8_STRING") << QByteArray("image/png");
        QTest::newRow("Latin-1 only") << Names{"STRING"} << QByteArray("STRING") << QByteArray();
        QTest::newRow("an older X program") << Names{"TEXT", "STRING", "COMPOUND_TEXT"}
                                            << QByteArray("COMPOUND_TEXT") << QByteArray();
        QTest::newRow("TEXT alone: the owner picks the encoding")
            << Names{"TEXT"} << QByteArray("TEXT") << QByteArray();
        QTest::newRow("an editor's mime text")
            << Names{"text/plain;charset=utf-8", "TEXT"} << QByteArray("text/plain;charset=utf-8")
            << QByteArray();
        QTest::newRow("only a foreign picture format")
            << Names{"image/jpeg", "image/x-unknown"} << QByteArray() << QByteArray("image/jpeg");
        QTest::newRow("undecodable picture format") << Names{"image/x-unknown"} << QByteArray()
                                                    << QByteArray();
        QTest::newRow("nothing korvane knows") << Names{"application/x-thing"} << QByteArray()
                                               << QByteArray();
        QTest::newRow("decodable list applies to PNG too") << Names{"image/png"} << QByteArray()
                                                           << QByteArray("image/png");
    }

    void targetChoice()
    {
        QFETCH(QList<QByteArray>, offered);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, picture);
        QCOMPARE(pickTextTarget(offered), text);
        QCOMPARE(pickPictureTarget(offered, {"image/png", "image/bmp", "image/jpeg"}), picture);
    }

    // STRING is read and written as Latin-1 and the other forms as UTF-8; a reply to TEXT is typed
    // UTF8_STRING. Writing STRING turns each of the three Japanese characters, which Latin-1
    // cannot hold, into '?', while é, the space and CR LF keep their single bytes.
    void textForms()
    {
        const QString text = QStringLiteral("日本語 é\r\n");
        QCOMPARE(decodeText("UTF8_STRING", text.toUtf8()), text);
        QCOMPARE(decodeText("text/plain", text.toUtf8()), text);
        QCOMPARE(decodeText("STRING", QByteArray("caf\xe9")), QStringLiteral("café"));
        QCOMPARE(encodeText("UTF8_STRING", text), text.toUtf8());
        QCOMPARE(encodeText("TEXT", text), text.toUtf8());
        QCOMPARE(textReplyType("TEXT"), QByteArray("UTF8_STRING"));
        QCOMPARE(encodeText("STRING", text), QByteArray("??? \xe9\r\n"));
    }

    // Each target's data is made once, however often it is asked for, and
    // the UTF-8 forms of a text are one encoding.
    void offerMakesEachTargetOnce()
    {
        const QImage picture = testing::patternImage(64, 48, 5);
        // Arguments are the text, whether text is offered, and the picture; targets list the text
        // targets before the picture targets.
        Offer offer(QStringLiteral("文"), true, picture);
        QCOMPARE(offer.targets(), textTargets() + pictureTargets());

        Offer::Data data;
        // Until made, data reports NotMade; claim reserves a target for making and succeeds only
        // once, so a second request neither queues it again nor makes it twice.
        QCOMPARE(offer.data("image/png", data), Offer::State::NotMade);
        QVERIFY(offer.claim("image/png"));
        QVERIFY(!offer.claim("image/png")); // under way: not queued twice
        offer.make("image/png");
        QVERIFY(!offer.claim("image/png"));
        // After make, repeated requests return Ready without making again.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(offer.data("image/png", data), Offer::State::Ready);
        QCOMPARE(data.type, QByteArray("image/png"));
        QCOMPARE(QImage::fromData(data.bytes, "PNG").convertToFormat(picture.format()), picture);

        for (const char *target : {"UTF8_STRING", "text/plain", "TEXT", "STRING"}) {
            QVERIFY(offer.claim(target));
            offer.make(target);
        }
        // Four text targets make only two encodings: UTF8_STRING, text/plain and TEXT share one
        // UTF-8 result and STRING gets Latin-1, so with the PNG three are made.
        QCOMPARE(offer.madeCount(), 3); // PNG, one UTF-8 text, one Latin-1 text
        QCOMPARE(offer.data("TEXT", data), Offer::State::Ready);
        QCOMPARE(data.type, QByteArray("UTF8_STRING"));
        // A target the offer never listed gives Failed, not NotMade.
        QCOMPARE(offer.data("image/gif", data), Offer::State::Failed); // not offered
    }

    void offerWithoutText()
    {
        // offersText false lists only picture targets; a null picture with offersText true lists
        // only text targets, even when the text is empty.
        Offer pictureOnly(QString(), false, testing::patternImage(4, 4));
        QCOMPARE(pictureOnly.targets(), pictureTargets());
        Offer emptyText(QString(), true, QImage());
        QCOMPARE(emptyText.targets(), textTargets());
    }

    void holderGetsTheWholeItem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("offersText");
        QTest::addColumn<QImage>("picture");
        const QImage rgb = testing::patternImage(33, 21, 2);
        QImage indexed = rgb.convertToFormat(QImage::Format_Indexed8);
        QImage alpha = rgb.convertToFormat(QImage::Format_ARGB32);
        alpha.setPixel(0, 0, qRgba(1, 2, 3, 4));
        QTest::newRow("text and picture") << QStringLiteral("残る\r\n") << true << rgb;
        QTest::newRow("picture with alpha") << QString() << false << alpha;
        QTest::newRow("indexed picture") << QString() << false << indexed;
        QTest::newRow("empty text") << QString() << true << QImage();
    }

    void holderGetsTheWholeItem()
    {
        QFETCH(QString, text);
        QFETCH(bool, offersText);
        QFETCH(QImage, picture);
        Offer offer(text, offersText, picture);
        // The PNG is made before packing so the test can check that made data travels with the
        // offer.
        if (!picture.isNull()) {
            QVERIFY(offer.claim("image/png"));
            offer.make("image/png");
        }
        // packOffer turns the offer into bytes and unpackOffer rebuilds a shared Offer from them,
        // giving null for input it refuses.
        const std::shared_ptr<Offer> copy = unpackOffer(packOffer(offer));
        QVERIFY(copy);
        QCOMPARE(copy->text(), text);
        QCOMPARE(copy->offersText(), offersText);
        QCOMPARE(copy->targets(), offer.targets());
        // Both sides are converted to ARGB32, so an indexed or alpha picture passes as long as its
        // pixels come back the same.
        QCOMPARE(copy->picture().convertToFormat(QImage::Format_ARGB32),
                 picture.convertToFormat(QImage::Format_ARGB32));
        // What was made comes along and is not made again.
        QCOMPARE(copy->made().size(), offer.made().size());
        if (!picture.isNull())
            QVERIFY(!copy->claim("image/png"));
    }

    // Empty input, foreign bytes, the first half of a good item and a good item with its first
    // byte changed must each give null.
    void holderRefusesMalformedInput()
    {
        Offer offer(QStringLiteral("x"), true, testing::patternImage(8, 8));
        const QByteArray packed = packOffer(offer);
        QVERIFY(!unpackOffer({}));
        QVERIFY(!unpackOffer(QByteArray("not an item")));
        QVERIFY(!unpackOffer(packed.left(packed.size() / 2)));
        QByteArray wrongMagic = packed;
        wrongMagic[0] = 'X';
        QVERIFY(!unpackOffer(wrongMagic));
    }

    // However many atoms come, the cache keeps the newest `capacity`, both
    // ways, and nothing for a failed look-up.
    void atomCacheIsBounded_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("inserted");
        QTest::newRow("below capacity") << 8 << 5;
        QTest::newRow("exactly full") << 8 << 8;
        QTest::newRow("many times over") << 8 << 1000;
        QTest::newRow("the default, by a churning owner") << int(AtomCache::defaultCapacity)
                                                          << 150000;
    }

    void atomCacheIsBounded()
    {
        QFETCH(int, capacity);
        QFETCH(int, inserted);
        AtomCache cache(capacity);
        auto nameOf = [](int i) { return "x-target-" + QByteArray::number(i); };
        for (int i = 1; i <= inserted; ++i) {
            // Each round inserts the real pair twice, then an XCB_NONE atom and an empty name;
            // only the first is kept, so size grows by one per round up to capacity.
            cache.insert(xcb_atom_t(1000 + i), nameOf(i));
            cache.insert(xcb_atom_t(1000 + i), nameOf(i)); // again: kept once
            cache.insert(XCB_NONE, nameOf(-i));            // failures are not kept
            cache.insert(xcb_atom_t(900000 + i), QByteArray());
        }
        QCOMPARE(cache.size(), qMin(capacity, inserted));
        // The oldest index still kept: with capacity 8 and 1000 inserted it is 993, so 992 must be
        // gone in both directions while 993 and 1000 remain; below capacity it is 1, and the
        // checked index 0 was never inserted.
        const int firstKept = qMax(1, inserted - capacity + 1);
        for (int i : {firstKept - 1, firstKept, inserted}) {
            const bool kept = i >= firstKept;
            QCOMPARE(cache.hasName(xcb_atom_t(1000 + i)), kept);
            QCOMPARE(cache.name(xcb_atom_t(1000 + i)), kept ? nameOf(i) : QByteArray());
            QCOMPARE(cache.atom(nameOf(i)), kept ? xcb_atom_t(1000 + i) : xcb_atom_t(XCB_NONE));
        }
        // Atom 900001 came with an empty name and must not be kept, and the name paired with
        // XCB_NONE must not resolve to an atom.
        QVERIFY(!cache.hasName(900001));
        QCOMPARE(cache.atom(nameOf(-1)), xcb_atom_t(XCB_NONE));
    }
};

QTEST_GUILESS_MAIN(X11ClipboardTest)
#include "test_x11_clipboard.moc"
