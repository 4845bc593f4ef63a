// korvane's own controls: twips, the picture box and the text boxes.
#include "controls/picture_box.h"
#include "controls/text_box.h"
#include "controls/text_editor.h"
#include "controls/twips.h"
#include "platform/services.h"
#include "tests/support/fake_services.h"
#include "tests/support/main_window_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <new>

using namespace korvane;
using controls::PictureBox;
using controls::TextBox;

namespace {

// Chooses `label` in the box's edit menu, as a right click and a click on
// the item do; false when the item is missing or disabled.
bool chooseFromEditMenu(TextBox &box, const QString &label)
{
    // The lambda is queued with zero delay, so it runs on the next pass of an event loop. If the
    // right click opens a menu that runs its own loop, the lambda finds that menu as the active
    // popup while it is still open.
    bool chosen = false;
    QTimer::singleShot(0, &box, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // The menu is closed before trigger() so the action runs with no popup open. Closing it
        // again after the loop also covers the case where no label matched.
        for (QAction *action : menu->actions()) {
            if (action->text() == label && action->isEnabled()) {
                chosen = true;
                menu->close();
                action->trigger();
            }
        }
        menu->close();
    });
    // The right click lands at local point (4, 4), and the same point is mapped to screen
    // coordinates for the event's global position.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), box.mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(&box, &event);
    // `chosen` is true only if the lambda ran before sendEvent returned, that is, inside the
    // menu's own loop.
    return chosen;
}

// "0123456789" over and over: a misplaced or lost piece shows.
QString digits(qsizetype length)
{
    QString text;
    // Each position i holds digit i % 10, so position 13 holds '3'. A piece shifted by one place
    // or dropped changes the string that is compared.
    for (qsizetype i = 0; i < length; ++i)
        text += QChar(char16_t(u'0' + i % 10));
    return text;
}

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twipsBecomeNearestPixels_data()
    {
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("pixels");
        // The rows fit 15 twips a pixel. 1275 / 15 = 85 exactly; 1597 / 15 ≈ 106.47 gives 106;
        // 1598 / 15 ≈ 106.53 gives 107; -20 / 15 ≈ -1.33 gives -1.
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
        // One picture is larger than the 40 × 30 box in both directions and one is smaller, so the
        // clipped case and the background case are both checked.
        for (const QSize size : {QSize(200, 150), QSize(10, 6)}) {
            PictureBox box;
            // With no frame, the inside of the box is the whole widget, so grabbed pixel (x, y)
            // lines up with picture pixel (x, y).
            box.setFrameStyle(QFrame::NoFrame);
            box.resize(40, 30);
            const QImage picture = testing::patternImage(size.width(), size.height());
            box.setPicture(picture);
            // Converting to RGB32 makes both sides compare as opaque 0xffRRGGBB values, whatever
            // format the grab or the pattern uses.
            const QImage shown = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(shown.size(), QSize(40, 30));
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const QRgb expected = x < size.width() && y < size.height()
                                              ? picture.pixel(x, y)
                                              : box.palette().window().color().rgb();
                    // The test stops at the first differing pixel and names its position and the
                    // picture size, instead of reporting 1200 failures.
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
        // The second assignment of the same picture must not emit pictureChanged again, so the spy
        // counts one change for the two calls.
        b.setPicture(a.picture());
        b.setPicture(a.picture());
        QCOMPARE(changes.size(), 1);
        // Equal bits pointers mean b holds the same implicitly shared data as a, not a copy of it.
        QCOMPARE(b.picture().constBits(), a.picture().constBits());
        // Clearing to a null image is a real change, so the spy's count goes to 2.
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
        // Both the whole-surface image and a copy into it must fail with bad_alloc rather than go
        // on with an image that has no data.
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, huge.image());
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc,
                                 huge.copyPixels(QPoint(0, 0), QSize(4, 4), source, QPoint(0, 0)));
    }

    void textBoxKeepsTheWholeTextAndShowsItsStart()
    {
        TextBox box;
        QString huge(5'000'000, QLatin1Char('a'));
        // A newline at the start shows that the preview is cut by length, not at the first line
        // break: text() still has previewLength characters.
        huge[0] = QLatin1Char('\n');
        box.setContent(huge);
        QCOMPARE(box.content(), huge);
        QCOMPARE(box.text().size(), TextBox::previewLength);
        QVERIFY(box.content().constData() == huge.constData()); // shared, not copied

        // A short text is shown whole, with its CRLF kept as it is.
        box.setContent(QStringLiteral("一行目\r\n二行目"));
        QCOMPARE(box.text(), QStringLiteral("一行目\r\n二行目"));
    }

    // Cut, copy and paste use korvane's clipboard service, never Qt's own
    // clipboard, which reads on the window thread without a deadline.
    void textBoxesUseTheClipboardService()
    {
        auto fakes = testing::FakeServices::install();
        // Qt's clipboard gets its own distinct text. The check near the end confirms that a
        // failing cut did not fall back to it.
        QGuiApplication::clipboard()->setText(QStringLiteral("Qt's own"));
        // The fake service holds only text, with no picture.
        fakes.clipboard->hold(QStringLiteral("貼る"), std::nullopt);

        TextBox box;
        box.setContent(QStringLiteral("ab"));
        // The caret moves to the end without selecting anything, so Ctrl+V appends to "ab".
        box.end(false);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box.content(), QStringLiteral("ab貼る"));
        box.selectAll();
        QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(fakes.clipboard->heldText, testing::OptText(QStringLiteral("ab貼る")));
        QVERIFY(box.content().isEmpty());
        // A middle click must not paste anything, including a primary selection.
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
        // The services are handed back, as the install at the start of the test took them.
        platform::releaseServices();
    }

    void typingBecomesTheContent()
    {
        TextBox box;
        box.setContent(QStringLiteral("ab"));
        box.setFocus();
        // The box has focus and the caret is at the end, so typed keys append. Backspace then
        // removes only the last character.
        box.end(false);
        QTest::keyClicks(&box, QStringLiteral("cd"));
        QCOMPARE(box.content(), QStringLiteral("abcd"));
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(box.content(), QStringLiteral("abc"));
    }

    // A long text shows only its beginning, yet every edit acts on the whole
    // text: nothing is cut because of its length. Steps: "caret N",
    // "select FROM TO", "menu ITEM", "keys SEQUENCE", "type TEXT", "drop TEXT",
    // and an input method's "compose TEXT" and "commit TEXT".
    void editsActOnTheWholeLongText_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("content");
        // clipboardAfter is the text the fake clipboard service holds once all the steps have run.
        QTest::addColumn<QString>("clipboardAfter");

        const QString text = digits(3000);
        const QString paste = QStringLiteral("貼る");
        // The helper splits one string on '|' into steps, so "caret 0|menu 貼り付け" becomes two steps
        // that run in order.
        const auto steps = [](const char *list) {
            return QString::fromUtf8(list).split(QLatin1Char('|'));
        };
        QTest::newRow("menu paste at the start")
            << text << paste << steps("caret 0|menu 貼り付け") << paste + text << paste;
        QTest::newRow("menu paste inside the preview")
            << text << paste << steps("caret 500|menu 貼り付け")
            << text.left(500) + paste + text.mid(500) << paste;
        QTest::newRow("select all, paste")
            << text << paste << steps("menu すべて選択|menu 貼り付け") << paste << paste;
        QTest::newRow("select all, copy")
            << text << paste << steps("menu すべて選択|menu コピー") << text << text;
        QTest::newRow("select all, cut")
            << text << paste << steps("menu すべて選択|menu 切り取り") << QString() << text;
        // Delete, unlike cut, leaves the clipboard holding the original paste.
        QTest::newRow("select all, delete")
            << text << paste << steps("menu すべて選択|menu 削除") << QString() << paste;
        QTest::newRow("delete a part of the preview")
            << text << paste << steps("select 10 20|menu 削除")
            << text.left(10) + text.mid(20) << paste;
        QTest::newRow("keys: select all, copy")
            << text << paste << steps("keys Ctrl+A|keys Ctrl+C") << text << text;
        QTest::newRow("keys: cut a part of the preview")
            << text << paste << steps("select 0 5|keys Ctrl+X") << text.mid(5) << text.left(5);
        QTest::newRow("type in the preview")
            << text << paste << steps("caret 5|type x") << text.left(5) + u'x' + text.mid(5)
            << paste;
        QTest::newRow("type over select all")
            << text << paste << steps("menu すべて選択|type x") << QStringLiteral("x") << paste;
        QTest::newRow("select all, input method composes and commits")
            << text << paste << steps("menu すべて選択|compose かんじ|commit 漢字")
            << QStringLiteral("漢字") << paste;
        QTest::newRow("a drop at the start")
            << text << paste << steps("drop 落とす") << QStringLiteral("落とす") + text << paste;
        QTest::newRow("undo a paste")
            << text << paste << steps("caret 0|menu 貼り付け|menu 元に戻す") << text << paste;
        QTest::newRow("undo and redo a paste")
            << text << paste << steps("caret 0|menu 貼り付け|menu 元に戻す|menu やり直し")
            << paste + text << paste;
        QTest::newRow("undo a cut of everything")
            << text << paste << steps("menu すべて選択|menu 切り取り|keys Ctrl+Z") << text
            << text;
        // The caret ends beyond what is shown; the next edit goes there.
        QTest::newRow("two long pastes in a row")
            << QString() << text << steps("menu 貼り付け|menu 貼り付け") << text + text << text;
        // Trace: "ab" with the caret at 1, then the paste, gives a + text + b with the caret after
        // the text. Typing x and pressing Backspace cancel out, so y lands there, giving a + text
        // + y + b.
        QTest::newRow("long paste, then typing")
            << QStringLiteral("ab") << text << steps("caret 1|menu 貼り付け|type x|keys Backspace|type y")
            << u'a' + text + u'y' + u'b' << text;
        // The emoji is a surrogate pair of two UTF-16 units. Backspace must remove both, and the
        // size check below catches a lone half left behind.
        QTest::newRow("long paste ending in an emoji, then Backspace")
            << QStringLiteral("ab") << text + QStringLiteral("😀")
            << steps("caret 1|menu 貼り付け|keys Backspace") << u'a' + text + u'b'
            << text + QStringLiteral("😀");
    }

    void editsActOnTheWholeLongText()
    {
        QFETCH(QString, initial);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, steps);
        QFETCH(QString, content);
        QFETCH(QString, clipboardAfter);

        auto fakes = testing::FakeServices::install();
        fakes.clipboard->hold(clipboard, std::nullopt);
        TextBox box;
        box.setContent(initial);
        // The box is shown and exposed before any step, so the popup menu and the events act on a
        // visible window.
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        for (const QString &step : std::as_const(steps)) {
            // Only the first word is the verb. The rest keeps its spaces: "select 10 20" gives
            // verb "select" and rest "10 20".
            const QString verb = step.section(QLatin1Char(' '), 0, 0);
            const QString rest = step.section(QLatin1Char(' '), 1);
            if (verb == QLatin1String("caret")) {
                box.setCursorPosition(rest.toInt());
            } else if (verb == QLatin1String("select")) {
                const int from = rest.section(QLatin1Char(' '), 0, 0).toInt();
                // setSelection takes a start and a length, so "select 10 20" selects 10 characters
                // starting at 10.
                box.setSelection(from, rest.section(QLatin1Char(' '), 1).toInt() - from);
            } else if (verb == QLatin1String("menu")) {
                QVERIFY2(chooseFromEditMenu(box, rest), qPrintable(step));
            } else if (verb == QLatin1String("keys")) {
                QTest::keySequence(&box, QKeySequence(rest));
            } else if (verb == QLatin1String("type")) {
                QTest::keyClicks(&box, rest);
            } else if (verb == QLatin1String("compose")) {
                // This is a preedit string with no attributes: composing text that is not yet
                // committed.
                QInputMethodEvent composing(rest, {});
                QApplication::sendEvent(&box, &composing);
            } else if (verb == QLatin1String("commit")) {
                QInputMethodEvent committed;
                committed.setCommitString(rest);
                QApplication::sendEvent(&box, &committed);
            } else if (verb == QLatin1String("drop")) {
                QMimeData data;
                data.setText(rest);
                // The drop point is at x = 0, halfway down the box, which puts the dropped text at
                // the start. An enter event comes first, as a real drag sends one.
                const QPoint at(0, box.height() / 2);
                QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&box, &enter);
                QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&box, &drop);
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
        // Sizes are compared first, so a lost or extra piece is reported as two lengths rather
        // than two strings thousands of characters long.
        QCOMPARE(box.content().size(), content.size());
        QCOMPARE(box.content(), content);
        QCOMPARE(fakes.clipboard->heldText, testing::OptText(clipboardAfter));
        // The box shows the text's beginning, at least as much as a preview holds.
        QCOMPARE(box.text(), content.left(box.text().size()));
        QVERIFY(box.text().size() >= qMin(content.size(), TextBox::previewLength));
        // None of these edits may raise a notice.
        QVERIFY(fakes.notices->shown.isEmpty());
        platform::releaseServices();
    }

    // Text an input method commits is typed text: in a cell it empties the
    // cell first, as a key does (and in the clipboard cell the clipboard).
    void inputMethodTextEmptiesACellAsAKeyDoes_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("byInputMethod");
        // Five cells, each typed into by a key and by an input method, give ten rows.
        for (const char *cell : {"Text1", "Text2", "Text3", "Text4", "Text5"}) {
            QTest::addRow("%s, key", cell) << QString::fromLatin1(cell) << false;
            QTest::addRow("%s, input method", cell) << QString::fromLatin1(cell) << true;
        }
    }

    void inputMethodTextEmptiesACellAsAKeyDoes()
    {
        QFETCH(QString, cell);
        QFETCH(bool, byInputMethod);
        // Each row gets a fresh main window and fresh fakes, so one cell's edit cannot affect the
        // next row.
        testing::MainWindowFixture fixture;
        fixture.start();
        auto *box = fixture.w->findChild<TextBox *>(cell);
        QVERIFY(box);
        const QString before = digits(3000);
        fixture.fakes.clipboard->hold(QStringLiteral("前"), std::nullopt);
        box->setContent(before);
        // The caret sits at 3, yet the typed text must replace the whole content rather than be
        // inserted there.
        box->setCursorPosition(3);

        const QString typed = QStringLiteral("漢字");
        if (byInputMethod) {
            QInputMethodEvent composing(QStringLiteral("かんじ"), {});
            QApplication::sendEvent(box, &composing);
            QCOMPARE(box->content(), before); // composing is not typing yet
            QInputMethodEvent committed;
            committed.setCommitString(typed);
            QApplication::sendEvent(box, &committed);
        } else {
            // A key event with no key code that carries "漢字" as its text stands in for a key that
            // types text.
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, typed, Qt::NoModifier);
        }
        QCOMPARE(box->content(), typed);
        // Typing into Text1 empties the clipboard as well, so the fake holds no text. The other
        // cells leave "前" in place.
        const testing::OptText clipboard =
            cell == QLatin1String("Text1") ? testing::OptText() : QStringLiteral("前");
        QCOMPARE(fixture.fakes.clipboard->heldText, clipboard);
        fixture.stop();
    }
};

QTEST_MAIN(ControlsTest)
#include "test_controls.moc"
