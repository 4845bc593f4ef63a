// The viewer's text editor: the text kept exactly through edits, moves,
// undo, the clipboard and input methods, and long lines shown in stretches.
#include "controls/text_editor.h"
#include "platform/services.h"
#include "tests/support/fake_services.h"

#include <QApplication>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QMenu>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using korvane::controls::TextEditor;
using korvane::testing::FakeClipboard;
using korvane::testing::OptText;

namespace {

// One key press for the data rows: a key code and its modifiers, which default to none.
struct Key {
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

} // namespace

// Lets QList<Key> serve as a test data column.
Q_DECLARE_METATYPE(QList<Key>)

class TextEditorTest : public QObject {
    Q_OBJECT

    korvane::testing::FakeServices fakes{};
    // A new editor for each test: made in init, and destroyed in cleanup before the services are
    // released.
    std::unique_ptr<TextEditor> editor;

    void press(const QList<Key> &keys)
    {
        for (const Key &k : keys)
            QTest::keyClick(editor.get(), Qt::Key(k.key), k.modifiers);
    }
    void type(const QString &text)
    {
        // Sends a Key_unknown event that carries the text, so any characters, a surrogate pair
        // included, arrive as typed input without a key code.
        QTest::sendKeyEvent(QTest::Click, editor.get(), Qt::Key_unknown, text, Qt::NoModifier);
    }

private Q_SLOTS:
    void init()
    {
        fakes = korvane::testing::FakeServices::install();
        editor = std::make_unique<TextEditor>();
        editor->resize(300, 200);
        editor->show();
        // Waits until the editor is shown, so that caret rectangles, pointer positions and grabs
        // use a laid-out widget.
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    }
    void cleanup()
    {
        editor.reset();
        korvane::platform::releaseServices();
    }

    // Typed text, Enter, Backspace and Delete change only what they touch;
    // Enter makes the text's own line break, and a CR LF goes whole.
    void editsTouchOnlyWhatTheyChange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QList<Key>>("keys");
        QTest::addColumn<QString>("result");
        // The indexes are a 0, no-break space 1, b 2, U+2028 3, c 4, CR 5, LF 6, d 7, tab 8 and e
        // 9.
        const QString held = QStringLiteral("a\u00a0b\u2028c\r\nd\te");
        QTest::newRow("typing in the middle") << held << 3 << QList<Key>{{Qt::Key_X}}
                                              << QStringLiteral("a\u00a0bx\u2028c\r\nd\te");
        // Caret 5 is before the CR. The text's line break is CR LF, so Enter adds a CR LF there.
        QTest::newRow("Enter in a CR LF text") << held << 5 << QList<Key>{{Qt::Key_Return}}
                                               << QStringLiteral("a\u00a0b\u2028c\r\n\r\nd\te");
        QTest::newRow("Enter in an LF text") << QStringLiteral("ab\ncd") << 1
                                             << QList<Key>{{Qt::Key_Enter}}
                                             << QStringLiteral("a\nb\ncd");
        // Caret 7 starts the line after the CR LF at 5 and 6, and one Backspace takes both.
        QTest::newRow("Backspace at a line start takes CR LF")
            << held << 7 << QList<Key>{{Qt::Key_Backspace}} << QStringLiteral("a\u00a0b\u2028cd\te");
        QTest::newRow("Delete before CR LF takes it")
            << held << 5 << QList<Key>{{Qt::Key_Delete}} << QStringLiteral("a\u00a0b\u2028cd\te");
        // The emoji takes indexes 1 and 2, and Backspace at 3 takes both halves.
        QTest::newRow("Backspace after a surrogate pair")
            << QStringLiteral("x\U0001F600y") << 3 << QList<Key>{{Qt::Key_Backspace}}
            << QStringLiteral("xy");
        QTest::newRow("Tab types a tab") << QStringLiteral("ab") << 1 << QList<Key>{{Qt::Key_Tab}}
                                         << QStringLiteral("a\tb");
        // Two Shift+Right presses from 1 select "bc", and Z replaces them with "z".
        QTest::newRow("a selection replaced by a key")
            << QStringLiteral("abcd") << 1 << QList<Key>{{Qt::Key_Right, Qt::ShiftModifier},
                                                         {Qt::Key_Right, Qt::ShiftModifier},
                                                         {Qt::Key_Z}}
            << QStringLiteral("azd");
        // From the end at 7, Ctrl+Backspace deletes back to the start of "two" at 4.
        QTest::newRow("Ctrl+Backspace takes a word")
            << QStringLiteral("one two") << 7 << QList<Key>{{Qt::Key_Backspace, Qt::ControlModifier}}
            << QStringLiteral("one ");
    }

    void editsTouchOnlyWhatTheyChange()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QList<Key>, keys);
        QFETCH(QString, result);
        editor->setPlainText(text);
        // An empty selection at caret places the caret there.
        editor->setSelection(caret, caret);
        press(keys);
        QCOMPARE(editor->toPlainText(), result);
    }

    void movesFollowLinesAndCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QList<Key>>("keys");
        QTest::addColumn<int>("movedTo");
        QTest::addColumn<int>("anchor");
        // The indexes are a 0, b 1, c 2, CR 3, LF 4, d 5, e 6, U+2028 7, and f 8 through j 12; the
        // length is 13.
        const QString text = QStringLiteral("abc\r\nde\u2028fghij");
        QTest::newRow("Right over CR LF is one step") << text << 3 << QList<Key>{{Qt::Key_Right}} << 5 << 5;
        QTest::newRow("Left over CR LF is one step") << text << 5 << QList<Key>{{Qt::Key_Left}} << 3 << 3;
        QTest::newRow("Right over a surrogate pair")
            << QStringLiteral("\U0001F600x") << 0 << QList<Key>{{Qt::Key_Right}} << 2 << 2;
        // From 6, End stops at 7, before U+2028, which ends the line.
        QTest::newRow("End and Home") << text << 6 << QList<Key>{{Qt::Key_End}} << 7 << 7;
        QTest::newRow("Home") << text << 10 << QList<Key>{{Qt::Key_Home}} << 8 << 8;
        // The caret starts at column 3 of "abcd". The first Down meets "x" and stops at its end,
        // 6. The second Down goes back to column 3 of the last line: 7 + 3 = 10.
        QTest::newRow("Down keeps the column")
            << QStringLiteral("abcd\nx\nabcd") << 3 << QList<Key>{{Qt::Key_Down}, {Qt::Key_Down}} << 10 << 10;
        QTest::newRow("Up from the first line stays") << text << 1 << QList<Key>{{Qt::Key_Up}} << 1 << 1;
        QTest::newRow("Ctrl+End") << text << 0 << QList<Key>{{Qt::Key_End, Qt::ControlModifier}} << 13 << 13;
        // Shift+Down from 1 moves to column 1 of "de", 5 + 1 = 6, while the anchor stays at 1.
        QTest::newRow("Shift+Down selects")
            << text << 1 << QList<Key>{{Qt::Key_Down, Qt::ShiftModifier}} << 6 << 1;
        // With 0 to 2 selected, a plain Right collapses the selection to its end, 2, and does not
        // move on to 3.
        QTest::newRow("Right ends a selection at its end")
            << text << 0 << QList<Key>{{Qt::Key_Right, Qt::ShiftModifier},
                                       {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Right}} << 2 << 2;
        // Ctrl+Right from 0 stops at the start of "two", 4.
        QTest::newRow("Ctrl+Right to the next word")
            << QStringLiteral("one two") << 0 << QList<Key>{{Qt::Key_Right, Qt::ControlModifier}} << 4 << 4;
        QTest::newRow("Ctrl+A") << text << 2 << QList<Key>{{Qt::Key_A, Qt::ControlModifier}} << 13 << 0;
    }

    void movesFollowLinesAndCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QList<Key>, keys);
        QFETCH(int, movedTo);
        QFETCH(int, anchor);
        editor->setPlainText(text);
        editor->setSelection(caret, caret);
        press(keys);
        QCOMPARE(editor->caretPosition(), movedTo);
        QCOMPARE(editor->anchorPosition(), anchor);
        // Moves never change the text.
        QCOMPARE(editor->toPlainText(), text);
    }

    // A run of typing is one step back; Ctrl+Y and Ctrl+Shift+Z bring it
    // again; a new text starts without history.
    void undoAndRedo()
    {
        editor->setPlainText(QStringLiteral("a\r\nb"));
        editor->setSelection(1, 1);
        // Typing at 1 gives "axyz\r\nb" with the caret at 4. Left moves to 3, then q gives
        // "axyqz\r\nb", and the two Backspaces take q and y.
        type(QStringLiteral("xyz"));
        QTest::keyClick(editor.get(), Qt::Key_Left); // a move ends the run
        type(QStringLiteral("q"));
        press({{Qt::Key_Backspace}, {Qt::Key_Backspace}});
        QCOMPARE(editor->toPlainText(), QStringLiteral("axz\r\nb"));

        QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier); // both Backspaces
        QCOMPARE(editor->toPlainText(), QStringLiteral("axyqz\r\nb"));
        QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier); // "q"
        QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier); // "xyz"
        QCOMPARE(editor->toPlainText(), QStringLiteral("a\r\nb"));
        // Undoing everything puts the caret back at 1, where the typing started.
        QCOMPARE(editor->caretPosition(), 1);
        QVERIFY(!editor->canUndo());

        // Ctrl+Y and then Ctrl+Shift+Z each redo one step, in the order the steps were first made.
        QTest::keyClick(editor.get(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(editor->toPlainText(), QStringLiteral("axyz\r\nb"));
        QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(editor->toPlainText(), QStringLiteral("axyqz\r\nb"));

        // replaceAll is one undoable step, and setPlainText then starts without any history.
        editor->replaceAll(QStringLiteral("貼った"));
        editor->undo();
        QCOMPARE(editor->toPlainText(), QStringLiteral("axyqz\r\nb"));
        editor->setPlainText(QStringLiteral("新しい"));
        QVERIFY(!editor->canUndo() && !editor->canRedo());
    }

    // Cut, copy and paste go through korvane's clipboard, exactly.
    void clipboardKeys()
    {
        const QString text = QStringLiteral("x\u00a0y\r\nz");
        editor->setPlainText(text);
        // Indexes 1 to 6 hold the no-break space, y, CR, LF and z, and copy puts them exactly,
        // with the line break unchanged.
        editor->setSelection(1, 6);
        QTest::keyClick(editor.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("\u00a0y\r\nz")));
        QTest::keyClick(editor.get(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(editor->toPlainText(), QStringLiteral("x"));
        fakes.clipboard->hold(QStringLiteral("a\u2028b\r"), std::nullopt);
        QTest::keyClick(editor.get(), Qt::Key_V, Qt::ControlModifier);
        // Pasting at 1 inserts the held text as it is, including the lone CR at its end.
        QCOMPARE(editor->toPlainText(), QStringLiteral("xa\u2028b\r"));

        // A clipboard that cannot be written: told, and the text stays.
        editor->selectAll();
        fakes.clipboard->failing = {FakeClipboard::Op::Put};
        // The cut's Put fails, so the selection is not deleted and one notice is shown.
        QTest::keyClick(editor.get(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(editor->toPlainText(), QStringLiteral("xa\u2028b\r"));
        QCOMPARE(fakes.notices->shown.size(), 1);
    }

    // Composed text shows at the caret without being part of the text until
    // the input method commits it.
    void inputMethodsCompose()
    {
        editor->setPlainText(QStringLiteral("前後"));
        editor->setSelection(1, 1);
        editor->setFocus();
        // The x of the caret at 1, between the two characters, taken before composing.
        const int before = editor->caretRectangle(1).x();
        // A preedit with its cursor at 3, after its last character: the text stays untouched while
        // the caret rectangle moves right past the preedit.
        QInputMethodEvent composing(QStringLiteral("にほん"),
                                    {{QInputMethodEvent::Cursor, 3, 1, QVariant()}});
        QApplication::sendEvent(editor.get(), &composing);
        QCOMPARE(editor->toPlainText(), QStringLiteral("前後"));
        QVERIFY(editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().x() > before);

        QInputMethodEvent committed;
        // The commit inserts at 1 and leaves the caret at 3, and the surrounding-text queries
        // report the committed state.
        committed.setCommitString(QStringLiteral("日本"));
        QApplication::sendEvent(editor.get(), &committed);
        QCOMPARE(editor->toPlainText(), QStringLiteral("前日本後"));
        QCOMPARE(editor->caretPosition(), 3);
        QCOMPARE(editor->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("前日本後"));
        QCOMPARE(editor->inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);

        // A commit that replaces text before the caret.
        QInputMethodEvent replacing;
        // Starting 2 before the caret, at 1, the 2 committed characters are replaced with one
        // character; a single undo brings the pair back.
        replacing.setCommitString(QStringLiteral("二"), -2, 2);
        QApplication::sendEvent(editor.get(), &replacing);
        QCOMPARE(editor->toPlainText(), QStringLiteral("前二後"));
        editor->undo();
        QCOMPARE(editor->toPlainText(), QStringLiteral("前日本後"));
    }

    // The pointer places the caret where the character shows, drags select,
    // a double-click selects a word.
    void pointerSelects()
    {
        // The indexes are o 0, n 1, e 2, space 3, t 4, w 5, o 6, LF 7, t 8, h 9 and r 10.
        editor->setPlainText(QStringLiteral("one two\nthree"));
        // The center of caret rectangle 10 is the boundary before r, and one pixel to the right
        // keeps the click nearest to 10.
        const QPoint three = editor->caretRectangle(10).center() + QPoint(1, 0);
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, three);
        QCOMPARE(editor->caretPosition(), 10);
        // Dragging from 1 to 9 selects the characters between them, "ne two\nt".
        QTest::mousePress(editor->viewport(), Qt::LeftButton, {}, editor->caretRectangle(1).center());
        QTest::mouseMove(editor->viewport(), editor->caretRectangle(9).center());
        QTest::mouseRelease(editor->viewport(), Qt::LeftButton, {}, editor->caretRectangle(9).center());
        QCOMPARE(editor->selectedText(), QStringLiteral("ne two\nt"));
        // A double-click at 5, inside "two", selects the whole word.
        QTest::mouseDClick(editor->viewport(), Qt::LeftButton, {}, editor->caretRectangle(5).center());
        QCOMPARE(editor->selectedText(), QStringLiteral("two"));
    }

    // A line far longer than a stretch: the caret shows where the pointer
    // finds it, anywhere along it, and the whole line can be scrolled to.
    void aVeryLongLineShowsInStretches()
    {
        QString line;
        // Builds digits with the CJK character after every seventh number, i = 0 included, until
        // the line is at least five chunks long.
        for (int i = 0; line.size() < 5 * TextEditor::chunkLength; ++i)
            line += QString::number(i % 10) + (i % 7 ? QStringLiteral("") : QStringLiteral("語"));
        // The line starts after "top\n" at 4, so with "\nend" the total length is line.size() + 8.
        editor->setPlainText(QStringLiteral("top\n") + line + QStringLiteral("\nend"));
        // Three places: the line's start, 17 characters into its fourth chunk, and its end.
        for (const qsizetype at : {qsizetype(4), 4 + 3 * TextEditor::chunkLength + 17,
                                   4 + line.size()}) {
            editor->setSelection(at, at);
            const QRect caret = editor->caretRectangle(at);
            // Wherever the caret is set, it is scrolled into view, and positionAt maps the center
            // of its rectangle back to the same index.
            QVERIFY2(editor->viewport()->rect().contains(caret), qPrintable(QString::number(at)));
            QCOMPARE(editor->positionAt(caret.center() + QPoint(0, 0)), at);
        }
        QTest::keyClick(editor.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(editor->caretPosition(), line.size() + 8);
        // A positive horizontal maximum shows that the line is wider than the view and can be
        // scrolled to.
        QVERIFY(editor->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(editor->toPlainText().size(), line.size() + 8);
    }

    // Keys pressed at random over every kind of character: the caret never
    // rests inside a CR LF or a surrogate pair; undoing every edit gives
    // back the text exactly, redoing them the edited one.
    void randomKeysLoseNothing()
    {
        // Mixes a no-break space, CR LF, U+2028, a surrogate pair, e with a combining accent, a
        // tab, a lone CR, LF, an empty line and a CJK character.
        const QString start = QStringLiteral("a\u00a0b\r\nc\u2028\U0001F600e\u0301\tf\rg\n\n語");
        editor->setPlainText(start);
        const QList<Key> keys = {{Qt::Key_Left}, {Qt::Key_Right}, {Qt::Key_Up}, {Qt::Key_Down},
                                 {Qt::Key_Home}, {Qt::Key_End}, {Qt::Key_Backspace},
                                 {Qt::Key_Delete}, {Qt::Key_Return}, {Qt::Key_X},
                                 {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Left, Qt::ShiftModifier},
                                 {Qt::Key_Right, Qt::ControlModifier},
                                 {Qt::Key_Backspace, Qt::ControlModifier},
                                 {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier},
                                 {Qt::Key_Home, Qt::ControlModifier}};
        // A fixed seed gives the same keys on every run, so a failing step, whose number is
        // printed, repeats.
        QRandomGenerator random(7);
        int edits = 0;
        for (int step = 0; step < 600; ++step) {
            const QString before = editor->toPlainText();
            // One step in ten types the emoji instead of pressing a key.
            if (random.bounded(10) == 0)
                type(QStringLiteral("\U0001F600"));
            else
                press({keys[random.bounded(int(keys.size()))]});
            edits += editor->toPlainText() != before;
            const QString &text = editor->text();
            for (const qsizetype at : {editor->caretPosition(), editor->anchorPosition()}) {
                QVERIFY(at >= 0 && at <= text.size());
                // Neither the caret nor the anchor may stand between a CR and its LF, or before a
                // low surrogate, which would put it inside a pair.
                QVERIFY2(!(at > 0 && at < text.size() && text[at - 1] == u'\r' && text[at] == u'\n'),
                         qPrintable(QString::number(step)));
                QVERIFY(!(at > 0 && at < text.size() && text[at].isLowSurrogate()));
            }
        }
        // More than 50 of the 600 steps changed the text, so the checks also ran over edits.
        QVERIFY(edits > 50);

        // Fewer edits than the history keeps: all of them undone and redone.
        editor->setPlainText(start);
        for (int step = 0; step < 15; ++step) {
            editor->setSelection(step % (editor->text().size() + 1), step % (editor->text().size() + 1));
            // Uses keys[6] to keys[9] in turn (Backspace, Delete, Return and X), at a position
            // wrapped by step % (size + 1) so it stays in range.
            press({keys[6 + step % 4]});
            QTest::keyClick(editor.get(), Qt::Key_Left); // each its own step
        }
        const QString fifteen = editor->toPlainText();
        while (editor->canUndo())
            editor->undo();
        QCOMPARE(editor->toPlainText(), start);
        while (editor->canRedo())
            editor->redo();
        QCOMPARE(editor->toPlainText(), fifteen);
    }

    // What the editor paints: the text at the margin, and a selection.
    void paintsTheTextAndTheSelection()
    {
        // Skips the test where the font lacks U+2588, the full block that the pixel checks need.
        if (!QFontMetrics(editor->font()).inFont(QChar(0x2588)))
            QSKIP("no font with full blocks (Wine's own fonts)");
        editor->setPlainText(QStringLiteral("███\nx"));
        const QImage plain = editor->viewport()->grab().toImage();
        // Caret rectangles 0 and 1 together span the first block, so their center lies on ink, not
        // on the base color.
        const QRect glyph = editor->caretRectangle(0).united(editor->caretRectangle(1));
        const QColor base = editor->palette().color(QPalette::Base);
        QVERIFY(plain.pixelColor(glyph.center()) != base);
        editor->setSelection(0, 3);
        const QImage selected = editor->viewport()->grab().toImage();
        // Selecting the three blocks must change the painted pixels.
        QVERIFY(selected != plain);
        QVERIFY(plain.pixelColor(editor->caretRectangle(6).center() + QPoint(20, 0)) == base);
    }
};

QTEST_MAIN(TextEditorTest)
#include "test_text_editor.moc"
