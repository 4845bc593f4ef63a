// Only the places that read a drop off the window's thread take drops: Qt
// reads a drop's data on the window's thread, and a source that never
// hands it over would hold the window 5 s a format.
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

    void onlyTheDropPlacesTakeDrops()
    {
        QStringList cells = takingDrops(fixture.w);
        cells.sort();
        // The data cells, not the clipboard's, which mirrors the clipboard.
        QCOMPARE(cells, (QStringList{QStringLiteral("Picture2(korvane::controls::PictureBox)"),
                                     QStringLiteral("Picture3(korvane::controls::PictureBox)"),
                                     QStringLiteral("Picture4(korvane::controls::PictureBox)"),
                                     QStringLiteral("Picture5(korvane::controls::PictureBox)"),
                                     QStringLiteral("Text2(korvane::controls::TextBox)"),
                                     QStringLiteral("Text3(korvane::controls::TextBox)"),
                                     QStringLiteral("Text4(korvane::controls::TextBox)"),
                                     QStringLiteral("Text5(korvane::controls::TextBox)")}));
        dorp &viewer = app::viewer();
        viewer.show();
        // The canvas and the area around it; not the text.
        QStringList canvas = takingDrops(&viewer);
        canvas.sort();
        QCOMPARE(canvas,
                 (QStringList{QStringLiteral("Picture1(korvane::controls::PictureBox)"),
                              QStringLiteral("qt_scrollarea_viewport(QWidget)")}));
        sdorp &thumbnails = app::thumbnails();
        thumbnails.show();
        QCOMPARE(takingDrops(&thumbnails), QStringList());
    }
};

QTEST_MAIN(DropsTest)
#include "test_drops.moc"
