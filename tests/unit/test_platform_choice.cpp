// Which window system korvane asks Qt for, and the notice when the
// clipboard can be read only while the window has focus.
#include "app/platform_choice.h"
#include "platform/services.h"
#include "tests/support/fake_services.h"

#include <QTest>
#include <QWidget>

using namespace korvane;
using app::PlatformEnvironment;

// QTest::addColumn needs the struct to be registered as a metatype.
Q_DECLARE_METATYPE(PlatformEnvironment)

class PlatformChoiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // expected is the value korvane passes to Qt as its platform list; an empty value means it
    // passes none.
    void choosePlatform_data()
    {
        QTest::addColumn<PlatformEnvironment>("environment");
        QTest::addColumn<QByteArray>("expected");

        // An empty array means korvane requests no platform.
        const QByteArray leaveQt;      // Qt's own choice
        const QByteArray xcbFirst = "xcb;wayland";
        const QByteArray waylandFirst = "wayland;xcb";
        const QByteArray waylandOnly = "wayland";
        // What the session sets, then what the compositor and Qt offer.
        auto env = [](QByteArray requested, bool wayland, QByteArray session, QByteArray display,
                      bool dataControl = false, bool plugin = true) {
            // The fields are, in order: the platform the user requested, whether a Wayland display
            // is set, the session type, the X display, whether the compositor offers data-control,
            // and whether Qt's Wayland plugin is present.
            return PlatformEnvironment{requested, wayland, session, display, dataControl, plugin};
        };

        // With no sign of Wayland, Qt's own choice stands.
        QTest::newRow("X11 session") << env({}, false, "x11", ":0") << leaveQt;
        QTest::newRow("no session type, X display only") << env({}, false, {}, ":0") << leaveQt;
        QTest::newRow("nothing at all") << env({}, false, {}, {}) << leaveQt;

        // KDE Plasma and sway offer a data-control manager: the clipboard is
        // read without focus on Wayland itself.
        QTest::newRow("KDE Plasma, XWayland running")
            << env({}, true, "wayland", ":1", true) << waylandFirst;
        QTest::newRow("sway, XWayland running") << env({}, true, "wayland", ":0", true)
                                                << waylandFirst;
        QTest::newRow("sway without XWayland") << env({}, true, "wayland", {}, true)
                                               << waylandOnly;
        // A Wayland display with data-control is enough even without a session type.
        QTest::newRow("data-control, session type unknown") << env({}, true, {}, ":1", true)
                                                            << waylandFirst;
        // Without the plugin, data-control cannot be used, so the choice falls back to XWayland
        // first.
        QTest::newRow("data-control, Qt's Wayland plugin missing")
            << env({}, true, "wayland", ":0", true, false) << xcbFirst;
        // With neither the Wayland plugin nor an X display there is nothing better to offer, so
        // nothing is passed.
        QTest::newRow("data-control, no plugin, no XWayland")
            << env({}, true, "wayland", {}, true, false) << leaveQt;

        // GNOME offers none: XWayland reads the clipboard, Wayland would not.
        QTest::newRow("GNOME with XWayland") << env({}, true, "wayland", ":0") << xcbFirst;
        QTest::newRow("GNOME without XWayland") << env({}, true, "wayland", {}) << leaveQt;
        // A Wayland display alone, with an X display present, still puts xcb first.
        QTest::newRow("Wayland display, session type unknown")
            << env({}, true, {}, ":1") << xcbFirst;
        // The session type alone counts as Wayland as well.
        QTest::newRow("Wayland session type only, XWayland") << env({}, false, "wayland", ":0")
                                                             << xcbFirst;
        // A Wayland display wins over an "x11" session type.
        QTest::newRow("Wayland display in an X11 session") << env({}, true, "x11", ":0")
                                                           << xcbFirst;
        // Without an X display and without data-control, no preference is passed.
        QTest::newRow("Wayland session type only, no display") << env({}, false, "wayland", {})
                                                               << leaveQt;
        // Only the exact lowercase "wayland" is recognised, so here nothing is passed.
        QTest::newRow("session type is case sensitive, as in Qt")
            << env({}, false, "Wayland", ":0") << leaveQt;

        // Any platform the user requested, even offscreen, is left to Qt untouched.
        QTest::newRow("user asked for Wayland") << env("wayland", true, "wayland", ":0")
                                                << leaveQt;
        QTest::newRow("user asked for xcb on sway") << env("xcb", true, "wayland", ":0", true)
                                                    << leaveQt;
        QTest::newRow("user asked for offscreen") << env("offscreen", true, "wayland", ":0")
                                                  << leaveQt;
    }

    void choosePlatform()
    {
        QFETCH(PlatformEnvironment, environment);
        QFETCH(QByteArray, expected);
        QCOMPARE(app::choosePlatform(environment), expected);
    }

    // expected is the argument list the program finally passes to Qt, program name first.
    void commandLine_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArray>("environmentPlatform");
        QTest::addColumn<QByteArrayList>("expected");

        // In this environment the choice is xcb first, and it is inserted right after the program
        // name.
        QTest::newRow("nothing given") << QByteArrayList{"korvane"} << QByteArray()
                                       << QByteArrayList{"korvane", "-platform", "xcb;wayland"};
        QTest::newRow("own arguments kept after the platform")
            << QByteArrayList{"korvane", "-style", "fusion"} << QByteArray()
            << QByteArrayList{"korvane", "-platform", "xcb;wayland", "-style", "fusion"};
        // An explicit platform argument is neither replaced nor duplicated.
        QTest::newRow("-platform on the command line wins")
            << QByteArrayList{"korvane", "-platform", "wayland"} << QByteArray()
            << QByteArrayList{"korvane", "-platform", "wayland"};
        QTest::newRow("--platform as well") << QByteArrayList{"korvane", "--platform", "wayland"}
                                            << QByteArray()
                                            << QByteArrayList{"korvane", "--platform", "wayland"};
        // A platform set in QT_QPA_PLATFORM leaves the arguments as they are.
        QTest::newRow("QT_QPA_PLATFORM set") << QByteArrayList{"korvane"} << QByteArray("wayland")
                                             << QByteArrayList{"korvane"};
    }

    // In a Wayland session with XWayland and no compositor to answer, as this
    // process's environment says.
    void commandLine()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArray, environmentPlatform);
        QFETCH(QByteArrayList, expected);

        // The variable is saved so that it can be restored after PlatformArguments has read it.
        const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
        // This display name is one that no compositor serves, so no data-control can be found.
        // Together with the X display and the "wayland" session type, the choice becomes xcb
        // first.
        qputenv("WAYLAND_DISPLAY", "korvane-test-no-compositor");
        qputenv("XDG_SESSION_TYPE", "wayland");
        qputenv("DISPLAY", ":0");
        qputenv("QT_QPA_PLATFORM", environmentPlatform);

        // argv points into the QByteArrays of arguments, which outlive result. It ends with
        // nullptr, as main's argv does.
        std::vector<char *> argv;
        for (QByteArray &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The environment is read during construction, so it can be reset immediately afterwards.
        app::PlatformArguments result(int(arguments.size()), argv.data());

        // Restoring and unsetting the variables keeps later tests from seeing this session.
        qputenv("QT_QPA_PLATFORM", saved);
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
        qunsetenv("DISPLAY");

        QByteArrayList seen;
        for (int i = 0; i < result.argc; ++i)
            seen.append(result.argv[i]);
        QCOMPARE(seen, expected);
        // The rewritten argv keeps its terminating nullptr at argc.
        QCOMPARE(result.argv[result.argc], nullptr);
    }

    // notice says whether the focus-only notice is expected. Only Wayland platform names without
    // data-control should give it.
    void focusNotice_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("dataControl");
        QTest::addColumn<bool>("notice");
        QTest::newRow("wayland") << QStringLiteral("wayland") << false << true;
        QTest::newRow("wayland-egl") << QStringLiteral("wayland-egl") << false << true;
        QTest::newRow("wayland with data-control") << QStringLiteral("wayland") << true << false;
        QTest::newRow("xcb") << QStringLiteral("xcb") << false << false;
        QTest::newRow("offscreen") << QStringLiteral("offscreen") << false << false;
    }

    // Once, through the notice service, after the window is up: never
    // blocking the start.
    void focusNotice()
    {
        QFETCH(QString, platform);
        QFETCH(bool, dataControl);
        QFETCH(bool, notice);

        // The fakes replace the platform services and record each notice instead of showing it.
        const testing::FakeServices fakes = testing::FakeServices::install();
        {
            QWidget window;
            window.show();
            app::announcePlatformLimits(window, platform, dataControl);
            // Nothing is shown during the call itself, so the start is not blocked.
            QVERIFY(fakes.notices->shown.isEmpty());
            // The notice arrives through queued events; two passes of the event loop let it
            // through.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            // The notice appears exactly once, or not at all.
            QCOMPARE(fakes.notices->shown,
                     notice ? QStringList{app::focusOnlyNotice()} : QStringList{});
        }
        // The services are released only after the window's scope has ended.
        platform::releaseServices();
    }

    // A window destroyed before it is shown must leave no pending notice behind.
    void noNoticeForAWindowGoneBeforeItShows()
    {
        const testing::FakeServices fakes = testing::FakeServices::install();
        {
            QWidget window;
            // The window is never shown and is destroyed at the end of this scope, before any
            // events run.
            app::announcePlatformLimits(window, u"wayland", false);
        }
        QCoreApplication::processEvents();
        QVERIFY(fakes.notices->shown.isEmpty());
        platform::releaseServices();
    }
};

// QWidget needs a full QApplication, hence QTEST_MAIN rather than the GUI-less form.
QTEST_MAIN(PlatformChoiceTest)
#include "test_platform_choice.moc"
