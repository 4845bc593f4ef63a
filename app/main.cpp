#include "app/forms.h"
#include "app/icon.h"
#include "app/inspection.h"
#include "main_window/cont.h"
#include "platform/services.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane"));
    QApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    QApplication::setWindowIcon(korvane::app::windowIcon());
    QApplication::setDesktopFileName(QStringLiteral(KORVANE_APP_ID));

    korvane::platform::useSystemServices();
    korvane::app::enableInspectionIfAsked();

    korvane::cont &window = korvane::app::mainWindow();
    window.show();
    const int status = QApplication::exec();

    korvane::app::releaseMainWindow();
    korvane::platform::releaseServices();
    return status;
}
