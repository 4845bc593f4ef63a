/*
 * Decides, before QApplication exists, which platform plugin list to pass to Qt, and tells the
 * user once when the clipboard can be read only with focus. currentPlatformEnvironment reads the
 * environment and the command line. Only in a Wayland session with nothing requested does it also
 * look for the plugin and ask the compositor about data control. choosePlatform turns that into a
 * list, and PlatformArguments inserts it into a copy of argv.
 */
#include "app/platform_choice.h"

#include "platform/notice.h"
#include "platform/services.h"

#ifdef KORVANE_HAVE_WAYLAND
#include "platform/wayland/wayland_link.h"
#endif

#include <QDir>
#include <QLibraryInfo>
#include <QTimer>
#include <QWidget>

#include <cstring>

namespace korvane::app {

QByteArray choosePlatform(const PlatformEnvironment &environment)
{
    // Any platform the user requested, from the environment or the command line, wins: nothing is
    // added.
    if (!environment.requested.isEmpty())
        return {};
    const bool waylandSession =
        environment.waylandDisplay || environment.sessionType == QByteArrayLiteral("wayland");
    if (!waylandSession)
        return {};
    // With data control and the plugin, Wayland runs natively, and xcb is added as a fallback only
    // when DISPLAY is set; an empty DISPLAY gives plain "wayland".
    if (environment.dataControl && environment.waylandPlugin)
        return environment.display.isEmpty() ? QByteArrayLiteral("wayland")
                                             : QByteArrayLiteral("wayland;xcb");
    // Without data control or the plugin, and with no DISPLAY, there is no X server to prefer, so
    // Qt chooses.
    if (environment.display.isEmpty())
        return {};
    return QByteArrayLiteral("xcb;wayland");
}

bool clipboardNeedsFocus(QStringView platformName, bool dataControl)
{
    // "wayland", "wayland-egl", "wayland-brcm"…
    return platformName.startsWith(u"wayland") && !dataControl;
}

bool compositorOffersDataControl()
{
#ifdef KORVANE_HAVE_WAYLAND
    // The function-local static means the compositor is asked at most once per process.
    static const bool offered = platform::wayland::probeDataControl().offered();
    return offered;
#else
    return false;
#endif
}

namespace {

bool isPlatformOption(const char *argument)
{
    return std::strcmp(argument, "-platform") == 0 || std::strcmp(argument, "--platform") == 0;
}

// Qt's Wayland platform plugins ("wayland", "wayland-egl") come in their own
// package (qt6-wayland on Debian), which may be missing.
bool waylandPluginInstalled()
{
    QStringList directories{QLibraryInfo::path(QLibraryInfo::PluginsPath)};
    directories += qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &directory : std::as_const(directories)) {
        const QDir platforms(directory + QStringLiteral("/platforms"));
        if (!platforms.entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

} // namespace

PlatformEnvironment currentPlatformEnvironment(int argc, char **argv)
{
    PlatformEnvironment environment;
    environment.requested = qgetenv("QT_QPA_PLATFORM");
    // Qt lets the command line win over the environment.
    for (int i = 1; i + 1 < argc; ++i) {
        // Each -platform that has a following value overwrites the one before, so the last wins; a
        // trailing option with no value is ignored.
        if (isPlatformOption(argv[i]))
            environment.requested = argv[i + 1];
    }
    environment.waylandDisplay = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    environment.sessionType = qgetenv("XDG_SESSION_TYPE");
    environment.display = qgetenv("DISPLAY");
    const bool waylandSession =
        environment.waylandDisplay || environment.sessionType == QByteArrayLiteral("wayland");
    if (environment.requested.isEmpty() && waylandSession) {
        environment.waylandPlugin = waylandPluginInstalled();
        // Without the plugin the answer changes nothing: spare the connection.
        environment.dataControl = environment.waylandPlugin && compositorOffersDataControl();
    }
    return environment;
}

PlatformArguments::PlatformArguments(int count, char **values)
    : m_platform(choosePlatform(currentPlatformEnvironment(count, values)))
{
    // Passed as an argument rather than through QT_QPA_PLATFORM so that the
    // programs korvane starts keep the user's environment.
    m_arguments.assign(values, values + count);
    if (!m_platform.isEmpty()) {
        // Static, because argv needs a non-const char pointer that outlives QApplication.
        static char option[] = "-platform";
        // Inserted after the program name, or at index 0 when count is 0: "korvane -x" becomes
        // "korvane -platform wayland -x".
        m_arguments.insert(m_arguments.begin() + qMin(count, 1), {option, m_platform.data()});
    }
    argc = int(m_arguments.size());
    // The terminating null pointer is pushed after argc is taken, so it is not counted.
    m_arguments.push_back(nullptr);
    argv = m_arguments.data();
}

QString focusOnlyNotice()
{
    return QStringLiteral(
        "このデスクトップでは XWayland を使えないため、クリップボードはこのウィンドウが"
        "選ばれている（フォーカスがある）間しか読み取れません。ほかのアプリケーションで"
        "コピーしたものは、このウィンドウを選んだときに読み取ります。");
}

void announcePlatformLimits(QWidget &window, QStringView platformName)
{
    const bool wayland = platformName.startsWith(u"wayland");
    // Data control is asked only on Wayland, so other platforms never start the compositor probe.
    announcePlatformLimits(window, platformName, wayland && compositorOffersDataControl());
}

void announcePlatformLimits(QWidget &window, QStringView platformName, bool dataControl)
{
    // Nothing is shown off Wayland or with data control. Otherwise the window is the timer's
    // context, so the notice is dropped if the window is destroyed before the timer fires.
    if (!clipboardNeedsFocus(platformName, dataControl))
        return;
    // Queued, so that the notice opens over the window once it is on screen.
    QTimer::singleShot(0, &window,
                       [&window] { platform::notices().show(&window, focusOnlyNotice()); });
}

} // namespace korvane::app
