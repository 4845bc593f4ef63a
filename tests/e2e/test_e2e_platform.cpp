// On a Wayland desktop with XWayland, korvane asks Qt for xcb so that the
// clipboard monitor keeps working in the background.
#include "tests/support/x_session.h"

#include <QTest>

using korvane::testing::KorvaneProcess;
using korvane::testing::XSession;

class PlatformTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void waylandSessionWithXWaylandRunsOnX()
    {
        XSession x; // stands in for XWayland
        QVERIFY2(x.isRunning(), "Xvfb is needed for the end-to-end tests");
        KorvaneProcess korvane(x, {}, [](QProcessEnvironment &env) {
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("korvane-test-none"));
            env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
            // Qt reports the platforms it was asked for.
            env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.plugin=true"));
        });
        QVERIFY(korvane.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(
            korvane.state()[QStringLiteral("cont")].toObject()[QStringLiteral("visible")].toBool(),
            10000);
        QVERIFY(korvane.closeAndWait());
        const QByteArray log = korvane.errors();
        QVERIFY2(log.contains("pluginNamesWithArguments \"xcb;wayland\""), log.constData());
    }
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "test_e2e_platform.moc"
