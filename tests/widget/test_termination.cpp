// SIGTERM, SIGHUP and SIGINT close the main window as the user's close does.
#include "app/termination.h"

#include <QDialog>
#include <QEventLoop>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>

using namespace korvane;

namespace {

class Window : public QWidget {
public:
    int closes = 0;
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        if (onClose)
            onClose();
        QWidget::closeEvent(event);
    }
};

} // namespace

class TerminationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void endingSignalClosesTheWindowOnce_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void endingSignalClosesTheWindowOnce()
    {
        QFETCH(int, signal);
        Window window;
        const app::TerminationSignals termination(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        ::raise(signal);
        QTRY_COMPARE(window.closes, 1);
        QVERIFY(!window.isVisible());
        // Signals while closing change nothing.
        ::raise(SIGTERM);
        ::raise(signal);
        QTest::qWait(50);
        QCOMPARE(window.closes, 1);
    }

    // A dialog or a menu runs an event loop of its own inside a handler: it
    // is dismissed, and the window closes only once it has returned, in the
    // program's own event loop.
    void innerLoopIsDismissedBeforeTheClose_data()
    {
        QTest::addColumn<bool>("menu");
        QTest::newRow("dialog") << false;
        QTest::newRow("menu") << true;
    }

    void innerLoopIsDismissedBeforeTheClose()
    {
        QFETCH(bool, menu);
        Window window;
        const app::TerminationSignals termination(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QEventLoop program; // the event loop QApplication::exec() runs
        bool innerLoopReturned = false;
        bool closedAfterIt = false;
        window.onClose = [&] {
            closedAfterIt = innerLoopReturned;
            program.quit();
        };
        QTimer::singleShot(0, &window, [&] {
            QTimer::singleShot(20, [] { ::raise(SIGTERM); });
            if (menu) {
                QMenu popup(&window);
                popup.addAction(QStringLiteral("項目"));
                QVERIFY(!popup.exec(window.mapToGlobal(QPoint(5, 5))));
            } else {
                QDialog dialog(&window);
                QCOMPARE(dialog.exec(), int(QDialog::Rejected));
            }
            innerLoopReturned = true;
        });
        QTimer::singleShot(10000, &program, &QEventLoop::quit);
        program.exec();
        QVERIFY(innerLoopReturned);
        QVERIFY(closedAfterIt);
        QCOMPARE(window.closes, 1);
    }
};

QTEST_MAIN(TerminationTest)
#include "test_termination.moc"
