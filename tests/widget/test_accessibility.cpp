// What korvane's own controls tell a screen reader through Qt's accessibility:
// the picture boxes what they hold, the viewer's text editor its text,
// boundaries, caret and selection, and the edits it takes. (What they
// announce as they change needs a live bridge: test_e2e_accessibility.)
#include "controls/accessibility.h"
#include "controls/image_box.h"
#include "controls/picture_box.h"
#include "controls/text_editor.h"
#include "tests/support/fake_services.h"

#include <QAccessible>
#include <QTest>

using namespace korvane;
using controls::TextEditor;

class AccessibilityTest : public QObject {
    Q_OBJECT

    testing::FakeServices fakes{};
    std::unique_ptr<TextEditor> editor;

    QAccessibleTextInterface *text() const
    {
        return QAccessible::queryAccessibleInterface(editor.get())->textInterface();
    }

private Q_SLOTS:
    void init()
    {
        editor = std::make_unique<TextEditor>();
        editor->resize(300, 200);
    }

    void cleanup() { editor.reset(); }

    // A picture box says whether it holds a picture and its size, in the
    // picture's own pixels, then what its own description adds.
    void pictureBoxesSayWhatTheyHold()
    {
        controls::PictureBox box;
        box.resize(20, 20); // smaller than the picture: its own size still counts
        controls::describe(&box, QStringLiteral("data1 画像"), QStringLiteral("キーで空になります"));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&box);
        QCOMPARE(a->role(), QAccessible::Graphic);
        QVERIFY(a->state().focusable);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("data1 画像"));
        QCOMPARE(a->text(QAccessible::Description), QStringLiteral("画像なし。キーで空になります"));

        box.setPicture(testing::patternImage(640, 480));
        QCOMPARE(a->text(QAccessible::Description),
                 QStringLiteral("画像あり: 640 × 480 ピクセル。キーで空になります"));

        controls::ImageBox thumbnail;
        thumbnail.setPicture(testing::patternImage(7, 3), QSize(70, 30));
        QCOMPARE(QAccessible::queryAccessibleInterface(&thumbnail)->text(QAccessible::Description),
                 QStringLiteral("画像あり: 7 × 3 ピクセル"));
    }

    void textBoundaries_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("boundary");
        QTest::addColumn<QString>("at");     // the unit at the offset
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("before"); // the unit before it
        QTest::addColumn<QString>("after");  // the unit after it

        const QString lines = QStringLiteral("一行目\r\nsecond line\n\nlast");
        QTest::newRow("line with CR LF") << lines << 1 << int(QAccessible::LineBoundary)
                                         << QStringLiteral("一行目\r\n") << 0 << QString()
                                         << QStringLiteral("second line\n");
        QTest::newRow("empty line") << lines << 17 << int(QAccessible::LineBoundary)
                                    << QStringLiteral("\n") << 17 << QStringLiteral("second line\n")
                                    << QStringLiteral("last");
        QTest::newRow("last line, at the end") << lines << int(lines.size()) << int(QAccessible::LineBoundary)
                                               << QStringLiteral("last") << 18 << QStringLiteral("\n")
                                               << QString();
        QTest::newRow("word") << lines << 9 << int(QAccessible::WordBoundary) << QStringLiteral("second")
                              << 5 << QStringLiteral("\r\n") << QStringLiteral(" ");
        const QString emoji = QStringLiteral("a😀b");
        QTest::newRow("character, both halves of a pair")
            << emoji << 2 << int(QAccessible::CharBoundary) << QStringLiteral("😀") << 1
            << QStringLiteral("a") << QStringLiteral("b");
        QTest::newRow("whole text") << emoji << 0 << int(QAccessible::NoBoundary) << emoji << 0
                                    << QString() << QString();
    }

    // Lines end after their break, as a screen reader reads them; a
    // character is a whole code point; the neighbours are the units beside.
    void textBoundaries()
    {
        QFETCH(QString, content);
        QFETCH(int, offset);
        QFETCH(int, boundary);
        QFETCH(QString, at);
        QFETCH(int, start);
        QFETCH(QString, before);
        QFETCH(QString, after);
        editor->setPlainText(content);
        const auto type = QAccessible::TextBoundaryType(boundary);
        int s = -1, e = -1;
        QCOMPARE(text()->textAtOffset(offset, type, &s, &e), at);
        QCOMPARE(s, start);
        QCOMPARE(e, start + at.size());
        QCOMPARE(text()->textBeforeOffset(offset, type, &s, &e), before);
        QCOMPARE(text()->textAfterOffset(offset, type, &s, &e), after);
        // Offsets outside the text give nothing, and never crash.
        QCOMPARE(text()->textAtOffset(int(content.size()) + 1, type, &s, &e), QString());
        QCOMPARE(s, -1);
    }

    // The caret and the selection read and set through the interface.
    void caretAndSelection()
    {
        editor->setPlainText(QStringLiteral("abcdef"));
        text()->setSelection(0, 4, 1);
        QCOMPARE(editor->anchorPosition(), 4);
        QCOMPARE(editor->caretPosition(), 1);
        QCOMPARE(text()->selectionCount(), 1);
        int s = -1, e = -1;
        text()->selection(0, &s, &e);
        QCOMPARE(std::pair(s, e), std::pair(1, 4));
        QCOMPARE(text()->cursorPosition(), 1);
        text()->setCursorPosition(6);
        QCOMPARE(text()->selectionCount(), 0);
        text()->setCursorPosition(99); // outside: ignored
        QCOMPARE(editor->caretPosition(), 6);
        text()->removeSelection(0);
        text()->addSelection(-2, 2); // -2: the caret
        QCOMPARE(editor->anchorPosition(), 6);
        QCOMPARE(editor->caretPosition(), 2);
    }

    // Edits through the interface are edits of the editor, each one step of
    // its undo; offsets outside the text change nothing.
    void editsAreOneUndoStepEach()
    {
        editor->setPlainText(QStringLiteral("abc"));
        auto *editable = QAccessible::queryAccessibleInterface(editor.get())->editableTextInterface();
        editable->insertText(1, QStringLiteral("XY"));
        editable->replaceText(0, 1, QStringLiteral("あ"));
        editable->deleteText(4, 3); // reversed: the same span
        editable->insertText(9, QStringLiteral("nowhere"));
        QCOMPARE(editor->text(), QStringLiteral("あXYc"));
        editor->undo();
        QCOMPARE(editor->text(), QStringLiteral("あXYbc"));
        editor->undo();
        editor->undo();
        QCOMPARE(editor->text(), QStringLiteral("abc"));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
