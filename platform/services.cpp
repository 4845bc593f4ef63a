/*
 * Keeps the program's service backends in one static Services and hands them out by reference.
 * useSystemServices fills it with the real implementations, releaseServices empties it, and each
 * accessor asserts that its service is installed before dereferencing it.
 */
#include "platform/services.h"

#include "platform/file_output.h"
#include "platform/launcher.h"
#include "platform/notice.h"
#include "platform/qt/qt_clipboard.h"
#include "platform/save_dialog.h"

#include <QGuiApplication>
#include <QtGlobal>

#ifdef KORVANE_HAVE_X11
#include "platform/x11/x_clipboard.h"
#endif
#ifdef KORVANE_HAVE_WAYLAND
#include "platform/wayland/wayland_clipboard.h"
#endif
#ifdef KORVANE_HAVE_WIN_CLIPBOARD
#include "platform/win/win_clipboard.h"
#endif

namespace korvane::platform {

Services &services()
{
    // A function-local static, built on the first call, so every caller shares one instance.
    static Services instance;
    return instance;
}

namespace {

// On X11, on a Wayland compositor with a data-control manager and on
// Windows korvane talks to the clipboard itself (see x11/x_clipboard.h,
// wayland/wayland_clipboard.h and win/win_clipboard.h); elsewhere
// (offscreen) QClipboard is the way.
std::unique_ptr<Clipboard> systemClipboard()
{
#ifdef KORVANE_HAVE_WIN_CLIPBOARD
    // A backend is tried only when Qt runs on its platform. A null result from create() falls
    // through to the later checks and finally to QtClipboard: for example, on xcb when
    // XClipboard::create returns nothing.
    if (QGuiApplication::platformName() == QLatin1String("windows")) {
        if (auto clipboard = win::WinClipboard::create())
            return clipboard;
    }
#endif
#ifdef KORVANE_HAVE_X11
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto clipboard = x11::XClipboard::create())
            return clipboard;
    }
#endif
#ifdef KORVANE_HAVE_WAYLAND
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        if (auto clipboard = wayland::WaylandClipboard::create())
            return clipboard;
    }
#endif
    return std::make_unique<QtClipboard>();
}

} // namespace

void useSystemServices()
{
    Services &s = services();
    s.clipboard = systemClipboard();
    s.saveDialog = std::make_unique<QtSaveDialog>();
    s.files = std::make_unique<DiskFileOutput>();
    s.launcher = std::make_unique<ProcessLauncher>();
    s.notices = std::make_unique<MessageBoxNotices>();
}

// Assigning a default Services resets each unique_ptr, which destroys the backends; the accessors
// below then fail their assertion until services are installed again.
void releaseServices() { services() = Services{}; }

namespace {
template <typename T> T &required(const std::unique_ptr<T> &service)
{
    // The check runs only in builds without QT_NO_DEBUG.
    Q_ASSERT_X(service, "korvane::platform", "service used before it was installed");
    return *service;
}
} // namespace

Clipboard &clipboard() { return required(services().clipboard); }
SaveDialog &saveDialog() { return required(services().saveDialog); }
FileOutput &files() { return required(services().files); }
Launcher &launcher() { return required(services().launcher); }
Notices &notices() { return required(services().notices); }

} // namespace korvane::platform
