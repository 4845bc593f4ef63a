// A kill, a stopped user service or a closed terminal ends korvane as a close
// does: what it put on the clipboard stays pasteable.
#include "app/inspection.h"
#include "tests/support/fake_services.h"
#include "tests/support/x_session.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTest>

#include <csignal>

using namespace korvane;
using testing::XSession;

namespace {

// One command to the inspection hook; the answer is the next line that is
// a JSON object (korvane's warnings share the channel).
QJsonObject ask(QProcess &korvane, const QByteArray &command)
{
    korvane.write(command + '\n');
    QDeadlineTimer deadline(10000);
    QByteArray pending;
    while (!deadline.hasExpired() && korvane.state() == QProcess::Running) {
        korvane.waitForReadyRead(200);
        pending += korvane.readAll();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QJsonDocument line = QJsonDocument::fromJson(pending.left(end));
            pending.remove(0, end + 1);
            if (line.isObject())
                return line.object();
        }
    }
    return {};
}

} // namespace

class EndToEndSignalsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void endingSignalHandsTheItemOver_data()
    {
        QTest::addColumn<QList<int>>("signals");
        QTest::newRow("SIGTERM") << QList<int>{SIGTERM};
        QTest::newRow("SIGHUP") << QList<int>{SIGHUP};
        QTest::newRow("SIGINT") << QList<int>{SIGINT};
        QTest::newRow("SIGTERM, then SIGHUP and SIGTERM while closing")
            << QList<int>{SIGTERM, SIGHUP, SIGTERM};
    }

    void endingSignalHandsTheItemOver()
    {
        QFETCH(QList<int>, signals);
        XSession x;
        QVERIFY2(x.isRunning(), "Xvfb is needed for the end-to-end tests");
        QProcessEnvironment inspect;
        inspect.insert(QStringLiteral("KORVANE_TEST_INSPECT"), QStringLiteral("1"));
        QProcess *korvane = x.start(qEnvironmentVariable("KORVANE_BINARY"), {}, {}, {}, inspect);
        QVERIFY(korvane->state() == QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(
            ask(*korvane, "state")[QStringLiteral("cont")].toObject()[QStringLiteral("visible")]
                .toBool(),
            10000);

        const QString text = QStringLiteral("消えない文字\r\n2 行目");
        const QImage picture = testing::patternImage(320, 200, 3);
        const QString path = x.tempPath(QStringLiteral("picture.png"));
        QVERIFY(picture.save(path, "PNG"));
        const QJsonObject item{{QStringLiteral("text"), text}, {QStringLiteral("picture"), path}};
        QVERIFY(ask(*korvane, "put " + QJsonDocument(item).toJson(QJsonDocument::Compact))
                    [QStringLiteral("put")]
                        .toBool());
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(x.readClipboard().out), text, 3000);

        const pid_t pid = pid_t(korvane->processId());
        QVERIFY(pid > 0); // kill(0, …) would signal this test's whole process group
        for (const int signal : std::as_const(signals)) {
            // Not yet reaped, so the pid is still korvane's.
            if (korvane->state() == QProcess::Running)
                QCOMPARE(::kill(pid, signal), 0);
            QTest::qWait(5);
        }
        QVERIFY(korvane->state() == QProcess::NotRunning || korvane->waitForFinished(20000));

        const XSession::Result readText = x.readClipboard({}, 10000);
        QCOMPARE(readText.exitCode, 0);
        QCOMPARE(QString::fromUtf8(readText.out), text);
        const XSession::Result readPicture = x.readClipboard(QStringLiteral("image/png"), 10000);
        QCOMPARE(readPicture.exitCode, 0);
        QCOMPARE(app::imageDigest(QImage::fromData(readPicture.out, "PNG")),
                 app::imageDigest(picture));
        // Ended as a close ends it, not by the signal.
        QCOMPARE(korvane->exitStatus(), QProcess::NormalExit);
        QCOMPARE(korvane->exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(EndToEndSignalsTest)
#include "test_e2e_signals.moc"
