#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

class QWidget;

namespace korvane::app {

// What decides the window system Qt connects to.
struct PlatformEnvironment {
    QByteArray requested;        // QT_QPA_PLATFORM, or -platform on the command line
    bool waylandDisplay = false; // WAYLAND_DISPLAY is set
    QByteArray sessionType;      // XDG_SESSION_TYPE
    QByteArray display;          // DISPLAY
};

// Under Qt's native Wayland support a program reads the clipboard only while
// one of its windows has focus, so the monitor would silently stop. In a
// Wayland session with XWayland and no platform chosen by the user, korvane
// asks for xcb first (falling back to Wayland should XWayland not answer).
// Returns the platform list to request, or nothing to leave Qt's choice.
QByteArray choosePlatform(const PlatformEnvironment &environment);

// Whether the platform plugin Qt loaded limits clipboard reading to focus.
bool clipboardNeedsFocus(QStringView platformName);

// The command line for QApplication: the program's own arguments, plus
// "-platform" when choosePlatform() asks for one. `argc` and `argv` stay valid
// as long as this object lives, as QApplication requires.
class PlatformArguments {
public:
    PlatformArguments(int argc, char **argv);
    PlatformArguments(const PlatformArguments &) = delete;
    PlatformArguments &operator=(const PlatformArguments &) = delete;

    int argc;
    char **argv;

private:
    QByteArray m_platform;
    std::vector<char *> m_arguments;
};

// The environment of this process and its command line.
PlatformEnvironment currentPlatformEnvironment(int argc, char **argv);

// The notice shown once per run, after the window shows, when the clipboard
// can be read only while the window has focus.
QString focusOnlyNotice();
void announcePlatformLimits(QWidget &window, QStringView platformName);

} // namespace korvane::app
