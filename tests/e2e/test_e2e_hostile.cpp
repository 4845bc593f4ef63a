// korvane against hostile clipboard owners, in a real X server: for each,
// how long the window went without processing events, and what the
// clipboard slot shows afterwards.
#include "tests/support/png_samples.h"
#include "tests/support/x_session.h"

#include <QFile>
#include <QTest>

using namespace korvane;
using testing::KorvaneProcess;
using testing::XSession;

namespace {

// The longest a window may go without processing events.
constexpr qint64 maxLatenessMs = 1000;

enum class Hostile { NeverAnswers, DiesMidTransfer, GarbagePng, Storm };

} // namespace

Q_DECLARE_METATYPE(Hostile)

class EndToEndHostileTest : public QObject {
    Q_OBJECT

    testing::KorvaneSession session;
    std::unique_ptr<XSession> &x = session.x;
    std::unique_ptr<KorvaneProcess> &korvane = session.korvane;

    QString slotText() { return korvane->slot(0)[QStringLiteral("text")].toString(); }
    bool slotHasPicture() { return !korvane->slot(0)[QStringLiteral("picture")].isNull(); }
    qint64 lateness()
    {
        const QJsonValue value = korvane->ask("latency")[QStringLiteral("maxLatenessMs")];
        return value.isUndefined() ? std::numeric_limits<qint64>::max() : qint64(value.toDouble());
    }

private Q_SLOTS:
    void init() { session.start(); }
    void cleanup() { session.stop(); }

    void survivesHostileOwner_data()
    {
        QTest::addColumn<Hostile>("hostile");
        QTest::newRow("owner that never answers") << Hostile::NeverAnswers;
        QTest::newRow("owner killed mid-transfer") << Hostile::DiesMidTransfer;
        QTest::newRow("garbage as image/png") << Hostile::GarbagePng;
        QTest::newRow("100 owner changes a second for 10 s") << Hostile::Storm;
    }

    void survivesHostileOwner()
    {
        QFETCH(Hostile, hostile);
        x->offerText(QStringLiteral("前"));
        QTRY_COMPARE_WITH_TIMEOUT(slotText(), QStringLiteral("前"), 3000);
        lateness(); // from here on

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
            file.write(testing::garbagePng());
            file.close();
            x->start(QStringLiteral("xclip"),
                     {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                      QStringLiteral("-verbose"), QStringLiteral("-t"), QStringLiteral("image/png"),
                      QStringLiteral("-i"), path},
                     {}, "Waiting for selection requests");
            QTRY_COMPARE_WITH_TIMEOUT(slotText(), QString(), 3000);
            QVERIFY(!slotHasPicture());
            break;
        }
        case Hostile::Storm: {
            QProcess *storm = x->start(XSession::helper(QStringLiteral("korvane_storm_owner")),
                                       {QStringLiteral("100"), QStringLiteral("10")}, {}, "ready");
            // The window answers all through the storm.
            for (int i = 0; i < 5; ++i) {
                QTest::qWait(2000);
                QVERIFY(korvane->state().contains(QStringLiteral("slots")));
            }
            QByteArray said;
            QTRY_VERIFY_WITH_TIMEOUT((said += storm->readAll()).contains("done"), 15000);
            const QString last = QString::fromUtf8(said.mid(said.indexOf("done ") + 5)).trimmed();
            QCOMPARE(last, QStringLiteral("嵐 1000"));
            QTRY_COMPARE_WITH_TIMEOUT(slotText(), last, 3000);
            break;
        }
        }
        const qint64 late = lateness();
        qInfo("longest the window went without events: %lld ms", static_cast<long long>(late));
        QVERIFY2(late <= maxLatenessMs, qPrintable(QString::number(late)));

        // The next owner that answers is mirrored at once.
        x->offerText(QStringLiteral("後"));
        QTRY_COMPARE_WITH_TIMEOUT(slotText(), QStringLiteral("後"), 3000);
        QVERIFY(korvane->isRunning());
    }
};

QTEST_GUILESS_MAIN(EndToEndHostileTest)
#include "test_e2e_hostile.moc"
