// The slot widgets: picture box and text box.
#include "platform/picture_box.h"
#include "platform/text_box.h"
#include "platform/twips.h"
#include "tests/support/fake_services.h"

#include <QSignalSpy>
#include <QTest>

using namespace korvane;
using platform::PictureBox;
using platform::TextBox;

class PlatformWidgetsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs twips with the expected pixels, and the rows fit 15 twips per pixel rounded
    // to the nearest: 1275/15 is exactly 85, 1597/15 = 106.47 gives 106, 1598/15 = 106.53 gives
    // 107, and -20/15 = -1.33 gives -1.
    void twipsBecomeNearestPixels_data()
    {
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("pixels");
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("exact") << 1275 << 85;
        QTest::newRow("rounds down below half") << 1597 << 106;
        QTest::newRow("rounds up from half") << 1598 << 107;
        QTest::newRow("negative") << -20 << -1;
    }

    void twipsBecomeNearestPixels()
    {
        QFETCH(int, twips);
        QFETCH(int, pixels);
        QCOMPARE(platform::twipsToPixels(twips), pixels);
    }

    // The picture sits at the top-left corner of the box's inside, at its own
    // size: a larger one is cut off, a smaller one leaves the background.
    void pictureIsShownUnscaledAndClipped()
    {
        // One picture is larger than the 40x30 box, so it is cut off, and one is smaller, so the
        // background shows around it.
        for (const QSize size : {QSize(200, 150), QSize(10, 6)}) {
            PictureBox box;
            // Without a frame the inside is the whole widget, so grabbed pixel (x, y) must be
            // picture pixel (x, y).
            box.setFrameStyle(QFrame::NoFrame);
            box.resize(40, 30);
            const QImage picture = testing::patternImage(size.width(), size.height());
            box.setPicture(picture);
            // Converting to RGB32 makes each grabbed pixel an opaque QRgb that compares directly
            // with the expected value.
            const QImage shown = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(shown.size(), QSize(40, 30));
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    // For the 10x6 picture, pixel (12, 3) lies outside it and must show the
                    // palette's window color.
                    const QRgb expected = x < size.width() && y < size.height()
                                              ? picture.pixel(x, y)
                                              : box.palette().window().color().rgb();
                    if (shown.pixel(x, y) != expected)
                        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 of a %3x%4 picture")
                                             .arg(x).arg(y).arg(size.width()).arg(size.height())));
                }
        }
    }

    void assigningSharesThePictureAndSkipsTheSameOne()
    {
        PictureBox a, b;
        a.setPicture(testing::patternImage(64, 64));
        QSignalSpy changes(&b, &PictureBox::pictureChanged);
        b.setPicture(a.picture());
        // Setting the same picture a second time is skipped, so the spy still counts one change.
        b.setPicture(a.picture());
        QCOMPARE(changes.size(), 1);
        // Equal data pointers show that b holds the very image data of a, not a deep copy.
        QCOMPARE(b.picture().constBits(), a.picture().constBits());
        // A null image is a real change: it empties the box and makes the second signal.
        b.setPicture(QImage());
        QVERIFY(b.picture().isNull());
        QCOMPARE(changes.size(), 2);
    }

    void textBoxKeepsTheWholeTextAndShowsItsStart()
    {
        TextBox box;
        // Five million characters with a leading line break: content() must keep them all, while
        // text() holds exactly previewLength of them.
        QString huge(5'000'000, QLatin1Char('a'));
        huge[0] = QLatin1Char('\n');
        box.setContent(huge);
        QCOMPARE(box.content(), huge);
        QCOMPARE(box.text().size(), TextBox::previewLength);
        QVERIFY(box.content().constData() == huge.constData()); // shared, not copied

        // A short text, CR LF included, is shown whole and unchanged.
        box.setContent(QStringLiteral("一行目\r\n二行目"));
        QCOMPARE(box.text(), QStringLiteral("一行目\r\n二行目"));
    }

    void typingBecomesTheContent()
    {
        TextBox box;
        box.setContent(QStringLiteral("ab"));
        box.setFocus();
        // Puts the caret after "ab", so the typed keys append to it.
        box.end(false);
        QTest::keyClicks(&box, QStringLiteral("cd"));
        QCOMPARE(box.content(), QStringLiteral("abcd"));
        // Backspace takes the last character from content() itself, not only from what is shown.
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(box.content(), QStringLiteral("abc"));
    }
};

QTEST_MAIN(PlatformWidgetsTest)
#include "test_platform_widgets.moc"
