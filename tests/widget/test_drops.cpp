// No control of korvane's windows takes a drop: Qt reads a
// drop's data on the window's thread, and a source that never hands it
// over would hold the window 5 s a format.
#include "app/forms.h"
#include "tests/support/main_window_fixture.h"
#include "thumbnails/sdorp.h"
#include "viewer/dorp.h"

#include <QTest>

using namespace korvane;

class DropsTest : public QObject {
    Q_OBJECT

    testing::MainWindowFixture fixture;

    // The widgets of `window`, itself included, that would take a drop.
    static QStringList takingDrops(QWidget *window)
    {
        QStringList found;
        QList<QWidget *> widgets = window->findChildren<QWidget *>();
        widgets.prepend(window);
        for (QWidget *widget : std::as_const(widgets))
            if (widget->acceptDrops())
                found << widget->objectName() + QLatin1Char('(')
                             + QString::fromLatin1(widget->metaObject()->className())
                             + QLatin1Char(')');
        return found;
    }

private Q_SLOTS:
    void init() { fixture.start(); }
    void cleanup() { fixture.stop(); }

    void noControlTakesDrops()
    {
        QCOMPARE(takingDrops(fixture.w), QStringList());
        dorp &viewer = app::viewer();
        viewer.show();
        QCOMPARE(takingDrops(&viewer), QStringList());
        sdorp &thumbnails = app::thumbnails();
        thumbnails.show();
        QCOMPARE(takingDrops(&thumbnails), QStringList());
    }
};

QTEST_MAIN(DropsTest)
#include "test_drops.moc"
