#include "app/forms.h"
#include "app/icon.h"
#include "app/platform_choice.h"
#include "app/single_instance.h"
#include "app/termination.h"
#include "app/translations.h"
#include "main_window/cell_store.h"
#include "main_window/cont.h"
#include "platform/large_memory.h"
#include "platform/services.h"

#ifdef KORVANE_TEST_HOOK
#include "app/inspection.h"
#endif

#include <QApplication>

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Qt keeps a regular expression's JIT stack in a thread_local. With
    // MinGW's runtime its destructor can run on already freed memory as a
    // worker thread ends, and the thread then dies holding the loader lock:
    // the process never finishes exiting. Worker threads do match patterns
    // (the image plugins are looked up with "*.dll" by whichever thread
    // first reads a picture); korvane's few patterns need no JIT.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif
    korvane::platform::returnLargeBlocksAtOnce();
    korvane::app::PlatformArguments arguments(argc, argv);
    QApplication application(arguments.argc, arguments.argv);
    QApplication::setApplicationName(QStringLiteral("korvane"));
    QApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    QApplication::setWindowIcon(korvane::app::windowIcon());
    QApplication::setDesktopFileName(QStringLiteral(KORVANE_APP_ID));
    korvane::app::installJapaneseQtTexts();

    korvane::app::SingleInstance instance;
    if (instance.handOver())
        return 0; // the running korvane shows its window
    korvane::platform::useSystemServices();
    korvane::useDiskCellStore();
#ifdef KORVANE_TEST_HOOK
    korvane::app::enableInspectionIfAsked();
#endif

    korvane::cont &window = korvane::app::mainWindow();
    const korvane::app::TerminationSignals termination(window);
    window.show();
    instance.serve(&window);
    korvane::app::announcePlatformLimits(window, QApplication::platformName());
    const int status = QApplication::exec();

    korvane::app::releaseMainWindow();
    korvane::releaseCellStore();
    korvane::platform::releaseServices();
    return status;
}
