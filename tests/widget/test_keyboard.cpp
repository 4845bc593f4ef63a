// Everything from the keyboard: the keys on the main window's cells that
// move the focus, open the menu or do nothing, the menu at the focused
// control, Enter on buttons, and the way out of the viewer's text.
#include "app/forms.h"
#include "controls/picture_box.h"
#include "controls/text_box.h"
#include "controls/text_editor.h"
#include "main_window/cont.h"
#include "tests/support/main_window_fixture.h"
#include "viewer/dorp.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

using namespace korvane;
using testing::OptText;
using testing::patternImage;

// Each test function gets a window from the fixture, because Qt Test calls init before it and
// cleanup after it; the tests drive that window with key events and read focus through
// QApplication::focusWidget.
class KeyboardTest : public QObject {
    Q_OBJECT

    testing::MainWindowFixture fixture;
    testing::FakeServices &fakes = fixture.fakes;
    // A reference to the fixture's pointer rather than a copy of it, so w names the window that
    // fixture.start() creates in init and not whatever the pointer held when the test object was
    // built.
    cont *&w = fixture.w;

    // Runs `inside` with the pop-up menu the next step opens, then closes it;
    // the menu is null when none opened.
    void whilePopupOpens(const std::function<void(QMenu *)> &inside)
    {
        // The timer has to be armed before the step that opens the menu: if that step blocks while
        // the menu runs, the single shot still fires inside it, 50 ms later, while the menu is the
        // active pop-up.
        QTimer::singleShot(50, this, [inside] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            inside(menu);
            // The close is skipped when `inside` already triggered an item, as Return does in
            // openItemOpensTheFocusedCell, since that closes the menu itself.
            if (menu && menu->isVisible())
                menu->close();
        });
    }

    // A key without text, which QTest::keyClick cannot send for every key.
    static void strike(QWidget *target, int key, Qt::KeyboardModifiers modifiers = {})
    {
        // An empty text means no character reaches a text control, so only the key's own handling
        // is tested; press and release are both sent so the target sees one whole stroke.
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key(key), QString(), modifiers);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key(key), QString(), modifiers);
    }

    // Gives data cell n the text 保管n and a 5 by 5 pattern picture built with n, and puts one
    // matching text and picture in the clipboard cell and in the fake clipboard, so that any key
    // which empties something shows up in verifyNothingEmptied.
    void fillEveryCell()
    {
        for (int n = 1; n <= cont::dataSlotCount; ++n)
            w->dataSlot(n).setItem({QStringLiteral("保管%1").arg(n), patternImage(5, 5, n)});
        w->clipboardSlot().setItem({QStringLiteral("元"), patternImage(5, 5)});
        fakes.clipboard->hold(QStringLiteral("元"), patternImage(5, 5));
    }

    // Every cell holds what fillEveryCell() put there, and the clipboard too.
    void verifyNothingEmptied()
    {
        // Each data cell is checked by its own text, so a key that moved one cell's content to
        // another cell fails as well.
        for (int n = 1; n <= cont::dataSlotCount; ++n) {
            QCOMPARE(w->dataSlot(n).item().text, QStringLiteral("保管%1").arg(n));
            QVERIFY(!w->dataSlot(n).item().picture.isNull());
        }
        QCOMPARE(w->Text1->content(), QStringLiteral("元"));
        QVERIFY(!w->Picture1->picture().isNull());
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("元")));
        QVERIFY(fakes.clipboard->heldPicture);
    }

private Q_SLOTS:
    void init()
    {
        fixture.start();
        QTest::mouseClick(w->Check1, Qt::LeftButton); // monitor off: no tick interferes
        // Focus and key handling in these tests depend on the main window being the active one;
        // QApplication::focusWidget is read after each key.
        QApplication::setActiveWindow(w);
    }
    void cleanup() { fixture.stop(); }

    // Each row names the focused control by object name, the key with its modifiers, and the
    // control expected to hold focus afterwards; modifier keys alone leave focus where it was,
    // while Tab rows follow the order in tabWalksTheDesignedOrder, where Command7 comes after
    // Text3 and Picture2 after Picture1.
    void keysThatLeaveTheCellAsItIs_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("focusAfter");
        const Qt::KeyboardModifiers none, shift = Qt::ShiftModifier;
        QTest::newRow("Shift alone on the clipboard's picture, first after start")
            << "Picture1" << int(Qt::Key_Shift) << shift << "Picture1";
        QTest::newRow("Ctrl alone on data2's text")
            << "Text3" << int(Qt::Key_Control) << Qt::KeyboardModifiers(Qt::ControlModifier)
            << "Text3";
        QTest::newRow("AltGr on the clipboard's text") << "Text1" << int(Qt::Key_AltGr) << none
                                                       << "Text1";
        QTest::newRow("Caps Lock on data4's picture")
            << "Picture5" << int(Qt::Key_CapsLock) << none << "Picture5";
        QTest::newRow("Tab on data2's text") << "Text3" << int(Qt::Key_Tab) << none << "Command7";
        // Text2 comes just before Text3 in the tab order, so a backward step lands there.
        QTest::newRow("Shift+Tab on data2's text, as X11 sends it")
            << "Text3" << int(Qt::Key_Backtab) << shift << "Text2";
        QTest::newRow("Tab on the clipboard's picture")
            << "Picture1" << int(Qt::Key_Tab) << none << "Picture2";
        // Key_Tab with Shift must also step backwards: from Picture1, the first control in the
        // order, it wraps to Command10, the last.
        QTest::newRow("Shift+Tab on the first control wraps round")
            << "Picture1" << int(Qt::Key_Tab) << shift << "Command10";
        QTest::newRow("Tab on the clipboard's text") << "Text1" << int(Qt::Key_Tab) << none
                                                     << "Text2";
    }

    void keysThatLeaveTheCellAsItIs()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, focusAfter);
        fillEveryCell();
        // The row's control name has to match an object name, or cell is null.
        auto *cell = w->findChild<QWidget *>(control);
        cell->setFocus();
        strike(cell, key, modifiers);
        verifyNothingEmptied();
        // Beyond the cell contents, the fake clipboard must never have been asked to clear.
        QVERIFY(!fakes.clipboard->calls.contains(testing::FakeClipboard::Op::Clear));
        QCOMPARE(QApplication::focusWidget(), w->findChild<QWidget *>(focusAfter));
    }

    // Walking the whole tab order from the keyboard empties nothing and
    // visits every control the designed order names, once each.
    void tabWalksTheDesignedOrder()
    {
        fillEveryCell();
        const QStringList order =
            QStringLiteral("Picture1 Picture2 Picture3 Command1 Command2 Command4 Command5 Text1 "
                           "Text2 Text3 Command7 Command8 Check1 Text4 Picture4 Command6 "
                           "Command3 Command9 Picture5 Text5 Command10")
                .split(QLatin1Char(' '));
        w->Picture1->setFocus();
        QStringList visited;
        // Runs order.size() + 1 times, so the last Tab is checked to wrap back to Picture1,
        // matching the extra entry on the expected list.
        for (qsizetype i = 0; i <= order.size(); ++i) {
            QWidget *focus = QApplication::focusWidget();
            // With no focused widget an empty name is recorded, so the comparison fails on the
            // list instead of on a null object name.
            visited << (focus ? focus->objectName() : QString());
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(visited, order + QStringList{QStringLiteral("Picture1")});
        verifyNothingEmptied();
    }

    void menuKeysOpenTheMenuAtTheControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // onCell is true only for text and picture cells; there the menu must show the open item,
        // on buttons and the check box it must not.
        QTest::addColumn<bool>("onCell");
        const Qt::KeyboardModifiers none, shift = Qt::ShiftModifier;
        QTest::newRow("Menu on data2's text") << "Text3" << int(Qt::Key_Menu) << none << true;
        QTest::newRow("Shift+F10 on data2's text") << "Text3" << int(Qt::Key_F10) << shift << true;
        QTest::newRow("Menu on the clipboard's picture")
            << "Picture1" << int(Qt::Key_Menu) << none << true;
        QTest::newRow("Shift+F10 on data4's picture")
            << "Picture5" << int(Qt::Key_F10) << shift << true;
        QTest::newRow("Menu on 1>") << "Command1" << int(Qt::Key_Menu) << none << false;
        QTest::newRow("Shift+F10 on the monitor switch")
            << "Check1" << int(Qt::Key_F10) << shift << false;
    }

    void menuKeysOpenTheMenuAtTheControl()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, onCell);
        fillEveryCell();
        auto *target = w->findChild<QWidget *>(control);
        target->setFocus();
        // These are filled in while the menu is up, because the open item is hidden again once it
        // closes.
        QMenu *opened = nullptr;
        QPoint at;
        bool offersOpening = false;
        whilePopupOpens([&](QMenu *menu) {
            opened = menu;
            if (menu)
                at = menu->pos();
            // Read inside the callback: after the menu closes the item is hidden again, as the
            // check on the open item's visibility after the key confirms.
            offersOpening = w->openItem->isVisible();
        });
        strike(target, key, modifiers);
        QCOMPARE(opened, w->menu1); // never the text box's own editing menu
        // The menu opens at the control's centre in screen coordinates, not at the mouse pointer.
        QCOMPARE(at, target->mapToGlobal(target->rect().center()));
        QCOMPARE(offersOpening, onCell);
        QVERIFY(!w->openItem->isVisible()); // hidden again for the right button
        verifyNothingEmptied();
    }

    // X11 also turns the Menu key into a context menu request of its own: the
    // key alone opens the menu, so the request opens nothing more.
    void keyboardContextRequestOnACellOpensNothing()
    {
        fillEveryCell();
        w->Text3->setFocus();
        QWidget *opened = nullptr;
        // Polls every 10 ms and closes any pop-up it finds, so a wrongly opened menu is both
        // recorded and unable to hold up the test.
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                opened = popup;
                popup->close();
            }
        });
        probe.start(10);
        const QPoint at = w->Text3->rect().center();
        // A keyboard-reason request at the cell's centre, which is how the Menu key arrives the
        // second time.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, at, w->Text3->mapToGlobal(at));
        QApplication::sendEvent(w->Text3, &request);
        // 60 ms gives the 10 ms probe several chances to see a pop-up.
        QTest::qWait(60);
        QVERIFY(!opened);
        verifyNothingEmptied();
    }

    // picture says whether the viewer should show the cell's picture or its text.
    void openItemOpensTheFocusedCell_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("picture");
        QTest::newRow("data2's text") << "Text3" << false;
        QTest::newRow("data1's picture") << "Picture2" << true;
    }

    void openItemOpensTheFocusedCell()
    {
        QFETCH(QString, control);
        QFETCH(bool, picture);
        fillEveryCell();
        auto *cell = w->findChild<QWidget *>(control);
        cell->setFocus();
        whilePopupOpens([&](QMenu *menu) {
            QVERIFY(menu);
            // The open item must head the menu, so one Down reaches it.
            QCOMPARE(menu->actions().first(), w->openItem);
            QTest::keyClick(menu, Qt::Key_Down); // nothing is chosen as it opens
            // After one Down from no selection, the active action is the first one, the open item.
            QCOMPARE(menu->activeAction(), w->openItem);
            // Triggering the item closes the menu, so whilePopupOpens finds it hidden and does not
            // close it again.
            QTest::keyClick(menu, Qt::Key_Return);
        });
        strike(cell, Qt::Key_Menu);
        QVERIFY(app::viewerLoaded());
        dorp &viewer = app::viewer();
        QVERIFY(viewer.isVisible());
        // Text3 is data2's text, so the viewer must show 保管2, the text fillEveryCell gave data
        // slot 2.
        if (picture)
            QCOMPARE(viewer.Picture1->picture(), w->Picture2->picture());
        else
            QCOMPARE(viewer.Text1->toPlainText(), QStringLiteral("保管2"));
        verifyNothingEmptied();
    }

    void rightPressOnTheSurfaceHidesTheOpenItem()
    {
        // Starts true so the test also fails when the callback never gets to its assignment, for
        // instance when no menu opened.
        bool offersOpening = true;
        whilePopupOpens([&](QMenu *menu) {
            QCOMPARE(menu, w->menu1);
            offersOpening = w->openItem->isVisible() || w->bar0->isVisible();
        });
        // x 87 lies between the clipboard column, which ends at x 84, and data1's column, which
        // starts at 89, so the press lands on the window surface and not on a cell.
        QTest::mousePress(w, Qt::RightButton, {}, QPoint(87, 60));
        QVERIFY(!offersOpening);
    }

    void enterClicksTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // Both the main Return key and the keypad Enter, which carries the keypad modifier, must
        // click.
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("Enter on the keypad")
            << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
    }

    void enterClicksTheFocusedButton()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        fakes.clipboard->hold(QStringLiteral("一"), std::nullopt);
        w->Command1->setFocus();
        // Command1 (1>) sends the clipboard to data1, whose text is Text2, so Text2 shows 一 after
        // the click.
        QTest::keyClick(w->Command1, Qt::Key(key), modifiers);
        QCOMPARE(w->Text2->content(), QStringLiteral("一"));

        // A held key clicks once: the repeats bring back nothing.
        w->Command4->setFocus();
        // The press alone already clicks Command4, which sends data1's text 一 back to the
        // clipboard.
        QTest::keyPress(w->Command4, Qt::Key(key), modifiers);
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("一")));
        // The clipboard and Text2 are then set to different values, so a second click by the
        // repeat or the release would show: the clipboard would hold 三 instead of 二.
        fakes.clipboard->hold(QStringLiteral("二"), std::nullopt);
        w->Text2->setContent(QStringLiteral("三"));
        QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
        QApplication::sendEvent(w->Command4, &repeat);
        QTest::keyRelease(w->Command4, Qt::Key(key), modifiers);
        QCOMPARE(w->Text2->content(), QStringLiteral("三"));
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("二")));

        // On the check box Enter is no click: Space is.
        w->Check1->setFocus();
        QTest::keyClick(w->Check1, Qt::Key(key), modifiers);
        // The monitor was switched off in init, so Check1 starts unchecked and Enter must leave it
        // that way.
        QVERIFY(!w->Check1->isChecked());
        QTest::keyClick(w->Check1, Qt::Key_Space);
        QVERIFY(w->Check1->isChecked());
    }

    void viewerButtonsAnswerEnter()
    {
        w->Text2->setContent(QStringLiteral("消す"));
        // Double-clicking data1's text opens the viewer with that text.
        w->Text2_DblClick();
        dorp &v = app::viewer();
        // The viewer has to be the active window for its focus and keys to be tested.
        QApplication::setActiveWindow(&v);
        v.Command9->setFocus(); // erase
        QTest::keyClick(v.Command9, Qt::Key_Return);
        QVERIFY(v.Text1->toPlainText().isEmpty());
    }

    // Tab is a character in the viewer's text; Ctrl+Tab and Ctrl+Shift+Tab
    // lead out of it to the buttons, and back.
    void ctrlTabLeadsOutOfTheViewersText()
    {
        w->Text2->setContent(QStringLiteral("本文"));
        w->Text2_DblClick();
        dorp &v = app::viewer();
        QApplication::setActiveWindow(&v);
        v.Text1->setFocus();
        // The caret starts at the beginning, so the tab character lands before 本文.
        QTest::keyClick(v.Text1, Qt::Key_Tab);
        QCOMPARE(v.Text1->toPlainText(), QStringLiteral("\t本文"));
        QCOMPARE(QApplication::focusWidget(), v.Text1);

        // With Ctrl, Tab leaves the text and goes to the viewer's first button.
        QTest::keyClick(v.Text1, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), v.Command1);
        // strike is used because Backtab with Ctrl and Shift has no text that QTest could send.
        strike(v.Command1, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), v.Text1);
        // Ctrl+Shift+Tab from the text steps backwards round the end of the order to the viewer's
        // last button.
        QTest::keyClick(v.Text1, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), v.Command11); // the last button, round the end
        // None of the Ctrl steps may add another tab character.
        QCOMPARE(v.Text1->toPlainText(), QStringLiteral("\t本文"));
    }

    void menuKeysOpenTheEditMenuOfTheViewersText_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << Qt::KeyboardModifiers();
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }

    void menuKeysOpenTheEditMenuOfTheViewersText()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        w->Text2->setContent(QStringLiteral("一行目\n二行目"));
        w->Text2_DblClick();
        dorp &v = app::viewer();
        QApplication::setActiveWindow(&v);
        v.Text1->setFocus();
        // 一行目 takes positions 0 to 2 and the newline is at 3, so positions 4 to 7 cover the second
        // line.
        v.Text1->setSelection(4, 7); // 二行目
        QStringList items;
        QPoint at;
        whilePopupOpens([&](QMenu *menu) {
            QVERIFY(menu);
            at = menu->pos();
            // Separators are skipped; only item texts are collected.
            for (const QAction *action : menu->actions())
                if (!action->isSeparator())
                    items << action->text();
        });
        strike(v.Text1, key, modifiers);
        // コピー marks the editor's own editing menu, not the main window's menu.
        QVERIFY(items.contains(QStringLiteral("コピー")));
        // At the caret, not at the pointer.
        const QRect caret = v.Text1->caretRectangle(v.Text1->caretPosition());
        // The caret rectangle is in viewport coordinates, so it is mapped from the viewport to the
        // screen.
        QCOMPARE(at, v.Text1->viewport()->mapToGlobal(caret.center()));
        // Opening the menu must not change the text or type anything into it.
        QCOMPARE(v.Text1->toPlainText(), QStringLiteral("一行目\n二行目"));
    }
};

// Builds a main function that runs every private slot of KeyboardTest in order.
QTEST_MAIN(KeyboardTest)
#include "test_keyboard.moc"
