// The main window: its design, start and close, and the clipboard monitor.
#include "app/forms.h"
#include "controls/picture_box.h"
#include "controls/text_box.h"
#include "main_window/cont.h"
#include "platform/services.h"
#include "tests/support/fake_services.h"
#include "tests/support/main_window_fixture.h"
#include "thumbnails/sdorp.h"
#include "viewer/dorp.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace korvane;
using testing::FakeClipboard;
using testing::OptPicture;
using testing::OptText;
using Op = FakeClipboard::Op;


// Checks the main window's design, its clipboard monitor, its failure handling and its shutdown,
// using the fixture's fake clipboard and notices.
class MainWindowTest : public QObject {
    Q_OBJECT

    testing::MainWindowFixture fixture;
    testing::FakeServices &fakes = fixture.fakes;
    cont *&w = fixture.w;

    // Calls the timer handler directly, so a test can run a tick at once instead of waiting for
    // the 500 ms interval.
    void tick() { w->Timer1_Timer(); }

private Q_SLOTS:
    void init() { fixture.start(); }

    void cleanup()
    {
        fixture.stop();
        // After stop, neither the viewer nor the thumbnail window may still be loaded.
        QVERIFY(!app::viewerLoaded());
        QVERIFY(!app::thumbnailsLoaded());
    }

    void designedWindow()
    {
        QCOMPARE(w->windowTitle(), QStringLiteral("コルバーンメタル改"));
        QCOMPARE(w->size(), QSize(223, 120));
        // Equal minimum and maximum sizes make the window fixed at 223 by 120.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
        QVERIFY(w->menu1->isHidden());
        QStringList items; // as the right button shows it
        // Hidden actions are left out, so the open item, which shows only on cells, is not part of
        // this list.
        for (QAction *a : w->menu1->actions())
            if (a->isVisible())
                items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items, (QStringList{QStringLiteral("サムネイル"), QStringLiteral("-"),
                                     QStringLiteral("マウスの設定"), QStringLiteral("-"),
                                     QStringLiteral("終了後もデータを保持"),
                                     QStringLiteral("ログイン時に起動"), QStringLiteral("-"),
                                     QStringLiteral("元に戻す"), QStringLiteral("やり直し")}));
        QVERIFY(w->keepCellsItem->isCheckable() && w->keepCellsItem->isChecked());
        QVERIFY(w->autostartItem->isCheckable() && !w->autostartItem->isChecked());
        for (QPushButton *b : {w->Command1, w->Command2, w->Command3, w->Command4, w->Command5,
                               w->Command6, w->Command9, w->Command10}) {
            QCOMPARE(b->font().families().value(0), QStringLiteral("MS UI Gothic"));
            QCOMPARE(b->font().pointSizeF(), 8.25);
        }
    }

    void controls_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QRect>("pixels");
        // The row name is the control's object name; controls() looks the widget up by the current
        // data tag.
        auto row = [](const char *name, const char *caption, const char *tip, QRect px) {
            QTest::newRow(name) << QString::fromUtf8(caption) << QString::fromUtf8(tip) << px;
        };
        // Twips divided by 15, to the nearest pixel.
        row("Label1", "clipboard", "", QRect(4, 0, 49, 17));
        row("Command7", "更新", "手動更新", QRect(89, 2, 40, 17));
        row("Command8", "clear", "クリップボードクリア", QRect(128, 2, 40, 17));
        row("Check1", "監視", "監視の有無", QRect(176, 6, 49, 12));
        row("Text1", "", "", QRect(0, 13, 85, 18));
        row("Picture1", "", "", QRect(0, 31, 85, 74));
        row("Label2", "Data1", "", QRect(90, 22, 33, 17));
        row("Label5", "Data4", "", QRect(192, 22, 33, 17));
        row("Text2", "", "", QRect(89, 34, 33, 18));
        row("Text5", "", "", QRect(190, 34, 33, 18));
        row("Picture2", "", "", QRect(89, 52, 33, 53));
        row("Picture5", "", "", QRect(190, 52, 33, 53));
        row("Command1", "1>", "data1へ転送", QRect(0, 106, 22, 14));
        row("Command10", "4>", "data4へ転送", QRect(63, 106, 22, 14));
        row("Command4", "<", "clipboardへ", QRect(94, 106, 25, 11));
        row("Command9", "<", "clipboardへ", QRect(194, 106, 25, 11));
    }

    void controls()
    {
        QFETCH(QString, caption);
        QFETCH(QString, tip);
        QFETCH(QRect, pixels);
        auto *control = w->findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(control);
        QCOMPARE(control->geometry(), pixels);
        QCOMPARE(control->toolTip(), tip);
        // The caption is checked only for buttons and labels; the text and picture rows have empty
        // captions.
        if (auto *b = qobject_cast<QAbstractButton *>(control))
            QCOMPARE(b->text(), caption);
        if (auto *l = qobject_cast<QLabel *>(control))
            QCOMPARE(l->text(), caption);
    }

    void tabOrder()
    {
        QStringList order;
        QWidget *c = w->Picture1;
        do {
            // Counts only widgets that take Tab focus and belong to this window, going round the
            // focus chain from Picture1 until it comes back.
            if (c->focusPolicy() & Qt::TabFocus && c->window() == w)
                order << c->objectName();
            c = c->nextInFocusChain();
        } while (c != w->Picture1);
        QCOMPARE(order.join(QLatin1Char(' ')),
                 QStringLiteral("Picture1 Picture2 Picture3 Command1 Command2 Command4 Command5 "
                                "Text1 Text2 Text3 Command7 Command8 Check1 Text4 Picture4 "
                                "Command6 Command3 Command9 Picture5 Text5 Command10"));
    }

    void startsMonitoringWithEmptySlotsAndTheViewerHidden()
    {
        QVERIFY(w->Check1->isChecked());
        QVERIFY(w->Timer1->isActive());
        QCOMPARE(w->Timer1->interval(), 500);
        for (auto *t : {w->Text1, w->Text2, w->Text3, w->Text4, w->Text5})
            QVERIFY(t->content().isEmpty());
        for (auto *p : {w->Picture1, w->Picture2, w->Picture3, w->Picture4, w->Picture5})
            QVERIFY(p->picture().isNull());
        // The viewer is loaded at start but stays hidden; the thumbnail window is not loaded at
        // all.
        QVERIFY(app::viewerLoaded());
        QVERIFY(!app::viewer().isVisible());
        QVERIFY(!app::thumbnailsLoaded());
        QCOMPARE(w->focusWidget(), w->Picture1);
    }

    void firstTickComesAfterOneInterval()
    {
        fakes.clipboard->hold(QStringLiteral("早い"), std::nullopt);
        // Nothing may show before the first tick, even though the clipboard already holds text.
        QVERIFY(w->Text1->content().isEmpty());
        // Polls for up to 1500 ms, enough for one 500 ms interval to pass and the tick to run.
        QTRY_COMPARE_WITH_TIMEOUT(w->Text1->content(), QStringLiteral("早い"), 1500);
    }

    void tickMirrorsTheClipboard_data()
    {
        QTest::addColumn<OptText>("text");
        QTest::addColumn<OptPicture>("picture");
        const QImage picture = testing::patternImage(40, 30);
        QTest::newRow("text only") << OptText(QStringLiteral("テキスト\r\n2行目")) << OptPicture();
        QTest::newRow("picture only") << OptText() << OptPicture(picture);
        QTest::newRow("both") << OptText(QStringLiteral("説明")) << OptPicture(picture);
        QTest::newRow("neither") << OptText() << OptPicture();
        QTest::newRow("empty text") << OptText(QString()) << OptPicture();
        // An empty QImage is a picture that is present but cannot be decoded.
        QTest::newRow("undecodable picture") << OptText(QStringLiteral("x")) << OptPicture(QImage());
    }

    void tickMirrorsTheClipboard()
    {
        QFETCH(OptText, text);
        QFETCH(OptPicture, picture);
        // Something else is showing, so that every half has to change.
        w->Text1->setContent(QStringLiteral("前の内容"));
        w->Picture1->setPicture(testing::patternImage(5, 5, 9));

        fakes.clipboard->hold(text, picture);
        tick();

        // An absent text shows as an empty string and an absent picture as a null image.
        QCOMPARE(w->Text1->content(), text.value_or(QString()));
        QCOMPARE(w->Picture1->picture(), picture.value_or(QImage()));
        QCOMPARE(fakes.clipboard->calls.first(), Op::HasText); // the text step first
        // A tick never shows a notice, even for the undecodable picture.
        QVERIFY(fakes.notices->shown.isEmpty());
    }

    void tickReplacesTypedTextButSkipsUnchangedValues()
    {
        const QImage picture = testing::patternImage(30, 20);
        fakes.clipboard->hold(QStringLiteral("同じ"), picture);
        tick();
        // The spies are attached after the first tick, so only the two later ticks are counted;
        // unchanged clipboard values must cause no writes.
        QSignalSpy pictureWrites(w->Picture1, &controls::PictureBox::pictureChanged);
        QSignalSpy textWrites(w->Text1, &controls::TextBox::contentChanged);
        tick();
        tick();
        QCOMPARE(pictureWrites.size(), 0);
        QCOMPARE(textWrites.size(), 0);

        // Typing empties the clipboard and leaves the last character; the
        // next tick shows what the clipboard holds by then.
        w->Text1->setFocus();
        QTest::keyClicks(w->Text1, QStringLiteral("abc"));
        QCOMPARE(w->Text1->content(), QStringLiteral("c"));
        fakes.clipboard->hold(QStringLiteral("別の"), std::nullopt);
        tick();
        QCOMPARE(w->Text1->content(), QStringLiteral("別の"));
    }

    void monitorOffLeavesTheSlotUntilRefreshed()
    {
        // Unchecking the monitor also stops the timer.
        QTest::mouseClick(w->Check1, Qt::LeftButton);
        QVERIFY(!w->Check1->isChecked());
        QVERIFY(!w->Timer1->isActive());

        fakes.clipboard->hold(QStringLiteral("新しい"), testing::patternImage(8, 8));
        // A direct tick while the monitor is off must change nothing.
        tick();
        QVERIFY(w->Text1->content().isEmpty());
        QVERIFY(w->Picture1->picture().isNull());

        QTest::mouseClick(w->Command7, Qt::LeftButton); // 更新
        QCOMPARE(w->Text1->content(), QStringLiteral("新しい"));
        QCOMPARE(w->Picture1->picture(), testing::patternImage(8, 8));
        // A manual refresh does not switch the monitor back on.
        QVERIFY(!w->Check1->isChecked());

        QTest::mouseClick(w->Check1, Qt::LeftButton);
        QVERIFY(w->Timer1->isActive());
    }

    void refreshOfNothingEmptiesTheSlot()
    {
        // The fake clipboard holds nothing here, so a refresh empties both halves of the slot.
        w->Text1->setContent(QStringLiteral("古い"));
        w->Picture1->setPicture(testing::patternImage(4, 4));
        QTest::mouseClick(w->Command7, Qt::LeftButton);
        QVERIFY(w->Text1->content().isEmpty());
        QVERIFY(w->Picture1->picture().isNull());
        QVERIFY(fakes.notices->shown.isEmpty());
    }

    void clearEmptiesClipboardAndSlot()
    {
        QTest::mouseClick(w->Check1, Qt::LeftButton); // off: "clear" works alone
        fakes.clipboard->hold(QStringLiteral("消す"), testing::patternImage(6, 6));
        // A refresh first, so the slot shows the content that clear then has to remove.
        QTest::mouseClick(w->Command7, Qt::LeftButton);
        QTest::mouseClick(w->Command8, Qt::LeftButton);
        // Both the text and the picture must be gone from the fake clipboard.
        QVERIFY(!fakes.clipboard->heldText && !fakes.clipboard->heldPicture);
        QVERIFY(w->Text1->content().isEmpty());
        QVERIFY(w->Picture1->picture().isNull());
        QVERIFY(!w->Check1->isChecked());
    }

    // A clipboard held by another program: a tick keeps what the steps before
    // the failure wrote and says nothing; the buttons stop at the failing step
    // and tell the user.
    void failuresStopAtTheFailingStep()
    {
        const QImage old = testing::patternImage(5, 5, 1);
        w->Picture1->setPicture(old);
        fakes.clipboard->hold(QStringLiteral("新"), testing::patternImage(7, 7));
        // Only the picture calls fail; the text step before them succeeds.
        fakes.clipboard->failing = {Op::HasPicture, Op::Picture};

        tick();
        QCOMPARE(w->Text1->content(), QStringLiteral("新"));
        // The picture step failed, so the old picture stays.
        QCOMPARE(w->Picture1->picture(), old);
        QVERIFY(fakes.notices->shown.isEmpty());

        // Typed text in the slot is replaced by the refresh, which stops at the picture step and
        // shows one notice.
        w->Text1->setContent(QStringLiteral("手入力"));
        QTest::mouseClick(w->Command7, Qt::LeftButton);
        QCOMPARE(w->Text1->content(), QStringLiteral("新"));
        QCOMPARE(w->Picture1->picture(), old);
        QCOMPARE(fakes.notices->shown.size(), 1);

        // With Clear failing, clear leaves the slot as it was and shows a second notice.
        fakes.clipboard->failing = {Op::Clear};
        QTest::mouseClick(w->Command8, Qt::LeftButton);
        QCOMPARE(w->Text1->content(), QStringLiteral("新"));
        QCOMPARE(w->Picture1->picture(), old);
        QCOMPARE(fakes.notices->shown.size(), 2);

        fakes.clipboard->failing.clear();
        tick(); // the first tick after the clipboard is free catches up
        QCOMPARE(w->Picture1->picture(), testing::patternImage(7, 7));
    }

    void refreshTellsWhenThePictureCannotBeRead()
    {
        fakes.clipboard->hold(QStringLiteral("文"), QImage()); // present but undecodable
        QTest::mouseClick(w->Command7, Qt::LeftButton);
        QCOMPARE(w->Text1->content(), QStringLiteral("文"));
        QVERIFY(w->Picture1->picture().isNull());
        QCOMPARE(fakes.notices->shown.size(), 1);
        tick();
        QCOMPARE(fakes.notices->shown.size(), 1); // the monitor stays silent
    }

    void unloadEmptiesEverythingInOrder()
    {
        for (auto *p : {w->Picture1, w->Picture2, w->Picture3, w->Picture4, w->Picture5})
            p->setPicture(testing::patternImage(3, 3));
        for (auto *t : {w->Text1, w->Text2, w->Text3, w->Text4, w->Text5})
            t->setContent(QStringLiteral("x"));
        dorp &viewer = app::viewer();
        viewer.Picture1->setPicture(testing::patternImage(3, 3));
        viewer.Text1->setPlainText(QStringLiteral("y"));
        sdorp &thumbnails = app::thumbnails();
        fakes.clipboard->hold(QStringLiteral("残る"), std::nullopt);

        QStringList steps;
        // Returns a slot that appends the given name; steps is captured by reference, and the name
        // by value because it outlives this call.
        auto record = [&steps](const QString &step) {
            return [&steps, step] { steps << step; };
        };
        for (auto *p : {w->Picture1, w->Picture2, w->Picture3, w->Picture4, w->Picture5})
            connect(p, &controls::PictureBox::pictureChanged, this, record(p->objectName()));
        for (auto *t : {w->Text1, w->Text2, w->Text3, w->Text4, w->Text5})
            connect(t, &controls::TextBox::contentChanged, this, record(t->objectName()));
        connect(viewer.Picture1, &controls::PictureBox::pictureChanged, this,
                record(QStringLiteral("dorp.Picture1")));
        connect(viewer.Text1, &controls::TextEditor::textChanged, this,
                record(QStringLiteral("dorp.Text1")));
        // The destroyed signals record when each window is deleted, relative to the cells being
        // emptied.
        connect(&thumbnails, &QObject::destroyed, this, record(QStringLiteral("sdorp")));
        connect(&viewer, &QObject::destroyed, this, record(QStringLiteral("dorp")));

        // Closing the main window runs the whole unload sequence.
        w->close();

        // The main window's pictures empty before its texts, the viewer's cells after them, and
        // the thumbnail window is destroyed before the viewer.
        QCOMPARE(steps.join(QLatin1Char(' ')),
                 QStringLiteral("Picture1 Picture2 Picture3 Picture4 Picture5 "
                                "Text1 Text2 Text3 Text4 Text5 dorp.Picture1 dorp.Text1 sdorp dorp"));
        QVERIFY(!app::viewerLoaded());
        QVERIFY(!app::thumbnailsLoaded());
        // Unloading leaves the system clipboard as it was.
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("残る")));
    }

    void closedViewerComesBackInItsDesignedState()
    {
        app::viewer().Text1->setPlainText(QStringLiteral("編集中"));
        // Closing the viewer unloads it.
        app::viewer().close();
        QVERIFY(!app::viewerLoaded());
        // app::viewer() loads the viewer again, and the new one starts with an empty text.
        QVERIFY(app::viewer().Text1->toPlainText().isEmpty());
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
