// Windows that grow stay inside the screen's available area: the viewer
// fitted to a pasted picture, the thumbnail window at its larger sizes.
#include "app/forms.h"
#include "controls/picture_box.h"
#include "main_window/cont.h"
#include "tests/support/main_window_fixture.h"
#include "thumbnails/sdorp.h"
#include "viewer/dorp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>

using namespace korvane;
using testing::patternImage;

// Checks that the viewer and the thumbnail window stay inside the screen's available area when
// they grow.
class OnScreenTest : public QObject {
    Q_OBJECT

    testing::MainWindowFixture fixture;
    testing::FakeServices &fakes = fixture.fakes;
    cont *&w = fixture.w;

private Q_SLOTS:
    void init()
    {
        fixture.start();
        QTest::mouseClick(w->Check1, Qt::LeftButton); // the monitor stays out of the way
    }
    void cleanup() { fixture.stop(); }

    void theViewerStaysInsideAfterAMoveAndALargePaste()
    {
        w->Picture2->setPicture(patternImage(50, 40));
        // Double-clicking data1's picture opens the viewer with that picture.
        w->Picture2_DblClick();
        dorp &v = app::viewer();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        const QRect available = v.screen()->availableGeometry();
        // Moved near the bottom-right corner, so any growth would push the window off the screen
        // unless it is held back.
        v.move(available.right() - 250, available.bottom() - 200);

        // The three pictures fit, are wider than the screen, and are both wider and taller than
        // it.
        const QList<QSize> pastes = {QSize(500, 400), QSize(available.width() + 300, 300),
                                     QSize(available.width() + 300, available.height() + 200)};
        for (const QSize size : pastes) {
            fakes.clipboard->hold(std::nullopt, patternImage(size.width(), size.height()));
            QTest::mouseClick(v.Command11, Qt::LeftButton);
            // The picture box takes the picture's full size even when the window has to stay
            // smaller.
            QCOMPARE(v.Picture1->size(), size);
            QVERIFY2(available.contains(v.frameGeometry()),
                     qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        }
        // Where the window fits it keeps its fitted size.
        fakes.clipboard->hold(std::nullopt, patternImage(500, 400));
        QTest::mouseClick(v.Command11, Qt::LeftButton);
        // A 500 by 400 picture gives a 505 by 425 window, 5 pixels wider and 25 taller than the
        // picture.
        QCOMPARE(v.size(), QSize(505, 425));
        QVERIFY(available.contains(v.frameGeometry()));
    }

    void theThumbnailWindowStaysInsideAndFillsTheScreen()
    {
        w->Picture2->setPicture(patternImage(300, 200));
        w->samuneiru_Click();
        sdorp &t = app::thumbnails();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        const QRect available = t.screen()->availableGeometry();
        t.move(available.right() - 700, available.top() + 100);
        // Emits activated by hand because setCurrentIndex alone does not emit it, so this acts as
        // a user's choice.
        auto choose = [&](int entry) {
            t.Combo1->setCurrentIndex(entry);
            Q_EMIT t.Combo1->activated(entry);
        };

        choose(2); // 300 %, wider than this screen
        QVERIFY(available.contains(t.frameGeometry()));
        // At 300 % the window is held to the available width, allowing one pixel.
        QVERIFY(t.frameGeometry().width() >= available.width() - 1);

        choose(3); // 全画面: the whole available area
        QCOMPARE(t.frameGeometry(), available);

        choose(0); // 100 % fits and keeps its designed size
        // Back at 100 % the window returns to its designed size.
        QCOMPARE(t.size(), QSize(602, 162));
        QVERIFY(available.contains(t.frameGeometry()));
    }
};

QTEST_MAIN(OnScreenTest)
#include "test_on_screen.moc"
