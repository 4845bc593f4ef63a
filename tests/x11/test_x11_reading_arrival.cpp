// The X clipboard backend tells when a reading is pending and when it
// arrives: after another program takes the clipboard, the queries answer
// from the reading before until the new one is in, and the signal says so.
#include "platform/platform_error.h"
#include "platform/x11/clipboard_rules.h"
#include "platform/x11/x_clipboard.h"
#include "tests/x11/x11_test.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace korvane;
using platform::x11::XClipboard;
using testing::XSession;
using testing::xSession;

class ReadingArrivalTest : public QObject {
    Q_OBJECT

    std::unique_ptr<XClipboard> clipboard;
    QList<bool> pendingAtArrival;

    bool nextArrival(int timeoutMs)
    {
        QSignalSpy arrived(clipboard.get(), &XClipboard::readingArrived);
        return arrived.wait(timeoutMs);
    }

private Q_SLOTS:
    void init()
    {
        clipboard = XClipboard::create();
        QVERIFY(clipboard);
        pendingAtArrival.clear();
        connect(clipboard.get(), &XClipboard::readingArrived, this,
                [this] { pendingAtArrival.append(clipboard->readingPending()); });
        // What the clipboard holds at start is read first.
        QVERIFY(clipboard->readingPending());
        QTRY_VERIFY_WITH_TIMEOUT(!pendingAtArrival.isEmpty(), 3000);
        QVERIFY(!clipboard->readingPending());
    }

    void cleanup()
    {
        clipboard->clear();
        clipboard.reset();
    }

    void pendingUntilTheReadingArrives()
    {
        xSession().offerText(QStringLiteral("前"));
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("前"), 3000);
        QVERIFY(!clipboard->readingPending());

        // An owner that never answers keeps its reading pending until the
        // read's deadline; the queries answer from the reading before.
        xSession().start(XSession::helper(QStringLiteral("korvane_silent_owner")), {}, {}, "ready");
        QTRY_VERIFY_WITH_TIMEOUT(clipboard->readingPending(), 1000);
        QCOMPARE(clipboard->text(), QStringLiteral("前"));
        QVERIFY(nextArrival(int(platform::x11::readStepTimeoutMs) + 2000));
        QVERIFY(!pendingAtArrival.last());
        QVERIFY(!clipboard->readingPending());
        QVERIFY_THROWS_EXCEPTION(platform::PlatformError, clipboard->text());

        xSession().offerText(QStringLiteral("後"));
        QVERIFY(nextArrival(3000));
        QVERIFY(!pendingAtArrival.last());
        QCOMPARE(clipboard->text(), QStringLiteral("後"));
    }

    // What korvane puts is known at once; the change it makes comes back
    // as a reading of korvane's own item.
    void ownPutIsKnownAtOnce()
    {
        const qsizetype arrivals = pendingAtArrival.size();
        clipboard->put(QStringLiteral("自分"), QImage());
        QCOMPARE(clipboard->text(), QStringLiteral("自分"));
        // Not even while korvane's own change travels back to it.
        QElapsedTimer waited;
        waited.start();
        while (pendingAtArrival.size() == arrivals && waited.elapsed() < 3000) {
            QVERIFY(!clipboard->readingPending());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        QCOMPARE(pendingAtArrival.size(), arrivals + 1);
        QVERIFY(!pendingAtArrival.last());
        QCOMPARE(clipboard->text(), QStringLiteral("自分"));
        QTest::qWait(200);
        QVERIFY(!clipboard->readingPending());
    }
};

KORVANE_X11_TEST_MAIN(ReadingArrivalTest)
#include "test_x11_reading_arrival.moc"
