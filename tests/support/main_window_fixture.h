#pragma once

#include "app/forms.h"
#include "main_window/cont.h"
#include "platform/services.h"
#include "tests/support/fake_services.h"

#include <QTest>

namespace korvane::testing {

// A main window started as the program starts it, with every system service
// replaced by a double; stop() closes it as the user would.
struct MainWindowFixture {
    FakeServices fakes{};
    cont *w = nullptr;

    void start()
    {
        fakes = FakeServices::install();
        w = &app::mainWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }

    void stop()
    {
        w->close();
        app::releaseMainWindow();
        platform::releaseServices();
        w = nullptr;
    }
};

} // namespace korvane::testing
