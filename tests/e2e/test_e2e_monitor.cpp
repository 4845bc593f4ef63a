// korvane in a real X server, against the real clipboard and foreign clients.
#include "app/inspection.h"
#include "tests/support/x_session.h"
#include "tests/support/fake_services.h"

#include <QTest>

using namespace korvane;
using testing::KorvaneProcess;
using testing::XSession;

namespace {
// Turns the digest into a Latin-1 QString, so it compares directly with the digest strings in
// korvane's JSON state.
QString digestOf(const QImage &image) { return QString::fromLatin1(app::imageDigest(image)); }
} // namespace

class EndToEndMonitorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<XSession> x;
    std::unique_ptr<KorvaneProcess> korvane;

    // Fails the test if xdotool exits non-zero.
    void clickAt(int x_, int y_)
    {
        QCOMPARE(x->run(QStringLiteral("xdotool"),
                        {QStringLiteral("mousemove"), QString::number(x_), QString::number(y_),
                         QStringLiteral("click"), QStringLiteral("1")})
                     .exitCode,
                 0);
    }

private Q_SLOTS:
    void init()
    {
        // Each test gets its own X server and process, created here and destroyed in cleanup.
        x = std::make_unique<XSession>();
        // Without a running Xvfb, the test fails with this message instead of going on against no
        // display.
        QVERIFY2(x->isRunning(), "Xvfb is needed for the end-to-end tests");
        korvane = std::make_unique<KorvaneProcess>(*x);
        QVERIFY(korvane->isRunning());
        // Waits up to 10 s for "cont" to report visible, so no test acts before the window is
        // shown.
        QTRY_VERIFY_WITH_TIMEOUT(korvane->state()[QStringLiteral("cont")]
                                     .toObject()[QStringLiteral("visible")]
                                     .toBool(),
                                 10000);
    }

    void cleanup()
    {
        // korvane is null if init failed before creating it, and closeAndWait is then skipped.
        if (korvane)
            QVERIFY(korvane->closeAndWait());
        // The process is released before the X server it runs against.
        korvane.reset();
        x.reset();
    }

    void showsTheMainWindow()
    {
        const QJsonObject state = korvane->state();
        const QJsonObject window = state[QStringLiteral("cont")].toObject();
        QCOMPARE(window[QStringLiteral("title")].toString(), QStringLiteral("コルバーンメタル改"));
        QCOMPARE(window[QStringLiteral("width")].toInt(), 223);
        QCOMPARE(window[QStringLiteral("height")].toInt(), 120);
        // Monitoring is on from the start, with no action needed.
        QVERIFY(state[QStringLiteral("monitor")].toBool());
        QCOMPARE(state[QStringLiteral("focus")].toString(), QStringLiteral("Picture1"));
        QVERIFY(!state[QStringLiteral("dorp")].toObject()[QStringLiteral("visible")].toBool());
        const auto found = x->run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--name"),
                                   QStringLiteral("コルバーンメタル改")});
        QCOMPARE(found.exitCode, 0);
    }

    void mirrorsWhatOtherProgramsCopy()
    {
        const QString text = QStringLiteral("日本語のテキスト\r\nline 2");
        x->offerText(text);
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(), text, 3000);
        QVERIFY(korvane->slot(0)[QStringLiteral("picture")].isNull());

        const QImage picture = testing::patternImage(120, 90, 3);
        x->offerPng(picture);
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("picture")]
                                      .toObject()[QStringLiteral("digest")]
                                      .toString(),
                                  digestOf(picture), 3000);
        QCOMPARE(korvane->slot(0)[QStringLiteral("text")].toString(), QString());

        const QImage second = testing::patternImage(33, 21, 8);
        x->offerTextAndPicture(QStringLiteral("両方"), second);
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(),
                                  QStringLiteral("両方"), 3000);
        QCOMPARE(korvane->slot(0)[QStringLiteral("picture")]
                     .toObject()[QStringLiteral("digest")]
                     .toString(),
                 digestOf(second));
    }

    void clearEmptiesTheSystemClipboard()
    {
        x->offerText(QStringLiteral("消えるはず"));
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(),
                                  QStringLiteral("消えるはず"), 3000);
        // (148, 10) is the clear control, which must empty both slot 0 and the system clipboard.
        clickAt(148, 10); // "clear"
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(), QString(),
                                  3000);
        const XSession::Result read = x->readClipboard();
        QVERIFY(!read.timedOut);
        // An empty clipboard passes either way: xclip fails because there is no owner, or it reads
        // nothing.
        QVERIFY2(read.exitCode != 0 || read.out.isEmpty(), read.out.constData());
        QVERIFY(korvane->slot(0)[QStringLiteral("picture")].isNull());
    }
};

QTEST_GUILESS_MAIN(EndToEndMonitorTest)
#include "test_e2e_monitor.moc"
