// The Wayland clipboard over ext-data-control-v1, against a compositor
// fixture of our own (no compositor of Debian 12 offers that protocol):
// reading, when a reading is pending, the deadlines and limits, a password
// manager's secret, serving, and the holder after korvane.
#include "platform/platform_error.h"
#include "platform/wayland/data_control_rules.h"
#include "platform/wayland/encoded_item.h"
#include "platform/wayland/wayland_clipboard.h"
#include "platform/x11/clipboard_rules.h"
#include "tests/support/data_control_fixture.h"
#include "tests/support/fake_services.h"
#include "tests/support/png_samples.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

using namespace korvane;
using platform::wayland::DataControlKind;
using platform::wayland::WaylandClipboard;
using testing::DataControlFixture;

namespace {

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An 8K picture at 16 bits a channel: 253 MB once decoded, beyond Qt's
// own allocation limit; a flat one, so that it is small and quick to make.
QByteArray eightK()
{
    static const QByteArray bytes = [] {
        QImage image(7680, 4320, QImage::Format_RGBA64);
        image.fill(QColor(40, 90, 160));
        return png(image);
    }();
    return bytes;
}

QImage rgb(const std::optional<QByteArray> &bytes, const char *format)
{
    return bytes ? QImage::fromData(*bytes, format).convertToFormat(QImage::Format_RGB32) : QImage();
}

} // namespace

Q_DECLARE_METATYPE(DataControlFixture::Answer)
using Answers = QMap<QByteArray, DataControlFixture::Answer>;
Q_DECLARE_METATYPE(DataControlFixture::Content)
Q_DECLARE_METATYPE(Answers)

class WaylandDataControlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DataControlFixture> fixture;
    std::unique_ptr<WaylandClipboard> clipboard;
    QList<bool> pendingAtArrival;

    std::unique_ptr<WaylandClipboard> connect()
    {
        return WaylandClipboard::create(
            {fixture->socket(), qEnvironmentVariable("KORVANE_WAYLAND_HOLDER")});
    }

    QString textOrFailure()
    {
        try {
            return clipboard->text();
        } catch (const platform::PlatformError &error) {
            return error.message();
        }
    }

private Q_SLOTS:
    void init()
    {
        fixture = std::make_unique<DataControlFixture>();
        QVERIFY(fixture->isRunning());
        clipboard = connect();
        QVERIFY(clipboard);
        pendingAtArrival.clear();
        QObject::connect(clipboard.get(), &WaylandClipboard::readingArrived, this,
                         [this] { pendingAtArrival.append(clipboard->readingPending()); });
        // What the clipboard holds at start is read first.
        QVERIFY(clipboard->readingPending());
        QTRY_VERIFY_WITH_TIMEOUT(!pendingAtArrival.isEmpty(), 3000);
        QVERIFY(!clipboard->readingPending());
    }

    void cleanup()
    {
        clipboard.reset();
        fixture.reset();
    }

    void prefersExtWhenBothAreOffered()
    {
        QCOMPARE(clipboard->protocol(), DataControlKind::Ext);
        QCOMPARE(clipboard->protocolVersion(), 1u);
        clipboard.reset();
        fixture.reset();
        fixture = std::make_unique<DataControlFixture>(true);
        clipboard = connect(); // would fail on the fixture's wlr manager
        QVERIFY(clipboard);
        QCOMPARE(clipboard->protocol(), DataControlKind::Ext);
        fixture->setSelection({{"text/plain;charset=utf-8", "ext"}});
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("ext"), 3000);
    }

    void noManagerNoClipboard()
    {
        QVERIFY(!WaylandClipboard::create({"korvane-no-such-compositor", {}}));
    }

    void readsTextAndPicture()
    {
        const QImage picture = testing::patternImage(64, 48, 2);
        fixture->setSelection({{"text/html", "<b>no</b>"},
                               {"text/plain;charset=utf-8", QStringLiteral("両方\r\n").toUtf8()},
                               {"image/png", png(picture)}});
        QTRY_VERIFY_WITH_TIMEOUT(clipboard->hasPicture(), 3000);
        QVERIFY(clipboard->hasText());
        QCOMPARE(clipboard->text(), QStringLiteral("両方\r\n"));
        QCOMPARE(clipboard->picture().convertToFormat(QImage::Format_RGB32), picture);

        // A picture that does not decode is there, but null.
        fixture->setSelection({{"image/png", "\x89PNG garbage"}});
        QTRY_VERIFY_WITH_TIMEOUT(!clipboard->hasText(), 3000);
        QVERIFY(clipboard->hasPicture());
        QVERIFY(clipboard->picture().isNull());

        fixture->clearSelection();
        QTRY_VERIFY_WITH_TIMEOUT(!clipboard->hasPicture(), 3000);
    }

    // The primary selection (middle-click) is not the clipboard.
    void primarySelectionIsNotRead()
    {
        fixture->setSelection({{"text/plain", "clipboard"}});
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("clipboard"), 3000);
        QSignalSpy arrived(clipboard.get(), &WaylandClipboard::readingArrived);
        fixture->setPrimarySelection({{"text/plain", "primary"}});
        QVERIFY(!arrived.wait(500));
        fixture->setSelection({{"text/plain", "next"}});
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("next"), 3000);
    }

    // An owner that never writes: queries never wait, a reading is pending
    // until the deadline, then the reading fails with a message for the
    // user until the next change. A hung owner costs one deadline, not one
    // for each format it offers.
    void ownerThatNeverWrites()
    {
        fixture->setSelection({{"text/plain", "before"}});
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("before"), 3000);
        QSignalSpy arrived(clipboard.get(), &WaylandClipboard::readingArrived);
        QElapsedTimer timer;
        timer.start();
        fixture->setSelection({{"text/plain;charset=utf-8", {}}, {"image/png", {}}},
                              DataControlFixture::Answer::NeverWrites);
        // The window's queries answer at once from the last reading.
        QCOMPARE(clipboard->text(), QStringLiteral("before"));
        QVERIFY(timer.elapsed() < 50);
        QTRY_VERIFY_WITH_TIMEOUT(clipboard->readingPending(), 1000);
        QVERIFY(arrived.wait(int(platform::x11::readStepTimeoutMs) + 5000));
        QVERIFY(!pendingAtArrival.last());
        QVERIFY(!clipboard->readingPending());
        const qint64 elapsed = timer.elapsed();
        const qint64 deadline = platform::x11::readStepTimeoutMs;
        QVERIFY2(elapsed >= deadline - 100 && elapsed < deadline + 2000,
                 qPrintable(QString::number(elapsed)));
        QVERIFY2(textOrFailure().contains(QStringLiteral("応答しない")), qPrintable(textOrFailure()));
        QVERIFY_THROWS_EXCEPTION(platform::PlatformError, clipboard->hasText());
        QVERIFY(!arrived.wait(500)); // not read again while it stays
        fixture->setSelection({{"text/plain", "after"}});
        QTRY_COMPARE_WITH_TIMEOUT(textOrFailure(), QStringLiteral("after"), 3000);
    }

    // From the moment another program's content is announced until its
    // reading is in, a reading is pending and the queries answer from the
    // reading before; the signal comes when the new one answers.
    void pendingUntilTheReadingArrives()
    {
        fixture->setSelection({{"text/plain", "前"}});
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("前"), 3000);
        QVERIFY(!clipboard->readingPending());
        const qsizetype arrivals = pendingAtArrival.size();

        fixture->setSelection({{"text/plain", "後"}}, DataControlFixture::Answer::Held);
        QTRY_VERIFY_WITH_TIMEOUT(clipboard->readingPending(), 1000);
        QTest::qWait(300); // the reply is held back: still pending
        QVERIFY(clipboard->readingPending());
        QCOMPARE(clipboard->text(), QStringLiteral("前"));
        QCOMPARE(pendingAtArrival.size(), arrivals);

        fixture->answerHeld();
        QTRY_COMPARE_WITH_TIMEOUT(pendingAtArrival.size(), arrivals + 1, 3000);
        QVERIFY(!pendingAtArrival.last());
        QCOMPARE(clipboard->text(), QStringLiteral("後"));
    }

    // What korvane puts is known at once, and never pending, not even while
    // its own change travels back from the compositor; nor is emptying the
    // clipboard once the compositor has made it so.
    void ownPutIsNeverPending()
    {
        const qsizetype arrivals = pendingAtArrival.size();
        clipboard->put(QStringLiteral("自分"), QImage());
        QCOMPARE(clipboard->text(), QStringLiteral("自分"));
        QElapsedTimer waited;
        waited.start();
        while (pendingAtArrival.size() == arrivals && waited.elapsed() < 3000) {
            QVERIFY(!clipboard->readingPending());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        QCOMPARE(pendingAtArrival.size(), arrivals + 1);
        QVERIFY(!pendingAtArrival.last());
        QTest::qWait(200);
        QVERIFY(!clipboard->readingPending());
        QCOMPARE(clipboard->text(), QStringLiteral("自分"));

        clipboard->clear();
        QTRY_VERIFY_WITH_TIMEOUT(pendingAtArrival.size() > arrivals + 1, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!clipboard->readingPending(), 1000);
        QVERIFY(!clipboard->hasText());
    }

    // What lies beyond korvane's limits is refused with words naming its
    // size and the limit, and stays offered; a format the owner never
    // sends is left out; what else arrived is kept.
    void readsWithinTheLimits_data()
    {
        QTest::addColumn<DataControlFixture::Content>("content");
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<bool>("hasText");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasPicture");
        QTest::addColumn<QSize>("pictureSize"); // invalid: none taken
        QTest::addColumn<QStringList>("refusal"); // what the refusal names; none when empty
        using A = DataControlFixture::Answer;
        const QByteArray utf8 = QStringLiteral("日本語").toUtf8();
        QTest::newRow("a picture declaring 40000 x 40000")
            << DataControlFixture::Content{{"text/plain;charset=utf-8", utf8},
                                           {"image/png", testing::hugePngHeader()}}
            << Answers() << true << QStringLiteral("日本語") << true << QSize()
            << QStringList{QStringLiteral("画像"), QStringLiteral("40000 × 40000"),
                           QStringLiteral("1024 MB")};
        // Over Qt's own limit of 128 MB at 16 bits a channel; within korvane's.
        QTest::newRow("an 8K picture at 16 bits a channel")
            << DataControlFixture::Content{{"image/png", eightK()}} << Answers() << false
            << QString() << true << QSize(7680, 4320) << QStringList();
        QTest::newRow("a text without end")
            << DataControlFixture::Content{{"text/plain", {}}}
            << Answers{{"text/plain", A::Endless}} << true << QString() << false << QSize()
            << QStringList{QStringLiteral("テキスト"), QStringLiteral("256 MB")};
        QTest::newRow("a picture that never arrives")
            << DataControlFixture::Content{{"text/plain", utf8}, {"image/png", {}}}
            << Answers{{"image/png", A::NeverWrites}} << true << QStringLiteral("日本語") << false
            << QSize() << QStringList();
    }

    void readsWithinTheLimits()
    {
        QFETCH(DataControlFixture::Content, content);
        QFETCH(Answers, answers);
        QFETCH(bool, hasText);
        QFETCH(QString, text);
        QFETCH(bool, hasPicture);
        QFETCH(QSize, pictureSize);
        QFETCH(QStringList, refusal);
        const qsizetype arrivals = pendingAtArrival.size();
        fixture->setSelection(content, DataControlFixture::Answer::Writes, answers);
        QTRY_VERIFY_WITH_TIMEOUT(pendingAtArrival.size() > arrivals,
                                 int(platform::x11::readStepTimeoutMs) + 10000);
        QCOMPARE(clipboard->hasText(), hasText);
        QCOMPARE(clipboard->text(), text);
        QCOMPARE(clipboard->hasPicture(), hasPicture);
        QCOMPARE(clipboard->picture().isNull(), !pictureSize.isValid());
        if (pictureSize.isValid())
            QCOMPARE(clipboard->picture().size(), pictureSize);
        QCOMPARE(clipboard->refusal().isEmpty(), refusal.isEmpty());
        for (const QString &part : std::as_const(refusal))
            QVERIFY2(clipboard->refusal().contains(part), qPrintable(clipboard->refusal()));
    }

    // A password manager's mark makes the copy a secret: nothing else of it
    // is asked for, and nothing of it answers the queries. A mark that
    // cannot be read counts as one.
    void passwordManagersSecret_data()
    {
        QTest::addColumn<QByteArray>("hint");
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<bool>("secret");
        const QByteArray mark = platform::passwordHintTarget;
        QTest::newRow("secret") << QByteArray("secret") << Answers() << true;
        QTest::newRow("secret, with a line break") << QByteArray("secret\n") << Answers() << true;
        QTest::newRow("another word") << QByteArray("public") << Answers() << false;
        QTest::newRow("never answered")
            << QByteArray("secret") << Answers{{mark, DataControlFixture::Answer::NeverWrites}}
            << true;
        QTest::newRow("more than a word") << QByteArray(4096, 's') << Answers() << true;
    }

    void passwordManagersSecret()
    {
        QFETCH(QByteArray, hint);
        QFETCH(Answers, answers);
        QFETCH(bool, secret);
        const qsizetype arrivals = pendingAtArrival.size();
        fixture->setSelection({{"text/plain;charset=utf-8", "hunter2"},
                               {"image/png", testing::validPng()},
                               {platform::passwordHintTarget, hint}},
                              DataControlFixture::Answer::Writes, answers);
        QTRY_VERIFY_WITH_TIMEOUT(pendingAtArrival.size() > arrivals,
                                 int(platform::x11::readStepTimeoutMs) + 3000);
        QCOMPARE(clipboard->isSecret(), secret);
        QCOMPARE(clipboard->hasText(), !secret);
        QCOMPARE(clipboard->text(), secret ? QString() : QStringLiteral("hunter2"));
        QCOMPARE(clipboard->hasPicture(), !secret);
        QCOMPARE(clipboard->picture().isNull(), secret);
        QCOMPARE(fixture->requestedMimeTypes().size() == 1, secret);
        QCOMPARE(fixture->requestedMimeTypes().first(), QByteArray(platform::passwordHintTarget));

        // The next copy is no secret.
        fixture->setSelection({{"text/plain", "next"}});
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("next"), 3000);
        QVERIFY(!clipboard->isSecret());
    }

    // A change while a read waits on a silent owner ends that read: the new
    // content is read at once, and the abandoned read reports nothing.
    void changeEndsAReadUnderWay()
    {
        fixture->setSelection({{"text/plain", {}}}, DataControlFixture::Answer::NeverWrites);
        QSignalSpy arrived(clipboard.get(), &WaylandClipboard::readingArrived);
        QTest::qWait(300);
        QElapsedTimer timer;
        timer.start();
        fixture->setSelection({{"text/plain", "new"}});
        QTRY_COMPARE_WITH_TIMEOUT(textOrFailure(), QStringLiteral("new"), 1000);
        QVERIFY(timer.elapsed() < 1000);
        QTest::qWait(int(platform::x11::readStepTimeoutMs));
        QCOMPARE(textOrFailure(), QStringLiteral("new"));
    }

    // What korvane puts is the clipboard's, served to other programs in
    // every mime type it offers, each encoded once.
    void servesWhatItPuts()
    {
        const QString text = QStringLiteral("渡す\r\nテキスト");
        const QImage picture = testing::patternImage(320, 240, 6);
        clipboard->put(text, picture);
        QCOMPARE(clipboard->text(), text);
        QTRY_COMPARE_WITH_TIMEOUT(fixture->selectionOwner(), DataControlFixture::Owner::Client, 3000);
        QCOMPARE(fixture->selectionMimeTypes(), platform::wayland::textMimeTypes()
                                                    + platform::wayland::pictureMimeTypes());
        // korvane does not read its own item back: nothing is encoded for that.
        QTest::qWait(300);
        QCOMPARE(clipboard->servedItem()->madeCount(), 0);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(QString::fromUtf8(fixture->paste("text/plain;charset=utf-8").value()), text);
            QCOMPARE(rgb(fixture->paste("image/png"), "PNG"), picture);
            QCOMPARE(rgb(fixture->paste("image/bmp"), "BMP"), picture);
        }
        QCOMPARE(fixture->paste("image/gif").value(), QByteArray()); // not offered: closed at once
        QCOMPARE(clipboard->servedItem()->madeCount(), 3);

        clipboard->clear();
        QTRY_COMPARE_WITH_TIMEOUT(fixture->selectionOwner(), DataControlFixture::Owner::Nobody, 3000);
        QVERIFY(!clipboard->hasText());
    }

    // A receiver that never reads neither blocks the others nor keeps its
    // pipe: after the stall deadline it gets what was written and the end.
    void receiverThatNeverReads()
    {
        QByteArray big(8 * 1024 * 1024, 'r');
        clipboard->put(QString::fromLatin1(big), QImage());
        QTRY_COMPARE_WITH_TIMEOUT(fixture->selectionOwner(), DataControlFixture::Owner::Client, 3000);
        const int stuck = fixture->pasteWithoutReading("text/plain");
        QVERIFY(stuck >= 0);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(fixture->paste("UTF8_STRING").value(), big);
        QVERIFY(timer.elapsed() < 3000);
        QCOMPARE(clipboard->text().size(), big.size()); // the window never waited

        // Given up after the stall deadline: what the pipe held, then the end.
        QTest::qWait(int(platform::x11::transferStallTimeoutMs + 1000 - timer.elapsed()));
        const std::optional<QByteArray> partial = testing::readToEnd(stuck, 1000);
        ::close(stuck);
        QVERIFY(partial);
        QVERIFY(!partial->isEmpty());
        QVERIFY(partial->size() < big.size());
    }

    // Another program taking the clipboard cancels korvane's source: its
    // content is read as anyone else's.
    void anotherProgramTakesOver()
    {
        clipboard->put(QStringLiteral("ours"), QImage());
        QTRY_COMPARE_WITH_TIMEOUT(fixture->selectionOwner(), DataControlFixture::Owner::Client, 3000);
        fixture->setSelection({{"text/plain", "theirs"}});
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("theirs"), 3000);
        QCOMPARE(fixture->cancelledSources(), 1);
    }

    // After korvane the holder serves its item through the same protocol,
    // until another program takes the clipboard.
    void holderKeepsTheItem()
    {
        QVERIFY2(!qEnvironmentVariable("KORVANE_WAYLAND_HOLDER").isEmpty(), "the holder is needed");
        const QImage picture = testing::patternImage(200, 100, 8);
        clipboard->put(QStringLiteral("残る"), picture);
        QTRY_COMPARE_WITH_TIMEOUT(fixture->selectionOwner(), DataControlFixture::Owner::Client, 3000);
        QCOMPARE(rgb(fixture->paste("image/png"), "PNG"), picture);
        const QByteArray display = qgetenv("WAYLAND_DISPLAY");
        qputenv("WAYLAND_DISPLAY", fixture->socket()); // the holder finds the compositor so
        clipboard.reset();
        qputenv("WAYLAND_DISPLAY", display);

        QCOMPARE(fixture->selectionOwner(), DataControlFixture::Owner::Client);
        QCOMPARE(fixture->cancelledSources(), 1); // korvane's own, taken over by the holder
        QCOMPARE(QString::fromUtf8(fixture->paste("text/plain").value()), QStringLiteral("残る"));
        QCOMPARE(rgb(fixture->paste("image/png"), "PNG"), picture);
        fixture->setSelection({{"text/plain", "next"}});
        QCOMPARE(fixture->cancelledSources(), 2);
        // The holder ends; its source goes with it and nothing changes.
        QTest::qWait(300);
        QCOMPARE(fixture->paste("text/plain").value(), QByteArray("next"));
    }
};

QTEST_GUILESS_MAIN(WaylandDataControlTest)
#include "test_wayland_data_control.moc"
