// korvane's own controls: twips, the picture box and the text boxes.
#include "controls/picture_box.h"
#include "controls/text_box.h"
#include "controls/text_editor.h"
#include "controls/twips.h"
#include "platform/services.h"
#include "tests/support/fake_services.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <new>

using namespace korvane;
using controls::PictureBox;
using controls::TextBox;

class ControlsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        QCOMPARE(controls::twipsToPixels(twips), pixels);
    }

    // The picture sits at the top-left corner of the box's inside, at its own
    // size: a larger one is cut off, a smaller one leaves the background.
    void pictureIsShownUnscaledAndClipped()
    {
        for (const QSize size : {QSize(200, 150), QSize(10, 6)}) {
            PictureBox box;
            box.setFrameStyle(QFrame::NoFrame);
            box.resize(40, 30);
            const QImage picture = testing::patternImage(size.width(), size.height());
            box.setPicture(picture);
            const QImage shown = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(shown.size(), QSize(40, 30));
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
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
        b.setPicture(a.picture());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(b.picture().constBits(), a.picture().constBits());
        b.setPicture(QImage());
        QVERIFY(b.picture().isNull());
        QCOMPARE(changes.size(), 2);
    }

    // No memory for a surface is a failure the handler's guard can report,
    // not a copy written through a null image.
    void surfaceWithoutMemoryThrows()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer ends the process at an allocation this large");
#endif
        PictureBox source;
        source.setFrameStyle(QFrame::NoFrame);
        source.resize(4, 4);
        source.setPicture(testing::patternImage(4, 4));
        PictureBox huge;
        huge.setFrameStyle(QFrame::NoFrame);
        huge.resize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); // a surface of a petabyte
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, huge.image());
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc,
                                 huge.copyPixels(QPoint(0, 0), QSize(4, 4), source, QPoint(0, 0)));
    }

    void textBoxKeepsTheWholeTextAndShowsItsStart()
    {
        TextBox box;
        QString huge(5'000'000, QLatin1Char('a'));
        huge[0] = QLatin1Char('\n');
        box.setContent(huge);
        QCOMPARE(box.content(), huge);
        QCOMPARE(box.text().size(), TextBox::previewLength);
        QVERIFY(box.content().constData() == huge.constData()); // shared, not copied

        box.setContent(QStringLiteral("一行目\r\n二行目"));
        QCOMPARE(box.text(), QStringLiteral("一行目\r\n二行目"));
    }

    // Cut, copy and paste use korvane's clipboard service, never Qt's own
    // clipboard, which reads on the window thread without a deadline.
    void textBoxesUseTheClipboardService()
    {
        auto fakes = testing::FakeServices::install();
        QGuiApplication::clipboard()->setText(QStringLiteral("Qt's own"));
        fakes.clipboard->hold(QStringLiteral("貼る"), std::nullopt);

        TextBox box;
        box.setContent(QStringLiteral("ab"));
        box.end(false);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box.content(), QStringLiteral("ab貼る"));
        box.selectAll();
        QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(fakes.clipboard->heldText, testing::OptText(QStringLiteral("ab貼る")));
        QVERIFY(box.content().isEmpty());
        QTest::mouseClick(&box, Qt::MiddleButton);
        QVERIFY(box.content().isEmpty()); // no paste of the X selection

        controls::TextEditor editor;
        editor.setPlainText(QStringLiteral("一行目\n二行目"));
        editor.selectAll();
        QTest::keyClick(&editor, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(fakes.clipboard->heldText, testing::OptText(QStringLiteral("一行目\n二行目")));
        fakes.clipboard->hold(QStringLiteral("置換"), std::nullopt);
        QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor.toPlainText(), QStringLiteral("置換"));

        // A clipboard that fails leaves the text as it was and tells why.
        fakes.clipboard->failing = {testing::FakeClipboard::Op::Put};
        editor.selectAll();
        QTest::keyClick(&editor, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(editor.toPlainText(), QStringLiteral("置換"));
        QCOMPARE(fakes.notices->shown.size(), 1);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Qt's own"));
        platform::releaseServices();
    }

    void typingBecomesTheContent()
    {
        TextBox box;
        box.setContent(QStringLiteral("ab"));
        box.setFocus();
        box.end(false);
        QTest::keyClicks(&box, QStringLiteral("cd"));
        QCOMPARE(box.content(), QStringLiteral("abcd"));
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(box.content(), QStringLiteral("abc"));
    }
};

QTEST_MAIN(ControlsTest)
#include "test_controls.moc"
