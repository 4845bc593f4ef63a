#pragma once

#include "app/forms.h"
#include "main_window/cont.h"
#include "platform/services.h"
#include "tests/support/fake_cell_store.h"
#include "tests/support/fake_services.h"

#include <QTest>

namespace korvane::testing {

// A main window started as the program starts it, with every system service
// and the cells' store replaced by doubles; stop() closes it as the user
// would. A test may fill `store->toLoad` before start().
struct MainWindowFixture {
    FakeServices fakes{};
    FakeCellStore *store = nullptr;
    cont *w = nullptr;

    void prepare()
    {
        if (!store) {
            store = new FakeCellStore;
            useCellStore(std::unique_ptr<CellStore>(store));
        }
    }

    void start()
    {
        fakes = FakeServices::install();
        prepare();
        w = &app::mainWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }

    void stop()
    {
        w->close();
        app::releaseMainWindow();
        releaseCellStore();
        platform::releaseServices();
        store = nullptr;
        w = nullptr;
    }
};

} // namespace korvane::testing
