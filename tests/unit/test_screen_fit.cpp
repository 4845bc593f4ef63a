// Windows kept inside the screen: where a frame moves, and the thumbnails
// that fill the available area.
#include "controls/on_screen.h"
#include "thumbnails/thumbnail_layout.h"

#include <QTest>

using namespace korvane;

class ScreenFitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The area is a 1280 x 1024 screen minus the top panel, so it runs from y 30 to y 1023. A
    // frame that overshoots is moved back, not resized: 600 + 905 exceeds 1280, so x becomes 1280
    // - 905 = 375, and y becomes 1024 - 725 = 299. Only a frame larger than the area is cut down
    // to the area. A frame that ends exactly at 1280, 1024 stays where it is.
    void keptInside_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("kept");
        // A 1280 x 1024 screen with a 30-pixel panel at the top.
        QTest::newRow("inside stays") << QRect(600, 500, 300, 200) << QRect(600, 500, 300, 200);
        QTest::newRow("grown past the right and bottom")
            << QRect(600, 500, 905, 725) << QRect(375, 299, 905, 725);
        QTest::newRow("past the right only")
            << QRect(1000, 100, 400, 300) << QRect(880, 100, 400, 300);
        QTest::newRow("larger than the screen")
            << QRect(600, 500, 1600, 1300) << QRect(0, 30, 1280, 994);
        QTest::newRow("under the panel") << QRect(10, 0, 300, 200) << QRect(10, 30, 300, 200);
        QTest::newRow("past the left") << QRect(-50, 100, 300, 200) << QRect(0, 100, 300, 200);
        QTest::newRow("touching the corner")
            << QRect(980, 824, 300, 200) << QRect(980, 824, 300, 200);
    }

    void keptInside()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, kept);
        QCOMPARE(controls::keptInside(frame, QRect(0, 30, 1280, 994)), kept);
    }

    void fullScreenThumbnailsFillTheArea_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::newRow("landscape") << QSize(1272, 997);
        QTest::newRow("portrait") << QSize(800, 1280);
        QTest::newRow("wide and low") << QSize(3840, 400);
    }

    // Separate factors across and down let the layout match the available size exactly.
    // QRect::bottom() is top + height - 1, so bottom + 2 equal to the height leaves the one-pixel
    // margin below the boxes.
    void fullScreenThumbnailsFillTheArea()
    {
        QFETCH(QSize, available);
        const auto [across, down] = fillingThumbnailFactors(available);
        const ThumbnailLayout layout = thumbnailLayout(across, down);
        QCOMPARE(layout.client, available);
        // The boxes reach down to the designed one-pixel margin and share
        // the width without overlapping.
        QCOMPARE(layout.boxes[0].bottom() + 2, available.height());
        for (size_t i = 1; i < layout.boxes.size(); ++i)
            QVERIFY(layout.boxes[i - 1].right() < layout.boxes[i].left());
        QVERIFY(layout.boxes[3].right() < available.width());
    }
};

QTEST_GUILESS_MAIN(ScreenFitTest)
#include "test_screen_fit.moc"
