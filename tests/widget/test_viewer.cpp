// The viewer: opening items, selection, crop, and the clipboard and slot
// commands.
#include "app/forms.h"
#include "controls/picture_box.h"
#include "controls/selection_shape.h"
#include "controls/text_box.h"
#include "main_window/cont.h"
#include "tests/support/main_window_fixture.h"
#include "viewer/dorp.h"
#include "viewer/rotation.h"

#include "platform/code_page.h"
#include "platform/file_output.h"
#include "platform/save_dialog.h"
#include "platform/services.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace korvane;
using testing::FakeClipboard;
using testing::OptPicture;
using testing::OptText;
using testing::patternImage;
using Op = FakeClipboard::Op;

namespace {

// The caption the viewer shows when nothing else is shown; tests compare windowTitle against it to
// prove that an open, crop, erase, turn or undo put the caption back after a selection size was
// shown.
const QString plain = QStringLiteral("コルバーン・ビュー");

// Compares only pixels: both sides are converted to Format_ARGB32 first, so images that differ
// only in storage format still compare equal when every pixel matches.
bool samePixels(const QImage &a, const QImage &b)
{
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}
} // namespace


// Qt Test runs each private slot below as a test and calls init before and cleanup after each one,
// so every test starts from a freshly started fixture.
class ViewerTest : public QObject {
    Q_OBJECT

    testing::MainWindowFixture fixture;
    // A reference into the fixture, giving access to the fake clipboard, file output, notices and
    // save dialog whose recorded calls and held values the tests inspect.
    testing::FakeServices &fakes = fixture.fakes;
    // A reference to the fixture's pointer rather than a copy, so w always names whatever main
    // window the fixture currently holds.
    cont *&w = fixture.w;
    // The viewer under test, re-read from app::viewer() after every open, because a close unloads
    // the viewer and the next open may give another object.
    dorp *v = nullptr;

    // Sends a real left press and release, so the button's clicked signal and its connected
    // command run as they would for a user.
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Opens a picture through data1.
    void openPicture(const QImage &picture)
    {
        // The viewer is looked up after the handler runs, since the double-click is what loads and
        // fills it.
        w->Picture2->setPicture(picture);
        w->Picture2_DblClick();
        v = &app::viewer();
    }

    // Opens a text through the Text2 slot, the text half of the same slot openPicture uses.
    void openText(const QString &text)
    {
        w->Text2->setContent(text);
        w->Text2_DblClick();
        v = &app::viewer();
    }

    // Calls the viewer's mouse handlers directly, without real events: one press, one move and one
    // release. For example {10, 20} to {50, 50} selects 40 x 30 at (10, 20).
    void drag(QPoint from, QPoint to)
    {
        v->Picture1_MouseDown(Qt::LeftButton, {}, from.x(), from.y());
        v->Picture1_MouseMove(Qt::LeftButton, {}, to.x(), to.y());
        v->Picture1_MouseUp(Qt::LeftButton, {}, to.x(), to.y());
    }

    // The picture a save wrote, read back as another program would.
    QImage saved(const QString &path) const
    {
        // A path that was never written gives an empty byte array and so a null image, which makes
        // a missing save fail as a size or pixel mismatch.
        return QImage::fromData(fakes.files->written.value(path));
    }

    // Uses isVisibleTo(v) instead of isVisible, so the mode checks hold even while the viewer
    // window itself is not shown; each mode requires the other control to be hidden.
    bool textMode() const { return v->Text1->isVisibleTo(v) && !v->Picture1->isVisibleTo(v); }
    bool pictureMode() const { return !v->Text1->isVisibleTo(v) && v->Picture1->isVisibleTo(v); }

private Q_SLOTS:
    void init()
    {
        fixture.start();
        QTest::mouseClick(w->Check1, Qt::LeftButton); // the monitor stays out of the way
        // Tests that never open an item still need the viewer, so it is fetched here too.
        v = &app::viewer();
    }
    // Stopping the fixture keeps windows and fake state from reaching the next test.
    void cleanup() { fixture.stop(); }

    // The designed layout: the canvas area and the text box share one rectangle at (3, 24), 372 x
    // 269, inside the 379 x 297 window, and both start empty in picture mode.
    void designedViewer()
    {
        QCOMPARE(v->windowTitle(), plain);
        QCOMPARE(v->size(), QSize(379, 297));
        QVERIFY(pictureMode());
        QVERIFY(v->Picture1->picture().isNull());
        QVERIFY(v->Text1->toPlainText().isEmpty());
        QVERIFY(v->Picture2->isHidden());
        QVERIFY(v->Shape1->isHidden());
        QCOMPARE(v->canvasArea->geometry(), QRect(3, 24, 372, 269));
        QCOMPARE(v->Picture1->size(), QSize(372, 269));
        QCOMPARE(v->Text1->geometry(), QRect(3, 24, 372, 269));
        QCOMPARE(v->Picture1->frameWidth(), 0);
        // Each row gives a button with its expected caption, tooltip and geometry; the loop checks
        // all four for every row.
        struct Button {
            QPushButton *button;
            const char *caption, *tip;
            QRect pixels;
        };
        const QList<Button> buttons = {
            {v->Command2, "< 1", "data1へ転送", QRect(0, 4, 25, 15)},
            {v->Command3, "< 2", "data2へ転送", QRect(24, 4, 25, 15)},
            {v->Command4, "< 3", "data3へ転送", QRect(48, 4, 25, 15)},
            {v->Command10, "<4", "data4へ転送", QRect(72, 4, 25, 15)},
            {v->Command5, "", "保存", QRect(112, 0, 23, 19)},
            {v->Command11, "", "貼り付け", QRect(145, 0, 24, 19)},
            {v->Command1, "", "コピー", QRect(169, 0, 23, 19)},
            {v->Command6, "Clop", "切り抜き", QRect(206, 0, 37, 19)},
            {v->Command7, "", "右回転", QRect(242, 0, 23, 19)},
            {v->Command8, "", "左回転", QRect(264, 0, 23, 19)},
            {v->Command9, "", "画像消去", QRect(320, 0, 21, 19)}};
        for (const Button &b : buttons) {
            QCOMPARE(b.button->text(), QString::fromUtf8(b.caption));
            QCOMPARE(b.button->toolTip(), QString::fromUtf8(b.tip));
            QCOMPARE(b.button->geometry(), b.pixels);
            // A caption means no icon and an empty caption means an icon must be set, so the glyph
            // buttons (save, paste, copy, turns, erase) are checked for icons.
            QCOMPARE(b.button->icon().isNull(), *b.caption != '\0');
        }
        // The designed face comes first in the family list, at the designed 8.25 points.
        QCOMPARE(v->Command3->font().families().value(0), QStringLiteral("ＭＳ Ｐゴシック"));
        QCOMPARE(v->Command2->font().pointSizeF(), 8.25);
        // The same Japanese faces stand in for a missing designed face in every window.
        QCOMPARE(v->font().families(), w->font().families());
        // mid(1) drops the designed face; what remains must be the same fallback list the main
        // window uses.
        QCOMPARE(v->Command3->font().families().mid(1), w->font().families());

        // Walks the focus chain once around, starting and stopping at Text1, and keeps only
        // widgets that take tab focus, belong to the viewer and are not hidden, so the string
        // records the tab order a user meets in picture mode.
        QStringList order;
        QWidget *c = v->Text1;
        do {
            if (c->focusPolicy() & Qt::TabFocus && c->window() == v && !c->isHidden())
                order << c->objectName();
            c = c->nextInFocusChain();
        } while (c != v->Text1);
        // The order is not numeric: Command4 follows Command8, and Picture1 sits between Command4
        // and Command9; Text1 is absent because it is hidden in picture mode.
        QCOMPARE(order.join(QLatin1Char(' ')),
                 QStringLiteral("Command1 Command2 Command3 Command5 Command6 Command7 Command8 "
                                "Command4 Picture1 Command9 Command10 Command11"));
    }

    void openingAPictureSharesItAndResetsTheCaption()
    {
        // Each picture slot paired with its double-click handler; the loop calls the handler
        // through a member-function pointer.
        const QList<std::pair<controls::PictureBox *, void (cont::*)()>> handlers = {
            {w->Picture2, &cont::Picture2_DblClick}, {w->Picture3, &cont::Picture3_DblClick},
            {w->Picture4, &cont::Picture4_DblClick}, {w->Picture5, &cont::Picture5_DblClick}};
        int seed = 0;
        for (const auto &[slot, handler] : handlers) {
            // The seed grows per slot so each slot gets a distinct pattern.
            const QImage picture = patternImage(30, 20, ++seed);
            slot->setPicture(picture);
            // A changed caption and a shown selection before each open let the checks below prove
            // the open reset both.
            v->setWindowTitle(QStringLiteral("保存したファイル - テキストエディタサンプル"));
            v->Shape1->show();
            (w->*handler)();
            QVERIFY(v->isVisible());
            QVERIFY(pictureMode());
            // Equal constBits addresses mean the canvas holds the slot's own image data, not a
            // converted copy.
            QCOMPARE(v->Picture1->picture().constBits(), picture.constBits());
            // The canvas takes the picture's size, 30 x 20, not the designed 372 x 269.
            QCOMPARE(v->Picture1->size(), QSize(30, 20));
            QCOMPARE(v->windowTitle(), plain);
            QVERIFY(v->Shape1->isHidden());
        }
        // A slot with a text alone opens an empty canvas.
        w->Picture3->setPicture(QImage());
        w->Text3->setContent(QStringLiteral("文だけ"));
        // Picture3 now has a null picture, so its text alone must not switch the viewer to text
        // mode.
        w->Picture3_DblClick();
        QVERIFY(pictureMode());
        QVERIFY(v->Picture1->picture().isNull());
    }

    // The clipboard decides whether the clipboard slot's picture opens.
    void clipboardSlotPictureFollowsTheClipboard()
    {
        const QImage shown = patternImage(12, 12);
        w->Picture1->setPicture(shown);
        // With only text on the clipboard, the clipboard slot opens an empty canvas even though
        // the slot holds a picture.
        fakes.clipboard->hold(QStringLiteral("文"), std::nullopt);
        w->Picture1_DblClick();
        QVERIFY(v->Picture1->picture().isNull());

        fakes.clipboard->hold(std::nullopt, patternImage(50, 50)); // newer than the slot
        w->Picture1_DblClick();
        // Once the clipboard holds any picture, the slot's own picture opens, not the clipboard's
        // 50 x 50 one.
        QCOMPARE(v->Picture1->picture().constBits(), shown.constBits());
    }

    void openingATextSwitchesToTextMode()
    {
        const QList<std::pair<controls::TextBox *, void (cont::*)()>> handlers = {
            {w->Text1, &cont::Text1_DblClick}, {w->Text2, &cont::Text2_DblClick},
            {w->Text3, &cont::Text3_DblClick}, {w->Text4, &cont::Text4_DblClick},
            {w->Text5, &cont::Text5_DblClick}};
        // A picture and a selection first, so the loop can show that opening texts leaves the
        // selection as it was.
        openPicture(patternImage(20, 20));
        drag({2, 2}, {10, 10});
        for (const auto &[slot, handler] : handlers) {
            // The slot's objectName makes each text distinct, so a wrong slot shows up in the
            // comparison.
            slot->setContent(QStringLiteral("一行目\n") + slot->objectName());
            v->setWindowTitle(QStringLiteral("x"));
            (w->*handler)();
            QVERIFY(textMode());
            QCOMPARE(v->Text1->toPlainText(), QStringLiteral("一行目\n") + slot->objectName());
            QCOMPARE(v->windowTitle(), plain);
        }
        QVERIFY(!v->Shape1->isHidden()); // untouched, with the hidden canvas
        // An empty text slot still opens, giving an empty text box.
        w->Text5->setContent(QString());
        w->Text5_DblClick();
        QVERIFY(v->Text1->toPlainText().isEmpty());
        // Opening a picture slot is what hides the selection left from the earlier drag.
        w->Picture5_DblClick();
        QVERIFY(v->Shape1->isHidden());
    }

    void theWindowFitsTheCanvas()
    {
        // 200 x 100 fits inside the designed canvas, so the window keeps its designed size.
        openPicture(patternImage(200, 100));
        QCOMPARE(v->size(), QSize(379, 297));
        openPicture(patternImage(500, 400));
        // Fitted margins are 2 right and 1 bottom (3 + 500 + 2 = 505, 24 + 400 + 1 = 425), unlike
        // the designed 4 and 4.
        QCOMPARE(v->size(), QSize(505, 425));
        QCOMPARE(v->canvasArea->geometry(), QRect(3, 24, 500, 400));
        v->resize(450, 450); // the user's own size stays for a picture of the same size
        openPicture(patternImage(500, 400, 7));
        QCOMPARE(v->size(), QSize(450, 450));
        click(v->Command9); // erase brings back the designed size
        QCOMPARE(v->size(), QSize(379, 297));
    }

    // A picture larger than the screen: the window stops at the screen's
    // edge, the canvas scrolls, and selection and crop work in the picture.
    void aPictureLargerThanTheScreenScrolls()
    {
        // The picture is 700 wider and 500 taller than the available screen, so it cannot fit
        // whatever the screen is.
        const QSize screen = v->screen()->availableGeometry().size();
        const QImage picture = patternImage(screen.width() + 700, screen.height() + 500);
        openPicture(picture);
        QVERIFY(v->width() <= screen.width() && v->height() <= screen.height());
        QVERIFY(v->canvasArea->horizontalScrollBar()->maximum() > 0);
        QVERIFY(v->canvasArea->verticalScrollBar()->maximum() > 0);

        v->Picture1_MouseDown(Qt::LeftButton, {}, 10, 10);
        // A point 20 in from the right edge and 30 up from the bottom, off screen when the drag
        // starts.
        const QPoint far(picture.width() - 20, picture.height() - 30);
        v->Picture1_MouseMove(Qt::LeftButton, {}, far.x(), far.y());
        v->Picture1_MouseUp(Qt::LeftButton, {}, far.x(), far.y());
        // The area scrolled along: the pointer's corner shows.
        const QRect shown(QPoint(v->canvasArea->horizontalScrollBar()->value(),
                                 v->canvasArea->verticalScrollBar()->value()),
                          v->canvasArea->viewport()->size());
        QVERIFY(shown.contains(far));

        click(v->Command6);
        // QRect(QPoint, QPoint) includes its corner, so far - (1, 1) gives a width of far.x() -
        // 10, the same as the drag's.
        QVERIFY(samePixels(v->Picture1->picture(),
                           picture.copy(QRect(QPoint(10, 10), far - QPoint(1, 1)))));
    }

    void selectionStates()
    {
        openPicture(patternImage(200, 150));
        // A move with no selection leaves the caption alone.
        v->Picture1_MouseMove({}, {}, 5, 5);
        QCOMPARE(v->windowTitle(), plain);

        v->Picture1_MouseDown(Qt::RightButton, {}, 5, 5); // nothing without a selection
        QVERIFY(v->Shape1->isHidden());

        // A left press starts a drag with an empty selection at the pressed point.
        v->Picture1_MouseDown(Qt::LeftButton, {}, 50, 40);
        QVERIFY(v->dragging);
        QCOMPARE(v->Shape1->selection(), QRect(50, 40, 0, 0));
        v->Picture1_MouseMove(Qt::LeftButton, {}, 10, 100);
        // Dragging up-left of the start is normalized: x = min(50, 10) = 10, width 40; y = 40,
        // height 100 - 40 = 60.
        QCOMPARE(v->Shape1->selection(), QRect(10, 40, 40, 60));
        QCOMPARE(v->windowTitle(), QStringLiteral("x40 , y60   pixels")); // the current size
        v->Picture1_MouseUp(Qt::LeftButton, {}, 10, 100);
        QVERIFY(!v->dragging);
        // After the release, moves no longer change the selection.
        v->Picture1_MouseMove({}, {}, 0, 0);
        QCOMPARE(v->Shape1->selection(), QRect(10, 40, 40, 60));

        // Any press on a shown selection only removes it.
        v->Picture1_MouseDown(Qt::MiddleButton, {}, 70, 70);
        QVERIFY(v->Shape1->isHidden());
        QVERIFY(!v->dragging);
        // With the selection removed, a move brings the caption back.
        v->Picture1_MouseMove({}, {}, 1, 1);
        QCOMPARE(v->windowTitle(), plain);

        // A second button during a drag hides the selection; the release ends it.
        v->Picture1_MouseDown(Qt::LeftButton, {}, 20, 20);
        v->Picture1_MouseDown(Qt::RightButton, {}, 30, 30);
        QVERIFY(v->Shape1->isHidden());
        QVERIFY(v->dragging);
        // Moves during that drag neither bring the selection back nor show a size.
        v->Picture1_MouseMove(Qt::LeftButton, {}, 60, 60);
        QCOMPARE(v->windowTitle(), plain);
        // Releasing the second button is enough to end the drag.
        v->Picture1_MouseUp(Qt::RightButton, {}, 60, 60);
        QVERIFY(!v->dragging);

        // A click without a drag leaves an empty selection.
        drag({33, 44}, {33, 44});
        QVERIFY(!v->Shape1->isHidden());
        // A move after a click with no drag shows the empty selection's size, 0 x 0.
        v->Picture1_MouseMove({}, {}, 34, 44);
        QCOMPARE(v->windowTitle(), QStringLiteral("x0 , y0   pixels"));
    }

    // Real pointer events: the canvas keeps the pointer past its edges, and
    // the selection stops at them.
    void draggingPastTheEdgesStopsThere()
    {
        openPicture(patternImage(120, 90));
        // The window must be shown and exposed before QTest's real pointer events reach the
        // canvas.
        v->show();
        QVERIFY(QTest::qWaitForWindowExposed(v));
        QTest::mousePress(v->Picture1, Qt::LeftButton, {}, QPoint(30, 50));
        // y = -20 is held at the top edge, so the selection runs from y 0 to the press at 50: (30,
        // 0, 30, 50).
        QTest::mouseMove(v->Picture1, QPoint(60, -20));
        QCOMPARE(v->Shape1->selection(), QRect(30, 0, 30, 50));
        // Both coordinates are held at the picture's edges, 120 and 90, giving 90 x 40 from the
        // press point.
        QTest::mouseMove(v->Picture1, QPoint(300, 200));
        QCOMPARE(v->Shape1->selection(), QRect(30, 50, 90, 40));
        QTest::mouseRelease(v->Picture1, Qt::LeftButton, {}, QPoint(300, 200));
        QVERIFY(!v->dragging);
        QCOMPARE(v->windowTitle(), QStringLiteral("x90 , y40   pixels"));
        // The outline lies over the canvas, never in its pixels.
        QVERIFY(samePixels(v->Picture1->image(), patternImage(120, 90)));
    }

    void cropKeepsTheSelectedPixels()
    {
        const QImage picture = patternImage(100, 80);
        openPicture(picture);
        // 10,20 to 50,50 selects 40 x 30.
        drag({10, 20}, {50, 50});
        // A size caption like the one a drag shows, so the plain caption after the crop proves the
        // crop reset it.
        v->setWindowTitle(QStringLiteral("x40 , y30   pixels"));
        click(v->Command6);
        QCOMPARE(v->Picture1->picture().size(), QSize(40, 30));
        QCOMPARE(v->Picture1->size(), QSize(40, 30));
        QCOMPARE(v->Picture1->picture().pixel(0, 0), picture.pixel(10, 20));
        QVERIFY(samePixels(v->Picture1->picture(), picture.copy(10, 20, 40, 30)));
        QVERIFY(v->Shape1->isHidden());
        QCOMPARE(v->windowTitle(), plain);
        // The crop leaves the viewer's own Picture2 empty.
        QVERIFY(v->Picture2->picture().isNull());
        QCOMPARE(w->Picture2->picture(), picture); // the slot keeps the whole picture

        // A second crop works on the cropped picture.
        drag({5, 5}, {15, 25});
        // The second selection is in the cropped picture's coordinates: (5, 5) there is (15, 25)
        // in the original, since the crop started at (10, 20), and 10 x 20 is selected.
        click(v->Command6);
        QVERIFY(samePixels(v->Picture1->picture(), picture.copy(15, 25, 10, 20)));
    }

    void cropWithoutAUsableSelectionDoesNothing()
    {
        const QImage picture = patternImage(60, 40);
        openPicture(picture);
        // With no selection the crop does nothing.
        click(v->Command6); // no selection
        drag({10, 10}, {10, 30}); // zero width
        click(v->Command6);
        // Neither crop changed the picture, and the zero-width selection stays shown.
        QCOMPARE(v->Picture1->picture(), picture);
        QVERIFY(!v->Shape1->isHidden());

        v->Picture1_MouseDown(Qt::LeftButton, {}, 0, 0); // removes it
        // A usable selection this time, but the text mode that follows must keep the crop from
        // running.
        drag({10, 10}, {20, 20});
        openText(QStringLiteral("文"));
        click(v->Command6); // text mode
        QCOMPARE(v->Picture1->picture(), picture);
    }

    void copyPutsTheSelectionOrTheWholePicture()
    {
        const QImage picture = patternImage(80, 90);
        openPicture(picture);
        // 10,20 to 40,60 selects 30 x 40.
        drag({10, 20}, {40, 60});
        click(v->Command1);
        QVERIFY(fakes.clipboard->heldPicture);
        QVERIFY(samePixels(*fakes.clipboard->heldPicture, picture.copy(10, 20, 30, 40)));
        QVERIFY(!v->Shape1->isHidden()); // the viewer is unchanged
        QCOMPARE(v->Picture1->picture(), picture);
        QVERIFY(v->Picture2->picture().isNull());

        // A press removes the selection; the copy then puts the whole picture, sharing its data.
        v->Picture1_MouseDown(Qt::LeftButton, {}, 0, 0);
        click(v->Command1);
        QCOMPARE(fakes.clipboard->heldPicture->constBits(), picture.constBits());
    }

    void copyOfNothingKeepsTheClipboard()
    {
        // Clipboard text that none of the three copies below may replace.
        fakes.clipboard->hold(QStringLiteral("守る"), std::nullopt);
        openPicture(QImage());
        click(v->Command1); // empty canvas
        openPicture(patternImage(30, 30));
        drag({5, 5}, {5, 25}); // zero width
        click(v->Command1);
        openText(QString());
        click(v->Command1); // empty text
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("守る")));
        // No Put was recorded at all, so the clipboard was not even rewritten with what it already
        // held.
        QVERIFY(!fakes.clipboard->calls.contains(Op::Put));
    }

    void copyOfATextKeepsTheClipboardsPicture()
    {
        const QImage picture = patternImage(10, 10);
        fakes.clipboard->hold(std::nullopt, picture);
        openText(QStringLiteral("コピー\n2行"));
        // Copying a text puts the text and keeps the picture the clipboard already held; both are
        // checked below.
        click(v->Command1);
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("コピー\n2行")));
        QCOMPARE(fakes.clipboard->heldPicture, OptPicture(picture));

        // A clipboard that cannot be read does not stop the text's copy.
        fakes.clipboard->failing = {Op::HasPicture, Op::Picture};
        // Reading the clipboard's picture now fails, yet the text copy must still go through
        // without a notice.
        v->Text1->setPlainText(QStringLiteral("それでも"));
        click(v->Command1);
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("それでも")));
        QVERIFY(fakes.notices->shown.isEmpty());
    }

    void pasteReplacesTheItem()
    {
        openPicture(patternImage(40, 40));
        drag({1, 1}, {20, 20});
        // A size caption, checked below to stay unchanged across the paste.
        v->setWindowTitle(QStringLiteral("x19 , y19   pixels"));
        const QImage pasted = patternImage(700, 500, 3);
        fakes.clipboard->hold(QStringLiteral("文"), pasted);
        click(v->Command11);
        QCOMPARE(v->Picture1->picture(), pasted);
        // Fitted like an open: 700 + 5 by 500 + 25.
        QCOMPARE(v->size(), QSize(705, 525)); // fitted to the new canvas
        // The selection, 1,1 to 20,20, lies on the new canvas, so it stays shown with its caption.
        QVERIFY(!v->Shape1->isHidden());
        QCOMPARE(v->windowTitle(), QStringLiteral("x19 , y19   pixels"));

        fakes.clipboard->hold(QStringLiteral("文だけ"), std::nullopt);
        // Picture mode ignores a clipboard that holds only text.
        click(v->Command11); // nothing of this mode: the picture stays
        QCOMPARE(v->Picture1->picture(), pasted);

        // A picture that reads as null counts as unreadable: the canvas stays and exactly one
        // notice is shown.
        fakes.clipboard->hold(std::nullopt, QImage()); // unreadable
        click(v->Command11);
        QCOMPARE(v->Picture1->picture(), pasted);
        QCOMPARE(fakes.notices->shown.size(), 1);

        openText(QStringLiteral("元"));
        fakes.clipboard->hold(std::nullopt, pasted);
        // Text mode ignores a clipboard picture.
        click(v->Command11);
        QCOMPARE(v->Text1->toPlainText(), QStringLiteral("元"));
        fakes.clipboard->hold(QStringLiteral("貼る"), std::nullopt);
        click(v->Command11);
        QCOMPARE(v->Text1->toPlainText(), QStringLiteral("貼る"));
        // Pasting reads the clipboard without changing it.
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("貼る")));
    }

    // A smaller picture pasted under a selection: what lies outside the new
    // canvas is no longer selected, and copy and crop see only the picture.
    void aPasteKeepsOnlyTheSelectionOnTheNewCanvas()
    {
        openPicture(patternImage(240, 200));
        // The selection, 100,100 to 230,190, lies wholly outside the 40 x 30 paste, so it is
        // removed; copy then takes the whole small picture and crop leaves it as it is.
        drag({100, 100}, {230, 190});
        const QImage small = patternImage(40, 30, 4);
        fakes.clipboard->hold(std::nullopt, small);
        click(v->Command11);
        QVERIFY(v->Shape1->isHidden());
        click(v->Command1);
        QVERIFY(samePixels(*fakes.clipboard->heldPicture, small));
        click(v->Command6);
        QCOMPARE(v->Picture1->picture(), small);

        // Partly on the new canvas: that part stays selected.
        openPicture(patternImage(240, 200));
        drag({20, 10}, {230, 190});
        fakes.clipboard->hold(std::nullopt, small);
        click(v->Command11);
        // 20,10 to 230,190 is cut at the 40 x 30 canvas: width 40 - 20 = 20, height 30 - 10 = 20.
        QCOMPARE(v->Shape1->selection(), QRect(20, 10, 20, 20));
        click(v->Command6);
        QVERIFY(samePixels(v->Picture1->picture(), small.copy(20, 10, 20, 20)));
    }

    void eraseInEachMode()
    {
        // A 900 x 700 picture makes the window grow, so the erase must shrink it back.
        openPicture(patternImage(900, 700));
        drag({1, 1}, {5, 5});
        click(v->Command9);
        QVERIFY(v->Picture1->picture().isNull());
        QVERIFY(v->Shape1->isHidden());
        QCOMPARE(v->windowTitle(), plain);
        QCOMPARE(v->size(), QSize(379, 297));
        QCOMPARE(w->Picture2->picture().size(), QSize(900, 700)); // the slot is untouched
        // The designed canvas again, all of it in view, as a turn and a save see it.
        QCOMPARE(v->Picture1->size(), QSize(372, 269));
        QCOMPARE(v->canvasArea->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(v->canvasArea->verticalScrollBar()->maximum(), 0);
        // Saving the erased canvas writes a bitmap of the designed canvas size.
        fakes.saveDialog->answer = QStringLiteral("/tmp/erased.bmp");
        click(v->Command5);
        QCOMPARE(saved(QStringLiteral("/tmp/erased.bmp")).size(), QSize(372, 269));
        click(v->Command7);
        // A right turn of the erased canvas gives 269 x 372 filled with the Button palette colour,
        // checked at the far corner.
        QCOMPARE(v->Picture1->picture().size(), QSize(269, 372));
        QCOMPARE(v->Picture1->picture().pixel(268, 371),
                 v->Picture1->palette().color(QPalette::Button).rgb());

        // openText goes through Text2, whose content must survive the erase.
        openText(QStringLiteral("消す"));
        v->setWindowTitle(QStringLiteral("題"));
        click(v->Command9);
        QVERIFY(v->Text1->toPlainText().isEmpty());
        // In text mode the erase empties the text but keeps the caption.
        QCOMPARE(v->windowTitle(), QStringLiteral("題"));
        QCOMPARE(w->Text2->content(), QStringLiteral("消す"));
    }

    void sendsFillTheirHalfOfTheSlot()
    {
        // Each send button with the slot halves it fills; Command10 fills slot 5.
        const QList<std::tuple<QPushButton *, controls::TextBox *, controls::PictureBox *>> sends = {
            {v->Command2, w->Text2, w->Picture2}, {v->Command3, w->Text3, w->Picture3},
            {v->Command4, w->Text4, w->Picture4}, {v->Command10, w->Text5, w->Picture5}};
        int seed = 0;
        for (const auto &[button, text, picture] : sends) {
            const QImage sent = patternImage(15, 15, ++seed);
            w->Picture1->setPicture(sent);
            // The clipboard holds the same picture so the clipboard slot's rule lets it open.
            fakes.clipboard->hold(std::nullopt, sent);
            w->Picture1_DblClick();
            // The text half is filled first, to show a picture send leaves it alone.
            text->setContent(QStringLiteral("残す"));
            click(button);
            QCOMPARE(picture->picture().constBits(), sent.constBits());
            QCOMPARE(text->content(), QStringLiteral("残す"));
            // A send empties the viewer.
            QVERIFY(v->Picture1->picture().isNull());

            click(button); // a second send from the empty viewer keeps the slot
            QCOMPARE(picture->picture().constBits(), sent.constBits());

            // Then a text through the clipboard slot's text half, sent with the same button.
            w->Text1->setContent(QStringLiteral("送る") + button->objectName());
            w->Text1_DblClick();
            click(button);
            QCOMPARE(text->content(), QStringLiteral("送る") + button->objectName());
            QVERIFY(v->Text1->toPlainText().isEmpty());
            // The text send keeps the picture the earlier send put in the slot.
            QCOMPARE(picture->picture().constBits(), sent.constBits());
            // A send from the now empty text keeps the slot's text.
            click(button);
            QCOMPARE(text->content(), QStringLiteral("送る") + button->objectName());
        }
    }

    void turnsKeepTheRestInStep()
    {
        const QImage picture = patternImage(500, 400);
        openPicture(picture);
        // A selection first, so the turn can be shown to hide it.
        drag({1, 1}, {5, 5});
        click(v->Command7);
        QCOMPARE(v->Picture1->size(), QSize(400, 500));
        QVERIFY(samePixels(v->Picture1->picture(), turnedRight(picture)));
        // Fitted to the turned 400 x 500 canvas: 400 + 5 by 500 + 25.
        QCOMPARE(v->size(), QSize(405, 525)); // fitted
        QVERIFY(v->Shape1->isHidden());
        QCOMPARE(v->windowTitle(), plain);
        QVERIFY(v->Picture2->picture().isNull());
        QCOMPARE(w->Picture2->picture(), picture); // the slot keeps its picture
        // A left turn undoes the right one pixel for pixel.
        click(v->Command8);
        QVERIFY(samePixels(v->Picture1->picture(), picture));

        openText(QStringLiteral("文"));
        v->setWindowTitle(QStringLiteral("題"));
        // In text mode a turn neither touches the caption nor the hidden canvas, which still holds
        // the picture.
        click(v->Command7);
        QCOMPARE(v->windowTitle(), QStringLiteral("題"));
        QVERIFY(samePixels(v->Picture1->picture(), picture));
    }

    void anEmptyCanvasTurnsIntoBackground()
    {
        w->Picture4_DblClick(); // the designed, empty canvas of 372 x 269
        // A turn of the empty canvas gives an image of the swapped size, every checked corner in
        // the Button colour.
        click(v->Command8);
        const QImage turned = v->Picture1->picture();
        QCOMPARE(turned.size(), QSize(269, 372));
        const QRgb background = v->Picture1->palette().color(QPalette::Button).rgb();
        QCOMPARE(turned.pixel(0, 0), background);
        QCOMPARE(turned.pixel(268, 371), background);
    }

    void savingAPictureWritesTheCanvas()
    {
        const QImage picture = patternImage(60, 50);
        openPicture(picture);
        drag({10, 10}, {30, 40});
        // A size caption, which the save must not change.
        v->setWindowTitle(QStringLiteral("x20 , y30   pixels"));
        fakes.saveDialog->answer = QStringLiteral("/tmp/a.bmp");
        click(v->Command5);
        // One dialog, with the picture title, a filter list starting with the bitmap entry, and no
        // proposed path on a first save.
        QCOMPARE(fakes.saveDialog->asked.size(), 1);
        QCOMPARE(fakes.saveDialog->asked[0].title, QStringLiteral("名前を付けて画像を保存"));
        QVERIFY(fakes.saveDialog->asked[0].filter.startsWith(QStringLiteral("ビットマップ(*.bmp)|*.bmp|")));
        QVERIFY(fakes.saveDialog->asked[0].proposedPath.isEmpty());
        // The whole canvas, without the outline; the caption stays.
        QVERIFY(samePixels(saved(QStringLiteral("/tmp/a.bmp")), picture));
        QCOMPARE(v->windowTitle(), QStringLiteral("x20 , y30   pixels"));
        // A picture save leaves textFileName untouched.
        QVERIFY(v->textFileName.isEmpty());

        click(v->Command6); // crop, then only the cropped picture is saved
        fakes.saveDialog->answer = QStringLiteral("/tmp/b.bmp");
        click(v->Command5);
        // The second save proposes the path of the first.
        QCOMPARE(fakes.saveDialog->asked[1].proposedPath, QStringLiteral("/tmp/a.bmp"));
        QVERIFY(samePixels(saved(QStringLiteral("/tmp/b.bmp")),
                           picture.copy(10, 10, 20, 30)));

        // After an erase the file has the canvas's size, filled with the background colour.
        click(v->Command9); // an empty canvas: its size in the background colour
        fakes.saveDialog->answer = QStringLiteral("/tmp/c.bmp");
        click(v->Command5);
        const QImage empty = saved(QStringLiteral("/tmp/c.bmp"));
        QCOMPARE(empty.size(), v->Picture1->size());
        QCOMPARE(empty.pixel(0, 0), v->Picture1->palette().color(QPalette::Button).rgb());
    }

    // The bitmap holds what the canvas shows: transparent pixels over the
    // canvas's background, translucent ones blended with it.
    void aTransparentPictureSavesOverTheBackground()
    {
        // All pixels opaque except (1, 0), fully transparent, and (2, 1), blue at alpha 128.
        QImage picture(4, 2, QImage::Format_ARGB32);
        picture.fill(qRgba(200, 10, 10, 255));
        picture.setPixel(1, 0, qRgba(0, 0, 0, 0));
        picture.setPixel(2, 1, qRgba(0, 0, 255, 128));
        openPicture(picture);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("透明.bmp"));
        // Writes to disk, so the file can be read back by path; QTemporaryDir removes it when the
        // test ends.
        platform::services().files = std::make_unique<platform::DiskFileOutput>();
        fakes.saveDialog->answer = path;
        click(v->Command5);

        const QImage file(path);
        QCOMPARE(file.size(), QSize(4, 2));
        const QColor background = v->Picture1->palette().color(QPalette::Button);
        // The transparent pixel comes out as the canvas background.
        QCOMPARE(file.pixel(1, 0), background.rgb());
        QCOMPARE(file.pixel(0, 0), qRgb(200, 10, 10));
        const QRgb blended = file.pixel(2, 1);
        // Alpha 128 is about half: red is 0 * 0.5 + background red * 0.5 and blue is 255 * 0.5 +
        // background blue * 0.5, with 1 allowed for rounding.
        QVERIFY(qAbs(qRed(blended) - background.red() / 2) <= 1);
        QVERIFY(qAbs(qBlue(blended) - (255 + background.blue()) / 2) <= 1);
        // What the canvas shows there.
        v->show();
        // The shown canvas has the background colour at the transparent pixel too.
        QCOMPARE(v->Picture1->grab().toImage().pixel(1, 0), background.rgb());
    }

    // The chosen filter decides the format; a typed extension that names a
    // format wins over it.
    void aPictureSavesInTheChosenFormat()
    {
        // A transparent pixel lets the PNG row prove that alpha survives the save.
        QImage picture = patternImage(30, 20).convertToFormat(QImage::Format_ARGB32);
        picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
        openPicture(picture);
        // Rows are path, filter index and expected format: filter 0 is bitmap, 1 PNG, 2 JPEG.
        // "b.JPG" wins over filter 0 whatever its case; "c.webp" wins over filter 2; "d.txt" names
        // no image format, so filter 2 decides.
        const struct {
            QString path;
            int filter;
            QByteArray format;
        } saves[] = {{QStringLiteral("/tmp/a"), 1, "png"},
                     {QStringLiteral("/tmp/b.JPG"), 0, "jpeg"},
                     {QStringLiteral("/tmp/c.webp"), 2, "webp"},
                     {QStringLiteral("/tmp/d.txt"), 2, "jpeg"},
                     {QStringLiteral("/tmp/e"), 0, "bmp"}};
        for (const auto &save : saves) {
            if (!QImageWriter::supportedImageFormats().contains(save.format))
                continue; // the Windows kit has no WebP plugin
            fakes.saveDialog->answer = save.path;
            fakes.saveDialog->answerFilter = save.filter;
            click(v->Command5);
            // The format is read from the written bytes by QImageReader, not from the file's name.
            QByteArray bytes = fakes.files->written.value(save.path);
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            QCOMPARE(reader.format(), save.format);
            QCOMPARE(reader.size(), QSize(30, 20));
        }
        QCOMPARE(saved(QStringLiteral("/tmp/a")), picture); // PNG: every pixel, alpha too
        QVERIFY(fakes.notices->shown.isEmpty());
    }

    void savingATextNamesTheFileInTheCaption()
    {
        openText(QStringLiteral("ab\ncd"));
        fakes.saveDialog->answer = QStringLiteral("/tmp/memo.txt");
        click(v->Command5);
        QCOMPARE(fakes.saveDialog->asked[0].title, QStringLiteral("名前を付けてテキストファイルを保存"));
        QCOMPARE(fakes.saveDialog->asked[0].filter,
                 QStringLiteral("テキストファイル(*.txt)|*.txt"));
        // Each line break becomes CR LF and a final CR LF is added: "ab\ncd" gives "ab\r\ncd\r\n".
        QCOMPARE(fakes.files->written[QStringLiteral("/tmp/memo.txt")], QByteArray("ab\r\ncd\r\n"));
        // The caption is the saved path with native separators and a suffix.
        QCOMPARE(v->windowTitle(), QDir::toNativeSeparators(QStringLiteral("/tmp/memo.txt"))
                                       + QStringLiteral(" - テキストエディタサンプル"));
        QCOMPARE(v->textFileName, QStringLiteral("/tmp/memo.txt"));

        // Cancelled: nothing written, nothing changed.
        fakes.saveDialog->answer.reset();
        v->Text1->setPlainText(QStringLiteral("changed"));
        click(v->Command5);
        // The dialog proposes the last saved text path.
        QCOMPARE(fakes.saveDialog->asked[1].proposedPath, QStringLiteral("/tmp/memo.txt"));
        // Still only memo.txt in the written files.
        QCOMPARE(fakes.files->written.size(), 1);
        QCOMPARE(v->windowTitle(), QDir::toNativeSeparators(QStringLiteral("/tmp/memo.txt"))
                                       + QStringLiteral(" - テキストエディタサンプル"));
        QVERIFY(fakes.notices->shown.isEmpty());

        // Failed: told, and the caption stays.
        fakes.saveDialog->answer = QStringLiteral("/tmp/other.txt");
        // File output now fails.
        fakes.files->fail = true;
        click(v->Command5);
        QCOMPARE(fakes.notices->shown.size(), 1);
        // The notice names the path that failed.
        QVERIFY(fakes.notices->shown[0].contains(QStringLiteral("/tmp/other.txt")));
        QCOMPARE(v->windowTitle(), QDir::toNativeSeparators(QStringLiteral("/tmp/memo.txt"))
                                       + QStringLiteral(" - テキストエディタサンプル"));

        // The picture mode's dialog proposes the text's path.
        fakes.files->fail = false;
        openPicture(patternImage(4, 4));
        click(v->Command5);
        // The proposed path is the last one asked for, other.txt, even though that save failed.
        QCOMPARE(fakes.saveDialog->asked.last().proposedPath, QStringLiteral("/tmp/other.txt"));
    }

    // The real dialog is Qt's own, which speaks the interface's language,
    // with the mode's title and filter; cancelling it writes nothing.
    void theSaveDialogIsQtsOwn()
    {
        // The real dialog in place of the fake one for this test only.
        platform::services().saveDialog = std::make_unique<platform::QtSaveDialog>();
        openPicture(patternImage(8, 8));
        QString title, filter;
        bool ownDialog = false;
        // click() blocks inside the modal dialog, so a timer firing every 10 ms finds it, records
        // its title, filters and options, and rejects it.
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                title = dialog->windowTitle();
                filter = dialog->nameFilters().join(QStringLiteral(";;"));
                ownDialog = dialog->testOption(QFileDialog::DontUseNativeDialog);
                dialog->reject();
            }
        });
        probe.start(10);
        click(v->Command5);
        QCOMPARE(title, QStringLiteral("名前を付けて画像を保存"));
        // The dialog's filters in order: bitmap, PNG, JPEG, WebP, the same order as the filter
        // indexes of aPictureSavesInTheChosenFormat.
        QCOMPARE(filter, QStringLiteral("ビットマップ(*.bmp);;PNG (*.png);;JPEG (*.jpg *.jpeg);;WebP (*.webp)"));
        QVERIFY(ownDialog);
        QVERIFY(fakes.files->written.isEmpty());
        QVERIFY(fakes.notices->shown.isEmpty());
    }

    // A text goes out of the viewer as it holds it: a no-break space, a
    // line separator, CR LF and a tab keep their code points, through copy,
    // send and save; an edit changes only what was typed.
    void aTextPassesThroughUnchanged()
    {
        // A no-break space (U+00A0), a line separator (U+2028), CR LF and a tab, each of which a
        // conversion could alter.
        const QString held = QStringLiteral("a\u00a0b\u2028c\r\nd\te");
        openText(held);
        click(v->Command1);
        QCOMPARE(fakes.clipboard->heldText, OptText(held));

#ifdef Q_OS_WIN
        // Skipped where the Windows code page is not UTF-8.
        if (platform::systemCodePage() != "UTF-8")
            QSKIP("Windows' code page is the system's, not the environment's (test_code_page)");
#endif
        // LC_ALL is saved, set only around the save and then restored, so no later test sees the
        // change.
        const QByteArray locale = qgetenv("LC_ALL");
        qputenv("LC_ALL", "C.UTF-8"); // where a no-break space can be written
        fakes.saveDialog->answer = QStringLiteral("/tmp/exact.txt");
        click(v->Command5);
        qputenv("LC_ALL", locale);
        QCOMPARE(fakes.files->written[QStringLiteral("/tmp/exact.txt")],
                 QByteArray("a\xc2\xa0" "b\xe2\x80\xa8" "c\r\nd\te\r\n"));
        QVERIFY(fakes.notices->shown.isEmpty());

        click(v->Command3);
        QCOMPARE(w->Text3->content(), held);

        openText(held);
        // Position 3 is after "a", the no-break space and "b".
        v->Text1->setSelection(3, 3); // after "b"
        QTest::keyClick(v->Text1, Qt::Key_X);
        // A key event whose text is a non-ASCII character, typed after the x.
        QTest::sendKeyEvent(QTest::Click, v->Text1, Qt::Key_unknown, QStringLiteral("語"),
                            Qt::NoModifier);
        click(v->Command2);
        // Only the typed "x語" was inserted; every other code point is where it was.
        QCOMPARE(w->Text2->content(), QStringLiteral("a\u00a0bx語\u2028c\r\nd\te"));
    }

    // Every picture edit comes back exactly with undo, and again with redo,
    // by key and by button, the canvas and the window at the sizes they had.
    void undoAndRedoEachPictureEdit_data()
    {
        // One row per picture edit; the test body performs the edit the row names.
        QTest::addColumn<QString>("edit");
        QTest::newRow("crop") << QStringLiteral("crop");
        QTest::newRow("turn right") << QStringLiteral("right");
        QTest::newRow("turn left") << QStringLiteral("left");
        QTest::newRow("paste") << QStringLiteral("paste");
        QTest::newRow("erase") << QStringLiteral("erase");
    }

    void undoAndRedoEachPictureEdit()
    {
        QFETCH(QString, edit);
        // 561 is wider than the designed 372, so the window size differs before and after every
        // edit.
        const QImage picture = patternImage(561, 40); // wider than the designed canvas
        openPicture(picture);
        v->show();
        // The viewer must be the active window for the Ctrl shortcuts to reach it.
        v->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(v));
        const QSize window = v->size();
        // A fresh open starts with no history in either direction.
        QVERIFY(!v->UndoButton->isEnabled() && !v->RedoButton->isEnabled());

        if (edit == QLatin1String("crop")) {
            drag({5, 6}, {35, 30});
            click(v->Command6);
        } else if (edit == QLatin1String("right")) {
            click(v->Command7);
        } else if (edit == QLatin1String("left")) {
            click(v->Command8);
        } else if (edit == QLatin1String("paste")) {
            fakes.clipboard->hold(std::nullopt, patternImage(20, 30, 5));
            click(v->Command11);
        } else {
            click(v->Command9);
        }
        // The state after the edit, which each redo must bring back exactly.
        const QImage after = v->Picture1->picture();
        const QSize canvasAfter = v->Picture1->size(), windowAfter = v->size();
        QVERIFY(v->UndoButton->isEnabled() && !v->RedoButton->isEnabled());

        // Ctrl+Z restores the picture, the canvas size and the window size.
        QTest::keyClick(v, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(v->Picture1->picture(), picture);
        QCOMPARE(v->Picture1->size(), picture.size());
        QCOMPARE(v->size(), window);
        QVERIFY(!v->UndoButton->isEnabled() && v->RedoButton->isEnabled());

        // Ctrl+Y redoes.
        QTest::keyClick(v, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(v->Picture1->picture(), after);
        QCOMPARE(v->Picture1->size(), canvasAfter);
        QCOMPARE(v->size(), windowAfter);

        click(v->UndoButton);
        QCOMPARE(v->Picture1->picture(), picture);
        // Ctrl+Shift+Z redoes too.
        QTest::keyClick(v, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(v->Picture1->picture(), after);
        click(v->UndoButton);
        click(v->RedoButton);
        QCOMPARE(v->Picture1->picture(), after);
        // After undo and redo the caption is plain and no selection is shown, even for the crop
        // row that had one.
        QCOMPARE(v->windowTitle(), plain);
        QVERIFY(v->Shape1->isHidden());
    }

    // The text's edits, pastes and erases come back the same way; a send
    // and another item opened leave nothing to undo, as does a close.
    void textUndoAndWhatEndsAHistory()
    {
        openText(QStringLiteral("元\r\nの文"));
        // The cursor after "元", where the key inserts "a".
        v->Text1->setSelection(1, 1);
        QTest::keyClick(v->Text1, Qt::Key_A);
        fakes.clipboard->hold(QStringLiteral("貼った"), std::nullopt);
        // The paste replaces the whole text, and the erase then empties it: three steps, undone
        // one by one below.
        click(v->Command11);
        click(v->Command9);
        QCOMPARE(v->Text1->toPlainText(), QString());
        click(v->UndoButton);
        QCOMPARE(v->Text1->toPlainText(), QStringLiteral("貼った"));
        click(v->UndoButton);
        QCOMPARE(v->Text1->toPlainText(), QStringLiteral("元a\r\nの文"));
        click(v->UndoButton);
        QCOMPARE(v->Text1->toPlainText(), QStringLiteral("元\r\nの文"));
        // The first state reached, nothing older to undo.
        QVERIFY(!v->UndoButton->isEnabled());
        click(v->RedoButton);
        QCOMPARE(v->Text1->toPlainText(), QStringLiteral("元a\r\nの文"));

        // A send ends the history in both directions.
        click(v->Command2); // send
        QCOMPARE(w->Text2->content(), QStringLiteral("元a\r\nの文"));
        QVERIFY(!v->UndoButton->isEnabled() && !v->RedoButton->isEnabled());

        // Edits of a picture, then another item opened: none of them stays.
        openPicture(patternImage(30, 20));
        click(v->Command7);
        openText(QStringLiteral("次"));
        QVERIFY(!v->UndoButton->isEnabled());
        w->Picture3->setPicture(patternImage(8, 8, 2));
        w->Picture3_DblClick();
        QVERIFY(!v->UndoButton->isEnabled());
        // A turn, then a picture sent, which also leaves nothing to undo.
        click(v->Command7);
        click(v->Command3); // a picture sent
        QVERIFY(!v->UndoButton->isEnabled());
        // A click on the disabled undo button does nothing; the canvas stays as the send left it,
        // empty.
        click(v->UndoButton);
        QVERIFY(v->Picture1->picture().isNull());
    }

    // At most 20 steps are kept, the oldest dropped first.
    void theHistoryKeepsTwentySteps()
    {
        const QImage picture = patternImage(5, 3);
        openPicture(picture);
        QList<QImage> seen = {picture};
        // 22 turns; seen[k] is the picture after k turns, seen[0] the original.
        for (int turn = 0; turn < 22; ++turn) {
            click(v->Command7);
            seen << v->Picture1->picture();
        }
        for (int step = 0; step < 20; ++step)
            click(v->UndoButton);
        QVERIFY(!v->UndoButton->isEnabled());
        QCOMPARE(v->Picture1->picture(), seen[2]);
    }

    void closingEmptiesTheViewerAndTheNextOpenIsFresh()
    {
        openPicture(patternImage(900, 700));
        // A large picture and a selection, so the next open can show both are gone.
        drag({1, 1}, {9, 9});
        // Kept in a local because v is re-read after the close.
        controls::PictureBox *canvas = v->Picture1;
        QSignalSpy emptied(canvas, &controls::PictureBox::pictureChanged);
        v->close();
        // The close empties the canvas, signalling once, and unloads the viewer.
        QCOMPARE(emptied.size(), 1);
        QVERIFY(canvas->picture().isNull());
        QVERIFY(!app::viewerLoaded());

        w->Text3->setContent(QStringLiteral("新しい"));
        w->Text3_DblClick();
        // v is re-read, since the close unloaded the viewer.
        v = &app::viewer();
        // The next open starts at the designed size despite the 900 x 700 picture before the
        // close.
        QCOMPARE(v->size(), QSize(379, 297));
        QVERIFY(v->Picture1->picture().isNull());
        QVERIFY(v->Shape1->isHidden());
        QCOMPARE(v->Text1->toPlainText(), QStringLiteral("新しい"));
    }
};

// Creates the application and runs every private slot as a test; the moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_MAIN(ViewerTest)
#include "test_viewer.moc"
