// Moving items between the clipboard and the data slots, the slot keys and
// the pop-up menu of the main window.
#include "app/forms.h"
#include "controls/image_box.h"
#include "controls/picture_box.h"
#include "controls/text_box.h"
#include "main_window/cont.h"
#include "tests/support/main_window_fixture.h"
#include "thumbnails/sdorp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace korvane;
using testing::FakeClipboard;
using testing::OptPicture;
using testing::OptText;
using testing::patternImage;
using Op = FakeClipboard::Op;

namespace {

// A point of the window's own surface, between the clipboard slot and data1.
const QPoint surface(87, 60);
} // namespace


// Every test gets a window from fixture.start() in init and gives it back in cleanup; fakes
// records what the window does to the clipboard, the notices and the launcher, so the tests check
// those records as well as the boxes.
class SlotsTest : public QObject {
    Q_OBJECT

    testing::MainWindowFixture fixture;
    testing::FakeServices &fakes = fixture.fakes;
    // w refers to the fixture's own pointer, so at each use it follows whatever window the fixture
    // then holds.
    cont *&w = fixture.w;

    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Runs `inside` while the next pop-up menu is open, then closes it.
    void whilePopupOpens(const std::function<void(QMenu *)> &inside)
    {
        // Armed before the press that opens the menu: callers check the outcome as soon as the
        // press returns, so the timer has to fire while the menu is still open.
        QTimer::singleShot(50, this, [inside] {
            // With no open menu this is null; inside gets it as it is, and the close below is
            // skipped.
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            inside(menu);
            // Choosing an action can already have closed the menu, so it is closed only if it is
            // still shown.
            if (menu && menu->isVisible())
                menu->close();
        });
    }

private Q_SLOTS:
    void init()
    {
        fixture.start();
        // storeThenRestoreRoundTrips clicks Check1 once more to turn the monitor on, and then
        // calls Timer1_Timer itself.
        QTest::mouseClick(w->Check1, Qt::LeftButton); // monitor off: no tick interferes
    }
    void cleanup() { fixture.stop(); }

    // The store through Command2 lands in Text3 and Picture3. A text alone replaces the slot's
    // text and keeps its old picture. A picture replaces both the picture and the text, and the
    // text is emptied when none came.
    void storeMovesTheClipboardsItem_data()
    {
        QTest::addColumn<OptText>("text");
        QTest::addColumn<OptPicture>("picture");
        QTest::addColumn<QString>("storedText");
        QTest::addColumn<bool>("keepsOldPicture");
        const QImage picture = patternImage(20, 10);
        QTest::newRow("text only") << OptText(QStringLiteral("文")) << OptPicture()
                                   << QStringLiteral("文") << true;
        QTest::newRow("picture only") << OptText() << OptPicture(picture) << QString() << false;
        QTest::newRow("both") << OptText(QStringLiteral("両")) << OptPicture(picture)
                              << QStringLiteral("両") << false;
    }

    void storeMovesTheClipboardsItem()
    {
        QFETCH(OptText, text);
        QFETCH(OptPicture, picture);
        QFETCH(QString, storedText);
        QFETCH(bool, keepsOldPicture);
        // This picture differs from the clipboard's, so a kept old picture can be told apart from
        // a moved one.
        const QImage old = patternImage(5, 5, 4);
        w->Text3->setContent(QStringLiteral("前"));
        w->Picture3->setPicture(old);
        fakes.clipboard->hold(text, picture);

        click(w->Command2); // "2>"

        QCOMPARE(w->Text3->content(), storedText);
        // The ternary dereferences picture only in rows that hold one; the text-only row keeps the
        // old picture.
        QCOMPARE(w->Picture3->picture(), keepsOldPicture ? old : *picture);
        // The item is moved, not copied: the clipboard is left empty, and Text1 and Picture1,
        // which mirror it, are empty too.
        QVERIFY(!fakes.clipboard->heldText && !fakes.clipboard->heldPicture);
        QVERIFY(w->Text1->content().isEmpty());
        QVERIFY(w->Picture1->picture().isNull());
        QVERIFY(fakes.notices->shown.isEmpty());
    }

    void eachButtonServesItsSlot()
    {
        // Each tuple holds a store button, its restore button and the slot's text box; Command10
        // stores and Command9 restores for Text5.
        const QList<std::tuple<QPushButton *, QPushButton *, controls::TextBox *>> buttons = {
            {w->Command1, w->Command4, w->Text2}, {w->Command2, w->Command5, w->Text3},
            {w->Command3, w->Command6, w->Text4}, {w->Command10, w->Command9, w->Text5}};
        for (const auto &[store, restore, text] : buttons) {
            // The button's object name gives each pass its own text, so a slot holding another
            // pass's text would fail the compare.
            fakes.clipboard->hold(store->objectName(), std::nullopt);
            click(store);
            QCOMPARE(text->content(), store->objectName());
            // Restore empties the slot and gives its text back to the clipboard.
            click(restore);
            QVERIFY(text->content().isEmpty());
            QCOMPARE(fakes.clipboard->heldText, OptText(store->objectName()));
        }
    }

    // The clipboard slot may lag behind the clipboard while the monitor is
    // off; emptying the clipboard must not lose the newer item.
    void storeTakesWhatTheClipboardHoldsNow()
    {
        w->Text1->setContent(QStringLiteral("古い"));
        w->Picture1->setPicture(patternImage(4, 4, 1));
        const QImage newer = patternImage(9, 9, 2);
        fakes.clipboard->hold(QStringLiteral("新しい"), newer);
        // The store reads the clipboard at the press, not the stale Text1 and Picture1.
        click(w->Command1);
        QCOMPARE(w->Text2->content(), QStringLiteral("新しい"));
        QCOMPARE(w->Picture2->picture(), newer);
    }

    // The second press finds the clipboard empty: data1 keeps its item.
    void storingNothingKeepsTheSlot()
    {
        const QImage picture = patternImage(8, 8);
        fakes.clipboard->hold(QStringLiteral("一度目"), picture);
        click(w->Command1);
        // The first press moved the item and emptied the clipboard.
        click(w->Command1);
        QCOMPARE(w->Text2->content(), QStringLiteral("一度目"));
        QCOMPARE(w->Picture2->picture(), picture);

        fakes.clipboard->hold(QString(), std::nullopt); // an empty text is no item either
        click(w->Command1);
        QCOMPARE(w->Text2->content(), QStringLiteral("一度目"));
        // Nothing was taken, so the empty text is still held and no notice is shown.
        QCOMPARE(fakes.clipboard->heldText, OptText(QString()));
        QVERIFY(fakes.notices->shown.isEmpty());
    }

    // Another program has just copied: the backend saw the change, its
    // reading is not in. The store waits for it, with the window running,
    // and moves the new item, even if the clipboard changes again meanwhile.
    void storeWaitsForThePendingReading()
    {
        fakes.clipboard->hold(QStringLiteral("前の内容"), std::nullopt);
        // pending makes the fake report a change whose reading has not yet arrived. The calls are
        // cleared so that the Clear check below sees only this store's calls.
        fakes.clipboard->pending = true;
        fakes.clipboard->calls.clear();

        click(w->Command1);
        // While the store waits, every transfer button is disabled.
        for (QPushButton *b : w->transferButtons())
            QVERIFY(!b->isEnabled());
        QVERIFY(w->Text2->content().isEmpty());
        QVERIFY(!fakes.clipboard->calls.contains(Op::Clear));
        // It is called directly because its button is disabled. Text4 and Picture4 are still empty
        // after the reading arrives, so this store is dropped, not queued.
        w->Command3_Click(); // a second store meanwhile is not taken
        // The window keeps handling input while it waits: Delete empties Picture5.
        w->Picture5->setPicture(patternImage(4, 4)); // the window goes on
        QTest::keyClick(w->Picture5, Qt::Key_Delete);
        QVERIFY(w->Picture5->picture().isNull());

        Q_EMIT fakes.clipboard->readingArrived(); // a reading, but changed again since
        // The signal alone moves nothing: Text2 stays empty and the store keeps waiting.
        QVERIFY(w->Text2->content().isEmpty());

        const QImage picture = patternImage(64, 36, 7);
        // The picture-only reading is moved into Picture2 while Text2 stays empty; the clipboard's
        // picture is taken and the buttons come back.
        fakes.clipboard->arrive(std::nullopt, picture);
        QCOMPARE(w->Picture2->picture(), picture);
        QVERIFY(w->Text2->content().isEmpty());
        QVERIFY(!fakes.clipboard->heldPicture);
        QVERIFY(w->Text4->content().isEmpty() && w->Picture4->picture().isNull());
        for (QPushButton *b : w->transferButtons())
            QVERIFY(b->isEnabled());
        QVERIFY(fakes.notices->shown.isEmpty());

        fakes.clipboard->arrive(QStringLiteral("後"), std::nullopt); // no store waits any more
        // With no store waiting, a new reading just stays on the clipboard.
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("後")));
    }

    void storeGivesUpWhenNoReadingComes()
    {
        fakes.clipboard->hold(QStringLiteral("前の内容"), std::nullopt);
        fakes.clipboard->pending = true;
        w->Text3->setContent(QStringLiteral("保管済み"));
        QElapsedTimer waited;
        waited.start();
        click(w->Command2);

        // Waits up to the deadline plus 2000 ms for the store to give up and re-enable Command2;
        // the elapsed check, with 100 ms of slack, shows it did not give up early.
        QTRY_VERIFY_WITH_TIMEOUT(w->Command2->isEnabled(), cont::storeReadingDeadlineMs + 2000);
        QVERIFY(waited.elapsed() >= cont::storeReadingDeadlineMs - 100);
        // Giving up shows one notice, keeps Text3's earlier item, clears nothing and leaves the
        // old text on the clipboard.
        QCOMPARE(fakes.notices->shown.size(), 1);
        QCOMPARE(w->Text3->content(), QStringLiteral("保管済み"));
        QVERIFY(!fakes.clipboard->calls.contains(Op::Clear));
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("前の内容")));

        fakes.clipboard->arrive(QStringLiteral("遅い"), std::nullopt); // too late: stays
        QCOMPARE(w->Text3->content(), QStringLiteral("保管済み"));
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("遅い")));
    }

    void restorePutsTextAndPictureAsOneItem()
    {
        const QImage picture = patternImage(12, 7);
        w->Text4->setContent(QStringLiteral("説明"));
        w->Picture4->setPicture(picture);
        fakes.clipboard->hold(QStringLiteral("前の内容"), std::nullopt);
        fakes.clipboard->calls.clear();

        click(w->Command6);

        // Only Put and Clear count as writes, so reading the old content is ignored; a single Put
        // and no Clear means the text and the picture go in as one item.
        QList<Op> writes = fakes.clipboard->calls; // reading what it held is no change
        writes.removeIf([](Op op) { return op != Op::Put && op != Op::Clear; });
        QCOMPARE(writes, QList<Op>{Op::Put});
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("説明")));
        QCOMPARE(fakes.clipboard->heldPicture, OptPicture(picture));
        QCOMPARE(w->Text1->content(), QStringLiteral("説明"));
        QCOMPARE(w->Picture1->picture().constBits(), picture.constBits()); // shared
        // The slot it came from, Text4 and Picture4, is left empty.
        QVERIFY(w->Text4->content().isEmpty());
        QVERIFY(w->Picture4->picture().isNull());
    }

    void restoreOfATextAlone()
    {
        w->Text2->setContent(QStringLiteral("だけ"));
        fakes.clipboard->hold(std::nullopt, patternImage(3, 3));
        click(w->Command4);
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("だけ")));
        // Put replaces the whole item, so the picture held before is gone, and Picture1 follows
        // with no picture.
        QVERIFY(!fakes.clipboard->heldPicture);
        QCOMPARE(w->Text1->content(), QStringLiteral("だけ"));
        QVERIFY(w->Picture1->picture().isNull());
    }

    void restoringAnEmptySlotKeepsTheClipboard()
    {
        fakes.clipboard->hold(QStringLiteral("守る"), patternImage(3, 3));
        w->Text1->setContent(QStringLiteral("守る"));
        // Command9 restores from Text5, which is empty, so no Put is made and both the clipboard
        // and Text1 keep their item.
        click(w->Command9);
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("守る")));
        QVERIFY(fakes.clipboard->heldPicture);
        QCOMPARE(w->Text1->content(), QStringLiteral("守る"));
        QVERIFY(!fakes.clipboard->calls.contains(Op::Put));
    }

    void storeThenRestoreRoundTrips()
    {
        const QImage picture = patternImage(30, 20);
        fakes.clipboard->hold(QStringLiteral("往復"), picture);
        QTest::mouseClick(w->Check1, Qt::LeftButton); // monitor on
        // After each direct Timer1_Timer call, Text1 and Picture1 show what the clipboard then
        // holds: the item, then nothing after the store, then the item again after the restore.
        w->Timer1_Timer();
        click(w->Command3);
        w->Timer1_Timer();
        QVERIFY(w->Text1->content().isEmpty());
        click(w->Command6);
        w->Timer1_Timer();
        QCOMPARE(w->Text1->content(), QStringLiteral("往復"));
        QCOMPARE(w->Picture1->picture(), picture);
        QCOMPARE(fakes.clipboard->heldPicture, OptPicture(picture));
    }

    // A clipboard that another program holds stops a transfer at that step.
    void failedTransfersStopAndTell()
    {
        const QImage picture = patternImage(6, 6);
        fakes.clipboard->hold(QStringLiteral("新"), picture);
        w->Text2->setContent(QStringLiteral("旧"));
        // Clear fails, but the item has already reached Text2; it also stays on the clipboard,
        // Text1 still shows it, and one notice is shown.
        fakes.clipboard->failing = {Op::Clear};
        click(w->Command1);
        QCOMPARE(w->Text2->content(), QStringLiteral("新")); // done before the failure
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("新")));
        QCOMPARE(w->Text1->content(), QStringLiteral("新"));
        QCOMPARE(fakes.notices->shown.size(), 1);

        // Put fails, so the restore leaves Text2's item in place and shows a second notice.
        fakes.clipboard->failing = {Op::Put};
        click(w->Command4);
        QCOMPARE(w->Text2->content(), QStringLiteral("新"));
        QCOMPARE(fakes.notices->shown.size(), 2);

        // A picture that cannot be read is not moved, and not thrown away.
        fakes.clipboard->failing.clear();
        // An engaged but null QImage is a picture that cannot be read: even the text is not moved,
        // both stay held, and a third notice follows.
        fakes.clipboard->hold(QStringLiteral("文"), QImage());
        click(w->Command2);
        QVERIFY(w->Text3->content().isEmpty());
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("文")));
        QVERIFY(fakes.clipboard->heldPicture);
        QCOMPARE(fakes.notices->shown.size(), 3);
    }

    void keysEmptyTheirHalf_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("partner");
        QTest::addColumn<bool>("emptiesClipboard");
        // For n from 1 to 5 there is one row per box, with the other box of the same pair as its
        // partner; only pair 1, Picture1 and Text1, empties the clipboard too.
        for (int n = 1; n <= 5; ++n) {
            const QString picture = QStringLiteral("Picture%1").arg(n);
            const QString text = QStringLiteral("Text%1").arg(n);
            QTest::newRow(qPrintable(picture)) << picture << text << (n == 1);
            QTest::newRow(qPrintable(text)) << text << picture << (n == 1);
        }
    }

    void keysEmptyTheirHalf()
    {
        QFETCH(QString, control);
        QFETCH(QString, partner);
        QFETCH(bool, emptiesClipboard);
        // Every box is filled first, so any box that a key empties shows it.
        for (auto *t : w->findChildren<controls::TextBox *>())
            t->setContent(QStringLiteral("長い文章です"));
        for (auto *p : w->findChildren<controls::PictureBox *>())
            p->setPicture(patternImage(5, 5));
        fakes.clipboard->hold(QStringLiteral("元"), patternImage(5, 5));

        auto *target = w->findChild<QWidget *>(control);
        target->setFocus();
        // On a text box the content ends as "z": the long text is gone and only the typed key
        // remains. A picture box ends with no picture.
        QTest::keyClick(target, Qt::Key_Z);

        if (auto *text = qobject_cast<controls::TextBox *>(target))
            QCOMPARE(text->content(), QStringLiteral("z")); // the key's own effect follows
        else
            QVERIFY(qobject_cast<controls::PictureBox *>(target)->picture().isNull());
        auto *other = w->findChild<QWidget *>(partner);
        if (auto *text = qobject_cast<controls::TextBox *>(other))
            QCOMPARE(text->content(), QStringLiteral("長い文章です"));
        else
            QVERIFY(!qobject_cast<controls::PictureBox *>(other)->picture().isNull());
        // heldText is disengaged only in the pair-1 rows.
        QCOMPARE(!fakes.clipboard->heldText, emptiesClipboard);
    }

    void rightPressOnTheSurfaceOpensTheMenu()
    {
        bool opened = false;
        // The menu that opens must be menu1, and this is checked while it is open.
        whilePopupOpens([&](QMenu *menu) { opened = menu == w->menu1; });
        QTest::mousePress(w, Qt::RightButton, {}, surface);
        QVERIFY(opened);

        // Left and middle presses at the same point open no pop-up.
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
            QTest::mousePress(w, button, {}, surface);
            QVERIFY(!QApplication::activePopupWidget());
        }
    }

    void rightPressOnAControlOpensNothing()
    {
        for (QWidget *control : QList<QWidget *>{w->Picture2, w->Label1, w->Text1, w->Command1}) {
            bool opened = false;
            // Polls every 10 ms, records whether menu1 opened, and closes any pop-up so that a
            // control's own menu cannot block the test.
            QTimer probe;
            connect(&probe, &QTimer::timeout, this, [&] {
                if (auto *popup = QApplication::activePopupWidget()) {
                    opened = popup == w->menu1;
                    popup->close();
                }
            });
            probe.start(10);
            QTest::mousePress(control, Qt::RightButton, {}, QPoint(3, 3));
            QTest::mouseRelease(control, Qt::RightButton, {}, QPoint(3, 3));
            // Gives the probe several ticks after the release.
            QTest::qWait(60);
            QVERIFY2(!opened, qPrintable(control->objectName()));
        }
    }

    void thumbnailsAreASnapshotTakenOnLoad()
    {
        const QImage first = patternImage(40, 30, 1);
        w->Picture2->setPicture(first);
        // The first click loads the thumbnail window, and Image1 holds Picture2's own data.
        w->samuneiru_Click();
        QVERIFY(app::thumbnailsLoaded());
        sdorp &thumbnails = app::thumbnails();
        QVERIFY(thumbnails.isVisible());
        QCOMPARE(thumbnails.Image1->picture().constBits(), first.constBits());

        w->Picture2->setPicture(patternImage(40, 30, 2));
        // A second click while the window is loaded reuses the same window and does not retake the
        // picture, so Image1 still holds the first one.
        w->samuneiru_Click();
        QCOMPARE(&app::thumbnails(), &thumbnails);
        QCOMPARE(thumbnails.Image1->picture().constBits(), first.constBits());

        // Closing unloads it, so the next click builds a new window from the current picture.
        thumbnails.close();
        QVERIFY(!app::thumbnailsLoaded());
        w->samuneiru_Click();
        QCOMPARE(app::thumbnails().Image1->picture(), w->Picture2->picture());
    }

    void thumbnailWindowAsDesigned()
    {
        w->Text3->setContent(QStringLiteral("文だけ"));
        w->Picture4->setPicture(patternImage(82, 300));
        w->Picture5->setPicture(patternImage(83, 10));
        w->samuneiru_Click();
        sdorp &t = app::thumbnails();
        QCOMPARE(t.windowTitle(), QStringLiteral("サムネイル"));
        QCOMPARE(t.font().families(), w->font().families());
        // The window is 602x162. The images start at y = 32, each 145x129 and 152 px apart, so
        // Image4 starts at 3 x 152 = 456.
        QCOMPARE(t.size(), QSize(602, 162));
        QVERIFY(t.Combo1->isEditable());
        QCOMPARE(t.Combo1->currentText(), QStringLiteral("\u3000100%"));
        QStringList entries;
        for (int i = 0; i < t.Combo1->count(); ++i)
            entries << t.Combo1->itemText(i);
        QCOMPARE(entries, (QStringList{QStringLiteral("\u3000100%"), QStringLiteral("\u3000200%"),
                                       QStringLiteral("\u3000300%"), QStringLiteral("全画面")}));
        QCOMPARE(t.focusWidget(), t.Combo1);
        QCOMPARE(t.Label1->text(), QStringLiteral("サイズの変更"));
        QCOMPARE(t.Label4->text(), QStringLiteral("data3"));
        QCOMPARE(t.Image1->geometry(), QRect(0, 32, 145, 129));
        QCOMPARE(t.Image4->geometry(), QRect(456, 32, 145, 129));

        // Image n shows Picture n+1; Picture2 and Picture3 are empty, so Image1 and Image2 show
        // nothing.
        QCOMPARE(t.Image1->shownSize(), QSize()); // empty slot
        QCOMPARE(t.Image2->shownSize(), QSize()); // a text alone shows nothing here
        // The 82x300 picture is scaled to fit 129 px high: 82 x 129 / 300 = 35.3 gives 35x129. The
        // 83x10 picture already fits and keeps its size.
        QCOMPARE(t.Image3->shownSize(), QSize(35, 129));
        QCOMPARE(t.Image4->shownSize(), QSize(83, 10));
        const QImage shown = t.Image4->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // (82, 9) is the bottom-right pixel of the 83x10 picture and matches the source, so the
        // picture is drawn unscaled from the top-left corner.
        QCOMPARE(shown.pixel(82, 9), w->Picture5->picture().pixel(82, 9)); // at its own size
    }

    void sizeSelectorScalesTheThumbnails()
    {
        const QImage picture = patternImage(300, 200);
        w->Picture2->setPicture(picture);
        w->samuneiru_Click();
        sdorp &t = app::thumbnails();
        // At 100% the 300x200 picture fits 145x129 by its width: 200 x 145 / 300 = 96.7 gives 97.
        QCOMPARE(t.Image1->shownSize(), QSize(145, 97));
        auto choose = [&](int entry) {
            t.Combo1->setCurrentIndex(entry);
            // setCurrentIndex does not emit activated, the signal of a user's choice, so it is
            // emitted by hand.
            Q_EMIT t.Combo1->activated(entry);
        };
        choose(1); // 200%
        // At 200% the width doubles from 602 to 1204 and the images double from 145x129 to
        // 290x258. The 32 px top stays unchanged, so the height is 291. The picture then fits at
        // 290 x 200 / 300 = 193.3, giving 193.
        QCOMPARE(t.size(), QSize(1204, 291));
        QCOMPARE(t.Image2->geometry(), QRect(304, 32, 290, 258));
        QCOMPARE(t.Image1->shownSize(), QSize(290, 193));
        choose(2); // 300%, shrunk to the screen: the picture fits, at its own size
        QVERIFY(t.screen()->availableGeometry().contains(t.frameGeometry()));
        // The picture fits inside the 300% box, so it is shown at its own 300x200, not enlarged.
        // Label5 keeps its 8 px offset from Image4, and the stored picture is still the same data.
        QCOMPARE(t.Image1->shownSize(), QSize(300, 200));
        QCOMPARE(t.Label5->x(), t.Image4->x() + 8);
        QCOMPARE(t.Image1->picture().constBits(), picture.constBits());

        choose(3); // 全画面
        const QSize screen = t.screen()->availableGeometry().size();
        // Full screen fills the available area to within 10 px in at least one direction, without
        // going past it.
        QVERIFY(t.width() <= screen.width() && t.height() <= screen.height());
        QVERIFY(t.width() > screen.width() - 10 || t.height() > screen.height() - 10);

        choose(0);
        // Back at 100%, the designed size and the 145x97 thumbnail return.
        QCOMPARE(t.size(), QSize(602, 162));
        QCOMPARE(t.Image1->shownSize(), QSize(145, 97));

        // Typed text is no entry: nothing changes.
        t.Combo1->setEditText(QStringLiteral("500%"));
        QTest::keyClick(t.Combo1, Qt::Key_Return);
        QCOMPARE(t.size(), QSize(602, 162));
        // The count stays at 4, so the typed text is not added as an entry either.
        QCOMPARE(t.Combo1->count(), 4);
    }

    void menuItemsRunTheirHandlers()
    {
        // Only this program is reported as installed, so outside Windows it is the one that
        // starts.
        fakes.launcher->installed = {QStringLiteral("xfce4-mouse-settings")};
        whilePopupOpens([&](QMenu *menu) {
            QVERIFY(menu);
            // Makes mus the active item and presses Return, choosing it through the menu itself.
            menu->setActiveAction(w->mus);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mousePress(w, Qt::RightButton, {}, surface);
        QCOMPARE(fakes.launcher->started.size(), 1);
#ifdef Q_OS_WIN
        // The control panel, which every Windows has.
        QCOMPARE(fakes.launcher->started[0].program, QStringLiteral("rundll32.exe"));
#else
        QCOMPARE(fakes.launcher->started[0].program, QStringLiteral("xfce4-mouse-settings"));
#endif

        w->mus->trigger(); // a second choice starts a second process
        QCOMPARE(fakes.launcher->started.size(), 2);

#ifndef Q_OS_WIN
        // With nothing installed, no process starts and a notice is shown instead.
        fakes.launcher->installed.clear();
        w->mus->trigger();
        QCOMPARE(fakes.launcher->started.size(), 2);
        QCOMPARE(fakes.notices->shown.size(), 1);
#endif

        // The samuneiru action loads the thumbnail window and shows it.
        w->samuneiru->trigger();
        QVERIFY(app::thumbnailsLoaded() && app::thumbnails().isVisible());
    }
};

QTEST_MAIN(SlotsTest)
#include "test_slots.moc"
