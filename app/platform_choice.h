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
    bool dataControl = false;    // the compositor offers a data-control manager
    bool waylandPlugin = false;  // Qt's Wayland platform plugin is installed
};

// Under the core Wayland protocol a program reads the clipboard only while
// one of its windows has focus, so the monitor would silently stop in the
// background. A compositor that offers a data-control manager (KDE Plasma,
// sway and other wlroots compositors) lets korvane read it without focus:
// korvane then runs natively on Wayland (falling back to XWayland should
// Qt's Wayland plugin fail). Elsewhere (GNOME) it asks for xcb first, so
// that it reads the clipboard through XWayland, falling back to Wayland
// should XWayland not answer. A platform chosen by the user is left alone.
// Returns the platform list to request, or nothing to leave Qt's choice.
QByteArray choosePlatform(const PlatformEnvironment &environment);

// Whether clipboard reading is limited to focus on the platform Qt loaded.
bool clipboardNeedsFocus(QStringView platformName, bool dataControl);

// Whether the compositor of this session offers a data-control manager;
// asked once per run, with a short timeout, and remembered.
bool compositorOffersDataControl();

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

// The environment of this process and its command line. In a Wayland
// session with no platform requested it also asks the compositor whether it
// offers a data-control manager, and looks for Qt's Wayland plugin.
PlatformEnvironment currentPlatformEnvironment(int argc, char **argv);

// The notice shown once per run, after the window shows, when the clipboard
// can be read only while the window has focus.
QString focusOnlyNotice();
void announcePlatformLimits(QWidget &window, QStringView platformName);
void announcePlatformLimits(QWidget &window, QStringView platformName, bool dataControl);

} // namespace korvane::app
