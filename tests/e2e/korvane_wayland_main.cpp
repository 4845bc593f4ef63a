// korvane's start-up as app/main.cpp does it, with the data-control
// clipboard installed in the system services when Qt runs on Wayland; the
// end-to-end tests of korvane on a Wayland compositor drive this program.
// The holder program comes from KORVANE_WAYLAND_HOLDER.
#include "app/forms.h"
#include "app/icon.h"
#include "app/inspection.h"
#include "app/platform_choice.h"
#include "main_window/cont.h"
#include "platform/services.h"
#include "platform/wayland/wayland_clipboard.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    korvane::app::PlatformArguments arguments(argc, argv);
    QApplication application(arguments.argc, arguments.argv);
    QApplication::setApplicationName(QStringLiteral("korvane"));
    QApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    QApplication::setWindowIcon(korvane::app::windowIcon());
    QApplication::setDesktopFileName(QStringLiteral(KORVANE_APP_ID));

    korvane::platform::useSystemServices();
    if (QApplication::platformName().startsWith(QLatin1String("wayland"))) {
        if (auto clipboard = korvane::platform::wayland::WaylandClipboard::create(
                {{}, qEnvironmentVariable("KORVANE_WAYLAND_HOLDER")}))
            korvane::platform::services().clipboard = std::move(clipboard);
    }
    korvane::app::enableInspectionIfAsked();

    korvane::cont &window = korvane::app::mainWindow();
    window.show();
    korvane::app::announcePlatformLimits(window, QApplication::platformName());
    const int status = QApplication::exec();

    korvane::app::releaseMainWindow();
    korvane::platform::releaseServices();
    return status;
}
