// The Wayland clipboard backend on a real compositor (headless sway, which
// offers zwlr-data-control-unstable-v1 version 2) against foreign programs
// (wl-copy, wl-paste): what it reads, what it serves, that it never makes
// the window wait, and that its item outlives it.
#include "platform/offer.h"
#include "platform/platform_error.h"
#include "platform/wayland/wayland_clipboard.h"
#include "platform/x11/clipboard_rules.h"
#include "tests/support/fake_services.h"
#include "tests/support/wayland_session.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace korvane;
using platform::wayland::DataControlKind;
using platform::wayland::WaylandClipboard;
using testing::WaylandSession;

namespace {

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage rgb(const QByteArray &bytes, const char *format)
{
    return QImage::fromData(bytes, format).convertToFormat(QImage::Format_RGB32);
}

} // namespace

class EndToEndWaylandClipboardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WaylandSession> session;
    std::unique_ptr<WaylandClipboard> clipboard;

    std::unique_ptr<WaylandClipboard> connect()
    {
        return WaylandClipboard::create(
            {{}, qEnvironmentVariable("KORVANE_WAYLAND_HOLDER")});
    }

    bool nextReading(int timeoutMs = 5000)
    {
        QSignalSpy arrived(clipboard.get(), &WaylandClipboard::readingArrived);
        return arrived.wait(timeoutMs);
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
    void initTestCase()
    {
        session = std::make_unique<WaylandSession>();
        QVERIFY2(session->isRunning(), "sway is needed for the Wayland end-to-end tests");
        session->useForThisProcess();
        // Another program has the focus: data-control needs none.
        QVERIFY(session->openFocusedWindow());
    }

    void cleanupTestCase()
    {
        clipboard.reset();
        session.reset();
    }

    void init()
    {
        clipboard = connect();
        QVERIFY(clipboard);
        QTest::qWait(100); // the reading at start
    }

    void cleanup()
    {
        if (clipboard)
            clipboard->clear(); // nothing to keep after the test
        clipboard.reset();
    }

    // sway 1.7 offers only the wlroots protocol, at version 2.
    void bindsTheCompositorsManager()
    {
        QCOMPARE(clipboard->protocol(), DataControlKind::Wlr);
        QCOMPARE(clipboard->protocolVersion(), 2u);
    }

    void readsWhatOthersCopy()
    {
        const QString text = QStringLiteral("日本語\r\nline 2");
        session->copy(text.toUtf8());
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), text, 3000);
        QVERIFY(clipboard->hasText());
        QVERIFY(!clipboard->hasPicture());

        const QImage picture = testing::patternImage(120, 90, 3);
        session->copy(png(picture), QStringLiteral("image/png"));
        QTRY_VERIFY_WITH_TIMEOUT(clipboard->hasPicture(), 3000);
        QVERIFY(!clipboard->hasText());
        QCOMPARE(clipboard->picture().convertToFormat(QImage::Format_RGB32), picture);

        // More than a pipe holds arrives whole.
        QByteArray big(5 * 1024 * 1024, 'y');
        big.replace(7, 3, QStringLiteral("あ").toUtf8());
        session->copy(big);
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text().toUtf8().size(), big.size(), 10000);
        QCOMPARE(clipboard->text().toUtf8(), big);
    }

    // An owner that never writes: queries never wait; past the deadline
    // they fail (the slot keeps its content) until the clipboard changes.
    void ownerThatNeverAnswers()
    {
        session->copy(QByteArrayLiteral("前"));
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("前"), 3000);
        QSignalSpy arrived(clipboard.get(), &WaylandClipboard::readingArrived);
        session->start(WaylandSession::helper(QStringLiteral("korvane_wayland_silent_owner")), {},
                       {}, "ready");
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(clipboard->text(), QStringLiteral("前")); // the last complete reading
        QVERIFY(timer.elapsed() < 50);
        QVERIFY(arrived.wait(int(platform::x11::readStepTimeoutMs) + 2000));
        QVERIFY2(timer.elapsed() >= platform::x11::readStepTimeoutMs - 200,
                 qPrintable(QString::number(timer.elapsed())));
        QVERIFY_THROWS_EXCEPTION(platform::PlatformError, clipboard->hasText());
        QVERIFY(textOrFailure().contains(QStringLiteral("応答しない")));
        QTest::qWait(1000); // not read again while the clipboard stays as it is
        QCOMPARE(arrived.size(), 1);
        session->copy(QByteArrayLiteral("後"));
        QTRY_COMPARE_WITH_TIMEOUT(textOrFailure(), QStringLiteral("後"), 3000);
    }

    // What korvane puts is served to others, each format made once however
    // often it is pasted.
    void servesWhatItPuts()
    {
        const QString text = QStringLiteral("渡す\r\nテキスト");
        const QImage picture = testing::patternImage(640, 480, 9);
        clipboard->put(text, picture);
        QCOMPARE(clipboard->text(), text); // known at once, without a read
        QCOMPARE(clipboard->picture(), picture);

        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(session->paste().out), text, 3000);
        QCOMPARE(session->pasteTypes(),
                 (QList<QByteArray>{"text/plain;charset=utf-8", "text/plain", "UTF8_STRING",
                                    "TEXT", "STRING", "image/png", "image/bmp"}));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(rgb(session->paste(QStringLiteral("image/png")).out, "PNG"), picture);
            QCOMPARE(rgb(session->paste(QStringLiteral("image/bmp")).out, "BMP"), picture);
            QCOMPARE(QString::fromUtf8(session->paste(QStringLiteral("UTF8_STRING")).out), text);
        }
        QCOMPARE(QString::fromLatin1(session->paste(QStringLiteral("STRING")).out),
                 QStringLiteral("??\r\n????"));
        QCOMPARE(clipboard->servedItem()->madeCount(), 4); // UTF-8, PNG, BMP, Latin-1

        // Its own reading stays what it put; no read of its own content.
        QTest::qWait(200);
        QCOMPARE(clipboard->text(), text);

        QByteArray big(6 * 1024 * 1024, 'z');
        big.replace(1, 3, QStringLiteral("い").toUtf8());
        clipboard->put(QString::fromUtf8(big), QImage());
        QTRY_COMPARE_WITH_TIMEOUT(session->paste({}, 10000).out.size(), big.size(), 5000);
        QCOMPARE(session->paste({}, 10000).out, big);
    }

    void clearEmptiesTheClipboard()
    {
        session->copy(QByteArrayLiteral("消す"));
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("消す"), 3000);
        clipboard->clear();
        QVERIFY(!clipboard->hasText());
        QTRY_VERIFY_WITH_TIMEOUT(session->pasteTypes().isEmpty(), 3000);
        QVERIFY(session->paste().exitCode != 0);
        QTest::qWait(300);
        QVERIFY(!clipboard->hasText()); // the empty clipboard, read back
    }

    // Another program taking the clipboard ends korvane's item; the next
    // reading is of the new content.
    void anotherProgramTakesOver()
    {
        clipboard->put(QStringLiteral("ours"), QImage());
        QTRY_COMPARE_WITH_TIMEOUT(session->paste().out, QByteArray("ours"), 3000);
        session->copy(QByteArrayLiteral("theirs"));
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("theirs"), 3000);
        QCOMPARE(session->paste().out, QByteArray("theirs"));
    }

    // After korvane, its holder serves the item until another program takes
    // the clipboard, with no window and without the focus.
    void itemOutlivesTheClipboard()
    {
        const QString text = QStringLiteral("残る\r\n");
        const QImage picture = testing::patternImage(320, 200, 4);
        clipboard->put(text, picture);
        QTRY_VERIFY_WITH_TIMEOUT(!session->paste(QStringLiteral("image/png")).out.isEmpty(), 3000);
        clipboard.reset();

        QCOMPARE(session->holders().size(), 1);
        QCOMPARE(QString::fromUtf8(session->paste().out), text);
        QCOMPARE(rgb(session->paste(QStringLiteral("image/png")).out, "PNG"), picture);
        QCOMPARE(rgb(session->paste(QStringLiteral("image/bmp")).out, "BMP"), picture);
        QCOMPARE(session->focusedAppId(), QStringLiteral("foot"));

        session->copy(QByteArrayLiteral("next"));
        QTRY_VERIFY_WITH_TIMEOUT(session->holders().isEmpty(), 5000);
        QCOMPARE(session->paste().out, QByteArray("next"));
    }

    // Nothing is handed over when another program has the clipboard.
    void noHolderForOthersContent()
    {
        clipboard->put(QStringLiteral("ours"), QImage());
        session->copy(QByteArrayLiteral("theirs"));
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("theirs"), 3000);
        clipboard.reset();
        QTest::qWait(300);
        QVERIFY(session->holders().isEmpty());
        QCOMPARE(session->paste().out, QByteArray("theirs"));
    }
};

QTEST_GUILESS_MAIN(EndToEndWaylandClipboardTest)
#include "test_e2e_wayland_clipboard.moc"
