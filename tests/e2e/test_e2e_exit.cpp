// What korvane put on the clipboard stays pasteable after korvane ends:
// handed to a running clipboard manager, or else served by its holder.
#include "app/inspection.h"
#include "tests/support/fake_services.h"
#include "tests/support/x_session.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

using namespace korvane;
using testing::KorvaneProcess;
using testing::XSession;

namespace {

// korvane's holder processes serving the X display `display`.
QList<int> holdersOn(const QString &display)
{
    // PIDs are collected in /proc listing order, and the list comes back empty when no process
    // matches.
    QList<int> pids;
    // The environment is compared entry by entry, so display ":1" builds "DISPLAY=:1", which
    // matches only that exact entry and never "DISPLAY=:10".
    const QByteArray wanted = "DISPLAY=" + display.toLatin1();
    // Names under /proc that are not numbers, such as "self", fail toInt and are skipped.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can exit between the listing and this open, and then it is skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The kernel keeps at most 15 bytes of a process name in stat, so the check below matches
        // a prefix of the holder's name.
        const QByteArray line = stat.readAll();
        // Name in parentheses, then the state; a zombie serves nothing.
        if (!line.contains("(korvane-clipbo") || line.contains(") Z "))
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        // The environment can only be read for one's own processes; if it cannot be opened, that
        // PID is silently left out.
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(wanted))
            pids.append(pid);
    }
    return pids;
}

} // namespace

// One test function runs once for each data row, so the same put-then-exit sequence is checked
// with and without a clipboard manager.
class EndToEndExitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void contentOutlivesKorvane_data()
    {
        QTest::addColumn<bool>("withManager");
        QTest::newRow("no clipboard manager") << false;
        QTest::newRow("a clipboard manager runs") << true;
    }

    void contentOutlivesKorvane()
    {
        QFETCH(bool, withManager);
        XSession x;
        QVERIFY2(x.isRunning(), "Xvfb is needed for the end-to-end tests");
        // This stays null in the row without a manager, and it is only read under withManager
        // further down.
        QProcess *manager = nullptr;
        if (withManager)
            manager = x.start(XSession::helper(QStringLiteral("korvane_clipboard_manager")), {}, {},
                              "ready");

        // Non-ASCII characters and a CRLF line break are used, so the read-back checks that both
        // encoding and line endings survive the handoff.
        const QString text = QStringLiteral("残る文字\r\n2 行目");
        const QImage picture = testing::patternImage(3840, 2160, 7);
        const QString path = x.tempPath(QStringLiteral("big.png"));
        // The picture goes through a file because the put command below names it by path.
        QVERIFY(picture.save(path, "PNG"));
        {
            // The scope ends korvane's process before the clipboard is read again, so every read
            // after it is served by someone else.
            KorvaneProcess korvane(x);
            // Waits until the main window reports itself visible in the state JSON before sending
            // it commands.
            QTRY_VERIFY_WITH_TIMEOUT(korvane.state()[QStringLiteral("cont")]
                                         .toObject()[QStringLiteral("visible")]
                                         .toBool(),
                                     10000);
            const QJsonObject item{{QStringLiteral("text"), text},
                                   {QStringLiteral("picture"), path}};
            // Compact JSON has no line breaks, so the whole item travels as one command after "put
            // ".
            QCOMPARE(korvane.ask("put " + QJsonDocument(item).toJson(QJsonDocument::Compact))
                         [QStringLiteral("put")]
                             .toBool(),
                     true);
            // Closing only after the text is readable ensures korvane really owned the clipboard
            // when it ended.
            QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(x.readClipboard().out), text, 3000);
            QVERIFY(korvane.closeAndWait(20000));
        }

        // The read happens after korvane has gone, so the manager or korvane's holder must answer;
        // it waits up to 10 s.
        const XSession::Result readText = x.readClipboard({}, 10000);
        QCOMPARE(readText.exitCode, 0);
        QCOMPARE(QString::fromUtf8(readText.out), text);
        // The large PNG gets a longer deadline than the text read.
        const XSession::Result readPicture = x.readClipboard(QStringLiteral("image/png"), 20000);
        QCOMPARE(readPicture.exitCode, 0);
        // Digests of the decoded images are compared rather than PNG bytes, since the served PNG
        // need not be byte-identical to the saved file.
        QCOMPARE(app::imageDigest(QImage::fromData(readPicture.out, "PNG")),
                 app::imageDigest(picture));

        if (withManager) {
            QByteArray said;
            // readAll returns only new output, so the bytes are accumulated until "saved" appears,
            // even if it arrives in pieces.
            QTRY_VERIFY_WITH_TIMEOUT((said += manager->readAll()).contains("saved"), 3000);
            // With a manager holding the content, no holder process is left behind.
            QVERIFY(holdersOn(x.display()).isEmpty());
        } else {
            // Without a manager, exactly one holder serves the display.
            QCOMPARE(holdersOn(x.display()).size(), 1);
            // The holder leaves as soon as another program takes the clipboard.
            x.offerText(QStringLiteral("次"));
            QTRY_VERIFY_WITH_TIMEOUT(holdersOn(x.display()).isEmpty(), 5000);
            // Once the holder is gone, the new owner's text is what gets read.
            QCOMPARE(QString::fromUtf8(x.readClipboard().out), QStringLiteral("次"));
        }
    }
};

QTEST_GUILESS_MAIN(EndToEndExitTest)
#include "test_e2e_exit.moc"
