// The editor's text and its line index: every line break kind, and edits
// that make, join or split breaks, checked against an index built afresh.
#include "controls/text_lines.h"

#include <QRandomGenerator>
#include <QTest>

using korvane::controls::TextLines;

namespace {

using Lines = QList<std::pair<qsizetype, qsizetype>>; // start and end of each line

// Gives each line's start and end offsets. The end is where the break begins, so break characters
// belong to no line: "a\r\nb" gives {0,1},{3,4}.
Lines linesOf(const TextLines &lines)
{
    Lines result;
    for (qsizetype i = 0; i < lines.lineCount(); ++i)
        result.append({lines.lineStart(i), lines.lineEnd(i)});
    return result;
}

// The index of an edited text equals the one built from its whole text.
bool sameAsFresh(const TextLines &edited)
{
    // A second index built from the edited text's whole content is the reference that the
    // incrementally edited index must match.
    TextLines fresh;
    fresh.setText(edited.text());
    if (linesOf(edited) != linesOf(fresh))
        return false;
    // Every position is checked, up to and including one past the last character. The end of the
    // text is a valid caret position and must map to the last line.
    for (qsizetype at = 0; at <= edited.text().size(); ++at)
        if (edited.lineAt(at) != fresh.lineAt(at))
            return false;
    return true;
}

} // namespace

class TextLinesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A text always has at least one line, even when empty, and a trailing break opens a final
    // empty line after it.
    void index_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Lines>("lines");
        QTest::newRow("empty") << QString() << Lines{{0, 0}};
        QTest::newRow("one line") << QStringLiteral("ab") << Lines{{0, 2}};
        QTest::newRow("LF") << QStringLiteral("a\nb") << Lines{{0, 1}, {2, 3}};
        // CR LF is one break of two characters, so the second line starts at 3, not 2.
        QTest::newRow("CR LF, one break") << QStringLiteral("a\r\nb") << Lines{{0, 1}, {3, 4}};
        QTest::newRow("CR") << QStringLiteral("a\rb") << Lines{{0, 1}, {2, 3}};
        QTest::newRow("U+2028 and U+2029")
            << QStringLiteral("a\u2028b\u2029c") << Lines{{0, 1}, {2, 3}, {4, 5}};
        QTest::newRow("empty lines") << QStringLiteral("\n\n") << Lines{{0, 0}, {1, 1}, {2, 2}};
        // In "a\r\r\n" the first CR stands alone, then CR LF follows. That gives three lines: the
        // empty middle one at 2..2 and the last at 4..4.
        QTest::newRow("CR then CR LF") << QStringLiteral("a\r\r\n") << Lines{{0, 1}, {2, 2}, {4, 4}};
        // Only CR followed by LF forms a pair; LF then CR is two separate breaks.
        QTest::newRow("LF then CR") << QStringLiteral("a\n\r") << Lines{{0, 1}, {2, 2}, {3, 3}};
        QTest::newRow("no-break space and tab are characters")
            << QStringLiteral("a\u00a0\tb") << Lines{{0, 4}};
    }

    void index()
    {
        QFETCH(QString, text);
        QFETCH(Lines, lines);
        TextLines indexed;
        indexed.setText(text);
        // setText keeps the text exactly as given; breaks are indexed, never normalised.
        QCOMPARE(indexed.text(), text);
        QCOMPARE(linesOf(indexed), lines);
    }

    // Each row is one replace call: position, length removed and text inserted. Most rows are
    // chosen so the edit makes or breaks a CR LF pair at its edge, which an index updated only
    // inside the edited range would miss.
    void edits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("with");
        // Inserting LF right after a CR turns two one-character breaks into a single CR LF, so the
        // update must look at the character before the edit.
        QTest::newRow("LF after CR joins them") << QStringLiteral("a\rb") << 2 << 0 << QStringLiteral("\n");
        QTest::newRow("CR before LF joins them") << QStringLiteral("a\nb") << 1 << 0 << QStringLiteral("\r");
        QTest::newRow("LF of CR LF removed") << QStringLiteral("a\r\nb") << 2 << 1 << QString();
        QTest::newRow("CR of CR LF removed") << QStringLiteral("a\r\nb") << 1 << 1 << QString();
        // Inserting between CR and LF splits the pair into two breaks, with "x" on a line of its
        // own between them.
        QTest::newRow("between CR and LF") << QStringLiteral("a\r\nb") << 2 << 0 << QStringLiteral("x");
        QTest::newRow("lines joined") << QStringLiteral("ab\ncd\nef") << 1 << 5 << QString();
        QTest::newRow("line split twice") << QStringLiteral("abc") << 1 << 0 << QStringLiteral("\n\n");
        QTest::newRow("all replaced")
            << QStringLiteral("x\ny") << 0 << 3 << QStringLiteral("1\r\n2\r\n3");
        QTest::newRow("LF at the end after CR") << QStringLiteral("ab\r") << 3 << 0 << QStringLiteral("\n");
        QTest::newRow("CR at the start") << QStringLiteral("\nab") << 0 << 0 << QStringLiteral("\r");
        QTest::newRow("line separator typed")
            << QStringLiteral("ab\ncd") << 4 << 0 << QStringLiteral("\u2028");
        QTest::newRow("everything removed") << QStringLiteral("a\r\nb\n") << 0 << 5 << QString();
    }

    void edits()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(int, length);
        QFETCH(QString, with);
        TextLines lines;
        lines.setText(text);
        lines.replace(position, length, with);
        // Comparing against QString::replace on a copy checks that the text itself is edited with
        // the same position and length semantics.
        QCOMPARE(lines.text(), QString(text).replace(position, length, with));
        QVERIFY(sameAsFresh(lines));
    }

    // Many edits of every kind, each checked: what the table may have missed.
    void randomEditsKeepTheIndex()
    {
        const QList<QString> pieces = {QStringLiteral("a"), QStringLiteral("\r"), QStringLiteral("\n"),
                                       QStringLiteral("\r\n"), QStringLiteral("\u2028"),
                                       QStringLiteral("語"), QStringLiteral("xy")};
        // A fixed seed makes any failure repeatable, and the failing step number is printed with
        // it.
        QRandomGenerator random(20240601);
        TextLines lines;
        lines.setText(QStringLiteral("start\r\nof\rthe\ntext"));
        for (int step = 0; step < 3000; ++step) {
            const qsizetype size = lines.text().size();
            // The position may be anywhere up to the end inclusive. The removed length never runs
            // past the end, and it is allowed up to 20 once the text exceeds 200 characters.
            const qsizetype position = random.bounded(int(size + 1));
            const qsizetype length = size > 200 ? random.bounded(int(qMin<qsizetype>(20, size - position) + 1))
                                                : random.bounded(int(qMin<qsizetype>(3, size - position) + 1));
            QString with;
            // Zero to three pieces are inserted, so some steps only delete. The pieces cover every
            // break kind, so pairs keep forming and splitting at edit edges.
            for (int n = random.bounded(4); n > 0; --n)
                with += pieces[random.bounded(int(pieces.size()))];
            lines.replace(position, length, with);
            QVERIFY2(sameAsFresh(lines), qPrintable(QString::number(step)));
        }
    }

    // The expected newLine is taken from the first CR LF, CR or LF in the text. U+2028 is ignored,
    // and a text with none of these gets LF.
    void aNewLineFollowsTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("newLine");
        QTest::newRow("no break") << QStringLiteral("abc") << QStringLiteral("\n");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb\nc") << QStringLiteral("\r\n");
        QTest::newRow("CR") << QStringLiteral("a\rb") << QStringLiteral("\r");
        QTest::newRow("LF") << QStringLiteral("a\nb\r\n") << QStringLiteral("\n");
        QTest::newRow("line separator only") << QStringLiteral("a\u2028b") << QStringLiteral("\n");
        QTest::newRow("line separator, then CR LF")
            << QStringLiteral("a\u2028b\r\nc") << QStringLiteral("\r\n");
    }

    void aNewLineFollowsTheText()
    {
        QFETCH(QString, text);
        QFETCH(QString, newLine);
        TextLines lines;
        lines.setText(text);
        QCOMPARE(lines.newLine(), newLine);
    }

    void theLongestLineIsKnown()
    {
        TextLines lines;
        lines.setText(QStringLiteral("ab\nabcdef\nabc"));
        QCOMPARE(lines.longestLine(), 1);
        lines.replace(0, 0, QStringLiteral("\n")); // the lines move down
        QCOMPARE(lines.longestLine(), 2);
        lines.replace(lines.lineStart(3), 0, QStringLiteral("0123456789"));
        QCOMPARE(lines.longestLine(), 3);
    }
};


QTEST_GUILESS_MAIN(TextLinesTest)
#include "test_text_lines.moc"
