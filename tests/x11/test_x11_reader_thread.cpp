// The reader thread against a private X server: each new owner is read
// once, a burst of changes once it settles, korvane's own content not at
// all, and the end of the connection is reported.
#include "platform/offer.h"
#include "platform/x11/reader_thread.h"
#include "platform/x11/server_thread.h"
#include "tests/x11/x11_test.h"

#include <condition_variable>
#include <mutex>

using namespace korvane;
using namespace korvane::platform::x11;
using korvane::platform::Offer;
using korvane::testing::XSession;
using korvane::testing::xSession;
using Outcome = SelectionReader::Outcome;
using Result = ReaderThread::Result;

namespace {

// What a reader thread published, in order.
class Results {
public:
    // The callback captures `this`, so Results must outlive the ReaderThread it is given to. Each
    // test declares `results` before the reader, so the reader is destroyed first.
    ReaderThread::Publish publish()
    {
        return [this](Result result) {
            // The callback runs on the reader's thread; the lock keeps the append apart from the
            // test thread's calls to all() and waitFor().
            std::lock_guard lock(m_mutex);
            m_list.append(std::move(result));
            m_arrived.notify_all();
        };
    }

    // Waits until `count` results are in.
    bool waitFor(qsizetype count, int timeoutMs = 5000)
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers results that arrived before the wait and any spurious wakeups. The
        // call returns false once timeoutMs passes with fewer than `count` results.
        return m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_list.size() >= count; });
    }
    QList<Result> all()
    {
        std::lock_guard lock(m_mutex);
        // A copy is returned under the lock, so callers can index and iterate it without holding
        // the mutex.
        return m_list;
    }
    // With no results yet, value() falls back to a placeholder with change 0 and outcome Missed.
    // This lets QTRY polls call last() safely at any time.
    Result last() { return all().value(all().size() - 1, Result{0, false, Outcome::Missed, {}}); }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    QList<Result> m_list;
};

} // namespace

class ReaderThreadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsEachNewOwnerOnce()
    {
        // The reader is given this server's window, which lets it mark korvane's own ownership as
        // `ours` instead of reading it.
        ServerThread ours;
        Results results;
        ReaderThread reader(ours.window(), results.publish());
        QVERIFY(reader.running());
        QVERIFY(results.waitFor(1)); // what the clipboard holds at start
        // The change counter starts at 1 for the first read.
        QCOMPARE(results.all()[0].change, quint64(1));
        QCOMPARE(results.all()[0].outcome, Outcome::Done);

        const QString text = QStringLiteral("他の\r\nプログラム");
        xSession().offerText(text);
        QVERIFY(results.waitFor(2));
        Result read = results.all()[1];
        QCOMPARE(read.outcome, Outcome::Done);
        QVERIFY(!read.ours);
        QVERIFY(read.reading.hasText);
        QVERIFY(!read.reading.hasPicture);
        QCOMPARE(read.reading.text, text);
        // The published change equals every change the reader has seen, so no newer change is left
        // unread.
        QCOMPARE(read.change, reader.changesSeen());

        // korvane's own content is known: the reader only says so.
        ours.own(std::make_shared<Offer>(QStringLiteral("自分"), true, QImage()));
        QVERIFY(results.waitFor(3));
        read = results.all()[2];
        QVERIFY(read.ours);
        QVERIFY(!read.reading.hasText);
        QCOMPARE(read.change, reader.changesSeen());

        // Over the next 300 ms nothing more is published: each owner gave exactly one result.
        QTest::qWait(300);
        QCOMPARE(results.all().size(), 3);
    }

    void burstIsReadOnceSettled()
    {
        Results results;
        // With XCB_NONE as the window, no ownership counts as korvane's own.
        ReaderThread reader(XCB_NONE, results.publish());
        QVERIFY(reader.running());
        QVERIFY(results.waitFor(1));
        QProcess *storm =
            xSession().start(XSession::helper(QStringLiteral("korvane_storm_owner")),
                             {QStringLiteral("100"), QStringLiteral("2")}, {}, "ready");
        QByteArray said;
        // Output can arrive in pieces, so it is collected until "done" appears anywhere in it.
        QTRY_VERIFY_WITH_TIMEOUT((said += storm->readAll()).contains("done"), 10000);
        // Once the burst settles, the last read must carry the final content, not some
        // intermediate one.
        QTRY_COMPARE_WITH_TIMEOUT(results.last().reading.text, QStringLiteral("嵐 200"), 3000);
        QVERIFY(reader.changesSeen() > 200);
        // A few reads a second, not one for each of the 200 changes.
        const qsizetype reads = results.all().size();
        QVERIFY2(reads < 40, qPrintable(QString::number(reads)));
        // Every read in the burst must have completed; none may have been missed or cut off.
        for (const Result &result : results.all())
            QCOMPARE(result.outcome, Outcome::Done);
    }

    void reportsTheEndOfTheConnection()
    {
        auto doomed = std::make_unique<XSession>();
        QVERIFY(doomed->isRunning());
        Results results;
        std::unique_ptr<ReaderThread> reader;
        {
            // The display override is scoped to construction, so this reader connects to the
            // doomed server and not the shared session.
            testing::UseDisplay display(*doomed);
            reader = std::make_unique<ReaderThread>(XCB_NONE, results.publish());
        }
        QVERIFY(reader->running());
        QVERIFY(results.waitFor(1));
        // Destroying the session ends the X server, and the reader must publish Broken as its
        // second result.
        doomed.reset();
        QVERIFY(results.waitFor(2));
        QCOMPARE(results.all()[1].outcome, Outcome::Broken);
        QTest::qWait(200);
        QCOMPARE(results.all().size(), 2); // once
        reader.reset();
    }
};

KORVANE_X11_TEST_MAIN(ReaderThreadTest)
#include "test_x11_reader_thread.moc"
