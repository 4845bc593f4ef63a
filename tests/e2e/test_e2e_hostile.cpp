// korvane against hostile X clients, in a real X server: for each, how long
// the window went without processing events (by its own clock and by the
// worst _NET_WM_PING round trip), what its memory did, and what the
// clipboard slot shows afterwards.
#include "tests/support/png_samples.h"
#include "tests/support/window_meter.h"
#include "tests/support/x_session.h"

#include <QFile>
#include <QJsonObject>
#include <QTest>

using namespace korvane;
using testing::KorvaneProcess;
using testing::XSession;

namespace {

// The longest a window may go without processing events.
constexpr qint64 maxLatenessMs = 1000;

// Each value names one scenario from survivesHostileClient_data; the switch in
// survivesHostileClient runs the matching one.
enum class Hostile {
    NeverAnswers,
    DiesMidTransfer,
    GarbagePng,
    Storm,
    SilentDragSource,
    CompoundText,
    PictureNeverArrives,
    InvalidTargetsChurn,
    FreshTargetsChurn,
};

// How much korvane's resident memory may grow over a churn of formats.
constexpr qint64 maxChurnGrowthKb = 8 * 1024;

// "café naïve © 日本語" as COMPOUND_TEXT: Latin-1 in the right half at
// first, then JIS X 0208 designated there.
const QByteArray compoundText("caf\xe9 na\xefve \xa9 \x1b$)B\xc6\xfc\xcb\xdc\xb8\xec");

// Centre of a control of the main window, from its design in twips, on the
// screen.
QPoint centreOnScreen(const QJsonObject &window, QRect twips)
{
    // Twips become pixels at 15 per pixel with integer division; for example, QRect(0, 1590, 330,
    // 210) has its centre at (165, 1695), which gives (11, 113) inside the window before the
    // window's screen position is added.
    const QPoint inWindow((twips.x() + twips.width() / 2) / 15,
                          (twips.y() + twips.height() / 2) / 15);
    return inWindow
         + QPoint(window[QStringLiteral("x")].toInt(), window[QStringLiteral("y")].toInt());
}

} // namespace

// Registering the enum lets QTest::addColumn and QFETCH carry Hostile values.
Q_DECLARE_METATYPE(Hostile)

class EndToEndHostileTest : public QObject {
    Q_OBJECT

    testing::KorvaneSession session;
    // These members are references to the session's pointers, so they see whatever start()
    // creates; they must be declared after session to be bound after it.
    std::unique_ptr<XSession> &x = session.x;
    std::unique_ptr<KorvaneProcess> &korvane = session.korvane;

    // In the tests below, slot 0 follows the current clipboard, while slot 1 receives what the
    // "1>" button stores.
    QString slotText(int slot = 0)
    {
        return korvane->slot(slot)[QStringLiteral("text")].toString();
    }
    // A null picture value means the slot holds no picture.
    bool slotHasPicture() { return !korvane->slot(0)[QStringLiteral("picture")].isNull(); }

    void click(QPoint at)
    {
        // xdotool moves the pointer to absolute screen coordinates and clicks the left button; a
        // non-zero exit fails the test.
        QCOMPARE(x->run(QStringLiteral("xdotool"),
                        {QStringLiteral("mousemove"), QString::number(at.x()),
                         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")})
                     .exitCode,
                 0);
    }

private Q_SLOTS:
    // Each data row gets a fresh X session and korvane process, which are torn down again after
    // the row.
    void init() { session.start(); }
    void cleanup() { session.stop(); }

    void survivesHostileClient_data()
    {
        QTest::addColumn<Hostile>("hostile");
        QTest::newRow("owner that never answers") << Hostile::NeverAnswers;
        QTest::newRow("owner killed mid-transfer") << Hostile::DiesMidTransfer;
        QTest::newRow("garbage as image/png") << Hostile::GarbagePng;
        QTest::newRow("100 owner changes a second for 10 s") << Hostile::Storm;
        QTest::newRow("drag source that never hands over its data") << Hostile::SilentDragSource;
        QTest::newRow("TEXT answered as COMPOUND_TEXT") << Hostile::CompoundText;
        QTest::newRow("owner whose picture never arrives") << Hostile::PictureNeverArrives;
        QTest::newRow("256 invalid targets, a new owner every 25 ms for 60 s")
            << Hostile::InvalidTargetsChurn;
        QTest::newRow("256 fresh target names, a new owner every 25 ms for 20 s")
            << Hostile::FreshTargetsChurn;
    }

    // Each row first puts a known text in slot 0, then starts a ping meter and a memory baseline,
    // runs its scenario, and finally checks lateness, ping time, and that a well-behaved owner is
    // still mirrored.
    void survivesHostileClient()
    {
        QFETCH(Hostile, hostile);
        x->offerText(QStringLiteral("前"));
        // The baseline "前" lets later checks tell stale content from new content.
        QTRY_COMPARE_WITH_TIMEOUT(slotText(), QStringLiteral("前"), 3000);
        // The window's position is read once and reused by every centreOnScreen call in the
        // scenarios.
        const QJsonObject window = korvane->state()[QStringLiteral("cont")].toObject();
        testing::PingMeter ping(*x, testing::mainWindowId(*x));
        QVERIFY(ping.running());
        korvane->maxLatenessMs(); // from here on
        // This resident-memory reading serves as the baseline for the churn growth check and for
        // the final log line.
        const testing::Memory before = testing::memoryOf(korvane->pid());
        QVERIFY(before.residentKb > 0);

        switch (hostile) {
        case Hostile::NeverAnswers:
            x->start(XSession::helper(QStringLiteral("korvane_silent_owner")), {}, {}, "ready");
            // Past the read's deadline the slot still shows what it showed.
            QTest::qWait(4500);
            QCOMPARE(slotText(), QStringLiteral("前"));
            break;
        case Hostile::DiesMidTransfer: {
            QProcess *owner =
                x->start(XSession::helper(QStringLiteral("korvane_dying_owner")), {}, {}, "ready");
            // The dying helper is expected to end by crashing, not by a clean exit.
            QTRY_VERIFY_WITH_TIMEOUT(owner->state() == QProcess::NotRunning, 5000);
            QCOMPARE(owner->exitStatus(), QProcess::CrashExit);
            // The clipboard went with its owner.
            QTRY_COMPARE_WITH_TIMEOUT(slotText(), QString(), 3000);
            QVERIFY(!slotHasPicture());
            break;
        }
        case Hostile::GarbagePng: {
            const QString path = x->tempPath(QStringLiteral("garbage.png"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The garbage bytes are written to a file so that xclip can serve them as image/png.
            file.write(testing::garbagePng());
            file.close();
            // "-verbose" makes xclip print "Waiting for selection requests", the line passed as
            // the last argument.
            x->start(QStringLiteral("xclip"),
                     {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                      QStringLiteral("-verbose"), QStringLiteral("-t"), QStringLiteral("image/png"),
                      QStringLiteral("-i"), path},
                     {}, "Waiting for selection requests");
            // Undecodable image data leaves the slot with neither text nor a picture.
            QTRY_COMPARE_WITH_TIMEOUT(slotText(), QString(), 3000);
            QVERIFY(!slotHasPicture());
            break;
        }
        case Hostile::Storm: {
            // The arguments are 100 owners a second for 10 s, so the last owner numbered is 1000.
            QProcess *storm = x->start(XSession::helper(QStringLiteral("korvane_storm_owner")),
                                       {QStringLiteral("100"), QStringLiteral("10")}, {}, "ready");
            // The window answers all through the storm.
            for (int i = 0; i < 5; ++i) {
                // Five polls 2 s apart span the 10 s storm, and each one needs an answer from
                // korvane.
                QTest::qWait(2000);
                QVERIFY(korvane->state().contains(QStringLiteral("slots")));
            }
            QByteArray said;
            // The 15 s deadline covers the 10 s storm plus some margin.
            QTRY_VERIFY_WITH_TIMEOUT((said += storm->readAll()).contains("done"), 15000);
            // Skipping the 5 bytes of "done " leaves the last offered text, "嵐 1000".
            const QString last = QString::fromUtf8(said.mid(said.indexOf("done ") + 5)).trimmed();
            QCOMPARE(last, QStringLiteral("嵐 1000"));
            QTRY_COMPARE_WITH_TIMEOUT(slotText(), last, 3000);
            break;
        }
        case Hostile::SilentDragSource: {
            // Dropped on Data1's text box; each drop offers plain text.
            const QPoint at = centreOnScreen(window, QRect(1335, 510, 495, 270));
            // The last argument asks for 3 drops, which is the count checked below.
            QProcess *source =
                x->start(XSession::helper(QStringLiteral("korvane_silent_drag_source")),
                         {testing::mainWindowId(*x), QString::number(at.x()),
                          QString::number(at.y()), QStringLiteral("3")});
            QByteArray said;
            // Up to 60 s is allowed because each of the three drops waits out a deadline.
            QTRY_VERIFY_WITH_TIMEOUT((said += source->readAll()).contains("done"), 60000);
            for (const QByteArray &line : said.trimmed().split('\n'))
                qInfo("%s", line.constData());
            // Each drop is taken, its data asked for off the window's thread,
            // and refused once the source has let the deadline pass.
            QCOMPARE(said.count("accepted 1 finished 1"), 3);
            QTest::qWait(1000); // and nothing comes of them later
            // Slot 1, which belongs to Data1, stays empty after the refused drops.
            QCOMPARE(slotText(1), QString());
            break;
        }
        case Hostile::CompoundText: {
            const QString path = x->writeTempFile(QStringLiteral("compound.txt"), compoundText);
            // Both TEXT and COMPOUND_TEXT are answered with the same COMPOUND_TEXT bytes, so
            // korvane must decode the type it is given rather than the target it asked for.
            x->start(XSession::helper(QStringLiteral("korvane_typed_owner")),
                     {QStringLiteral("TEXT=COMPOUND_TEXT:") + path,
                      QStringLiteral("COMPOUND_TEXT=COMPOUND_TEXT:") + path},
                     {}, "ready");
            QTRY_COMPARE_WITH_TIMEOUT(slotText(), QStringLiteral("café naïve © 日本語"), 3000);
            // Stored by "1>", put back by "<", served as it was taken.
            click(centreOnScreen(window, QRect(0, 1590, 330, 210)));
            QTRY_COMPARE_WITH_TIMEOUT(slotText(1), QStringLiteral("café naïve © 日本語"), 3000);
            // "<" is centred at (1597, 1672) in twips, which maps to (106, 111) in the window.
            click(centreOnScreen(window, QRect(1410, 1590, 375, 165)));
            QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(x->readClipboard().out),
                                      QStringLiteral("café naïve © 日本語"), 3000);
            break;
        }
        case Hostile::PictureNeverArrives: {
            const QString path =
                x->writeTempFile(QStringLiteral("text.txt"), QStringLiteral("文だけ").toUtf8());
            // The owner answers UTF8_STRING from the file, but "silent" leaves image/png requests
            // unanswered.
            x->start(XSession::helper(QStringLiteral("korvane_typed_owner")),
                     {QStringLiteral("UTF8_STRING=UTF8_STRING:") + path,
                      QStringLiteral("image/png=silent")},
                     {}, "ready");
            // The text is taken once the picture's deadline has passed.
            QTRY_COMPARE_WITH_TIMEOUT(slotText(), QStringLiteral("文だけ"), 6000);
            QVERIFY(!slotHasPicture());
            click(centreOnScreen(window, QRect(0, 1590, 330, 210))); // "1>"
            QTRY_COMPARE_WITH_TIMEOUT(slotText(1), QStringLiteral("文だけ"), 3000);
            // After "1>", slot 0 is empty, so the content has moved to slot 1 rather than being
            // copied there.
            QCOMPARE(slotText(), QString());
            break;
        }
        case Hostile::InvalidTargetsChurn:
        case Hostile::FreshTargetsChurn: {
            const bool invalid = hostile == Hostile::InvalidTargetsChurn;
            // The arguments are mode, a 25 ms interval and a duration; 60 s at 25 ms comes to
            // about 2400 owners, and 20 s to about 800.
            QProcess *churn = x->start(
                XSession::helper(QStringLiteral("korvane_targets_churn")),
                {invalid ? QStringLiteral("invalid") : QStringLiteral("names"),
                 QStringLiteral("25"), invalid ? QStringLiteral("60") : QStringLiteral("20")},
                {}, "ready");
            QByteArray said;
            // The 90 s deadline covers the longer 60 s run.
            QTRY_VERIFY_WITH_TIMEOUT((said += churn->readAll()).contains("done"), 90000);
            QTest::qWait(500); // the last reading
            qInfo("%s owners", said.mid(said.indexOf("done ") + 5).trimmed().constData());
            const qint64 growth = testing::memoryOf(korvane->pid()).residentKb - before.residentKb;
            // Growth is only enforced when testing::residentMemoryIsTelling holds; otherwise it is
            // just logged below.
            if (testing::residentMemoryIsTelling)
                QVERIFY2(growth < maxChurnGrowthKb, qPrintable(QString::number(growth)));
            break;
        }
        }
        // This is the longest stall measured since the baseline call before the switch.
        const qint64 late = korvane->maxLatenessMs();
        const qint64 worstPing = ping.stop();
        const testing::Memory after = testing::memoryOf(korvane->pid());
        qInfo("longest the window went without events: %lld ms; worst ping round trip %lld ms "
              "(%d pings); resident memory %lld KiB before, %lld after (%+lld)",
              static_cast<long long>(late), static_cast<long long>(worstPing), ping.pings(),
              static_cast<long long>(before.residentKb), static_cast<long long>(after.residentKb),
              static_cast<long long>(after.residentKb - before.residentKb));
        QVERIFY2(late <= maxLatenessMs, qPrintable(QString::number(late)));
        // A non-negative worst ping together with at least one ping shows that the meter actually
        // measured something.
        QVERIFY(worstPing >= 0 && ping.pings() > 0);
        QVERIFY2(worstPing < maxLatenessMs, qPrintable(QString::number(worstPing)));

        // The next owner that answers is mirrored at once.
        x->offerText(QStringLiteral("後"));
        // After any scenario, a normal owner must reach slot 0 within 3 s, and korvane must still
        // be running.
        QTRY_COMPARE_WITH_TIMEOUT(slotText(), QStringLiteral("後"), 3000);
        QVERIFY(korvane->isRunning());
    }
};

// QTEST_GUILESS_MAIN builds the test binary without a GUI application object; the windows under
// test belong to the separate korvane process.
QTEST_GUILESS_MAIN(EndToEndHostileTest)
#include "test_e2e_hostile.moc"
