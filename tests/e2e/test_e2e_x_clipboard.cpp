// The X clipboard backend in a real X server, against foreign programs:
// what it reads, what it serves, and that it never makes the window wait.
#include "platform/platform_error.h"
#include "platform/x11/clipboard_rules.h"
#include "platform/offer.h"
#include "platform/x11/x_clipboard.h"
#include "tests/support/fake_services.h"
#include "tests/support/x_clipboard_probe.h"
#include "tests/support/x_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace korvane;
using platform::x11::XClipboard;
using testing::XSession;

namespace {
XSession *x = nullptr;
} // namespace

class EndToEndXClipboardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<XClipboard> clipboard;

    // Waits for the reading of the next change.
    bool nextReading(int timeoutMs = 5000)
    {
        QSignalSpy arrived(clipboard.get(), &XClipboard::readingArrived);
        return arrived.wait(timeoutMs);
    }

    // The text, or what the failure said.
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
        clipboard = XClipboard::create();
        QVERIFY(clipboard);
        QTest::qWait(100); // the reading at start
    }

    void cleanup()
    {
        clipboard->clear(); // nothing to keep after the test
        clipboard.reset();
    }

    void readsWhatOthersOffer()
    {
        const QString text = QStringLiteral("日本語\r\nline 2");
        x->offerText(text);
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), text, 3000);
        QVERIFY(clipboard->hasText());
        QVERIFY(!clipboard->hasPicture());

        const QImage picture = testing::patternImage(120, 90, 3);
        x->offerTextAndPicture(QStringLiteral("両方"), picture);
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("両方"), 3000);
        QVERIFY(clipboard->hasPicture());
        QCOMPARE(clipboard->picture().convertToFormat(QImage::Format_RGB32), picture);

        // Large data comes in pieces (INCR) and arrives whole.
        QString big(5 * 1024 * 1024, QLatin1Char('y'));
        big[7] = QChar(0x3042);
        x->offerText(big);
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text().size(), big.size(), 10000);
        QCOMPARE(clipboard->text(), big);
    }

    // An owner that never answers: queries never wait; past the deadline
    // they fail (the slot keeps its content) until the clipboard changes.
    void ownerThatNeverAnswers()
    {
        x->offerText(QStringLiteral("前"));
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("前"), 3000);
        x->start(XSession::helper(QStringLiteral("korvane_silent_owner")), {}, {}, "ready");
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(clipboard->text(), QStringLiteral("前")); // the last complete reading
        QVERIFY(timer.elapsed() < 50);
        QVERIFY(nextReading(int(platform::x11::readStepTimeoutMs) + 2000));
        QVERIFY_THROWS_EXCEPTION(platform::PlatformError, clipboard->hasText());
        QVERIFY(textOrFailure().contains(QStringLiteral("応答しない")));
        QTest::qWait(1000); // not read again while the clipboard stays as it is
        QVERIFY_THROWS_EXCEPTION(platform::PlatformError, clipboard->picture());
        x->offerText(QStringLiteral("後"));
        QTRY_COMPARE_WITH_TIMEOUT(textOrFailure(), QStringLiteral("後"), 3000);
    }

    // What korvane puts is served to others, each format made once however
    // often it is pasted, and large data in pieces.
    void servesWhatItPuts()
    {
        const QString text = QStringLiteral("渡す\r\nテキスト");
        const QImage picture = testing::patternImage(640, 480, 9);
        clipboard->put(text, picture);
        QCOMPARE(clipboard->text(), text); // known at once, without a read
        QCOMPARE(clipboard->picture(), picture);

        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(x->readClipboard().out), text, 3000);
        for (int i = 0; i < 3; ++i) {
            const XSession::Result png = x->readClipboard(QStringLiteral("image/png"));
            QCOMPARE(QImage::fromData(png.out, "PNG").convertToFormat(QImage::Format_RGB32),
                     picture);
            const XSession::Result bmp = x->readClipboard(QStringLiteral("image/bmp"));
            QCOMPARE(QImage::fromData(bmp.out, "BMP").convertToFormat(QImage::Format_RGB32),
                     picture);
        }
        QCOMPARE(QString::fromLatin1(x->readClipboard(QStringLiteral("STRING")).out),
                 QStringLiteral("??\r\n????"));
        // UTF-8, PNG, BMP, Latin-1
        QCOMPARE(testing::XClipboardProbe::servedOffer(*clipboard)->madeCount(), 4);

        // Its own reading stays what it put; a read is not needed.
        QTest::qWait(200);
        QCOMPARE(clipboard->text(), text);

        QString big(6 * 1024 * 1024, QLatin1Char('z'));
        big[1] = QChar(0x3044);
        clipboard->put(big, QImage());
        QTRY_COMPARE_WITH_TIMEOUT(x->readClipboard({}, 10000).out.size(), big.toUtf8().size(), 5000);
        QCOMPARE(QString::fromUtf8(x->readClipboard({}, 10000).out), big);
    }

    // Once another program takes the clipboard, korvane keeps nothing of
    // the item it had put: the text, the picture and their encodings go.
    void letsGoWhenAnotherProgramTakesIt()
    {
        QString text(1000, QChar(0x3042));
        QImage picture = testing::patternImage(320, 240, 3);
        clipboard->put(text, picture);
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(x->readClipboard().out), text, 3000);
        QVERIFY(!text.isDetached() && !picture.isDetached());
        x->offerText(QStringLiteral("他"));
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("他"), 3000);
        QVERIFY(!testing::XClipboardProbe::servedOffer(*clipboard));
        QTRY_VERIFY_WITH_TIMEOUT(text.isDetached() && picture.isDetached(), 3000);
    }

    void clearEmptiesTheClipboard()
    {
        x->offerText(QStringLiteral("消す"));
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("消す"), 3000);
        clipboard->clear();
        QVERIFY(!clipboard->hasText());
        QTRY_VERIFY_WITH_TIMEOUT(x->readClipboard().exitCode != 0, 3000);
        QTest::qWait(200);
        QVERIFY(!clipboard->hasText());

        clipboard->put(QStringLiteral("自分"), QImage());
        clipboard->clear();
        QTRY_VERIFY_WITH_TIMEOUT(x->readClipboard().exitCode != 0, 3000);
    }
};

int main(int argc, char *argv[])
{
    XSession session;
    if (!session.isRunning())
        return 2;
    x = &session;
    session.useForThisProcess();
    QApplication application(argc, argv);
    EndToEndXClipboardTest test;
    const int status = QTest::qExec(&test, argc, argv);
    x = nullptr;
    return status;
}

#include "test_e2e_x_clipboard.moc"
