// Text files byte for byte, and the dialog's filter in Qt's form.
#include "platform/code_page.h"
#include "platform/save_dialog.h"
#include "viewer/text_file.h"

#include <QTest>

using namespace korvane;

// Each row gives a text, a code page name and the exact bytes expected. The bytes test always sees
// a final CR LF in the output, and the refusal test sees nothing written at all.
class TextFileTest : public QObject {
    Q_OBJECT

    // Qt built without ICU (for Windows) knows code pages only by their
    // Windows names ("CP932"); test_code_page covers those.
    static bool unknown(const QByteArray &codePage)
    {
        // The deliberately bogus name is left out so that its row still runs and checks the UTF-8
        // fallback. Any other name the encoder rejects means this Qt build lacks that code page.
        return codePage != "no-such-charset" && !platform::CodePageEncoder(codePage).isValid();
    }

private Q_SLOTS:
    void bytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        // Even an empty text gives one CR LF: the file holds a single empty line that still ends
        // in a break.
        QTest::newRow("empty") << QString() << QByteArray("UTF-8") << QByteArray("\r\n");
        QTest::newRow("two lines") << QStringLiteral("ab\ncd") << QByteArray("UTF-8")
                                   << QByteArray("ab\r\ncd\r\n");
        // A lone CR becomes CR LF, while an existing CR LF is not doubled. So "ab\r\ncd\r" gives
        // two breaks from the text plus the closing one, hence "\r\n\r\n" at the end.
        QTest::newRow("CR LF kept single") << QStringLiteral("ab\r\ncd\r") << QByteArray("UTF-8")
                                           << QByteArray("ab\r\ncd\r\n\r\n");
        // U+2029 counts as a line break and is written as CR LF, unlike U+2028 in a later row.
        QTest::newRow("paragraph separator") << QStringLiteral("ab\u2029cd") << QByteArray("UTF-8")
                                             << QByteArray("ab\r\ncd\r\n");
        QTest::newRow("Japanese, UTF-8, no BOM")
            << QStringLiteral("あい") << QByteArray("UTF-8")
            << QByteArray("\xe3\x81\x82\xe3\x81\x84\r\n");
        QTest::newRow("Japanese, Shift-JIS")
            << QStringLiteral("あいう\nabc") << QByteArray("Shift_JIS")
            << QByteArray("\x82\xa0\x82\xa2\x82\xa4\r\nabc\r\n");
        QTest::newRow("Japanese, CP932 by name")
            << QStringLiteral("日本") << QByteArray("CP932") << QByteArray("\x93\xfa\x96\x7b\r\n");
        QTest::newRow("Japanese, EUC-JP")
            << QStringLiteral("あ") << QByteArray("EUC-JP") << QByteArray("\xa4\xa2\r\n");
        // U+2028 and the no-break space are not treated as breaks here; they pass through as their
        // plain UTF-8 bytes.
        QTest::newRow("line separator and no-break space kept")
            << QStringLiteral("a\u2028b\u00a0c") << QByteArray("UTF-8")
            << QByteArray("a\xe2\x80\xa8" "b\xc2\xa0" "c\r\n");
        // Long texts are converted a block at a time: nothing is lost or
        // doubled where a block ends.
        const QString block(65535, QLatin1Char('a'));
        // The CR sits at index 65535, just after the run of 'a's, with its LF after it. The
        // expected bytes hold one CR LF there, so a pair split across a conversion boundary must
        // not gain a second break.
        QTest::newRow("CR LF across a block's end")
            << block + QStringLiteral("\r\nb") << QByteArray("UTF-8")
            << QByteArray(65535, 'a') + QByteArray("\r\nb\r\n");
        // The emoji is a UTF-16 surrogate pair starting at index 65535. It must come out as one
        // four-byte UTF-8 sequence, not as two broken halves.
        QTest::newRow("surrogate pair across a block's end")
            << block + QStringLiteral("\U0001F600b") << QByteArray("UTF-8")
            << QByteArray(65535, 'a') + QByteArray("\xf0\x9f\x98\x80" "b\r\n");
        // A lone CR at that same boundary, in Shift_JIS, must still gain its LF even though the
        // next block begins with 'b'.
        QTest::newRow("CR at a block's end")
            << block + QStringLiteral("\rb") << QByteArray("Shift_JIS")
            << QByteArray(65535, 'a') + QByteArray("\r\nb\r\n");
        // The name does not resolve, yet encoding reports success and writes UTF-8 bytes rather
        // than failing.
        QTest::newRow("unknown code page falls back to UTF-8")
            << QStringLiteral("あ") << QByteArray("no-such-charset")
            << QByteArray("\xe3\x81\x82\r\n");
    }

    void bytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, codePage);
        QFETCH(QByteArray, bytes);
        // A code page this build cannot encode skips the row instead of failing it. Otherwise
        // encoding must succeed and match the expected bytes exactly.
        if (unknown(codePage))
            QSKIP("no such code page in this build");
        const EncodedText encoded = encodeTextFile(text, codePage);
        QVERIFY(encoded.ok());
        QCOMPARE(encoded.bytes, bytes);
    }

    // Each row pairs a text that Shift_JIS cannot hold with the character the refusal must name.
    void unrepresentableCharactersAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        QTest::newRow("emoji") << QStringLiteral("ok \U0001F600 no") << QStringLiteral("\U0001F600");
        QTest::newRow("hangul") << QStringLiteral("한") << QStringLiteral("한");
        // 200000 'x's, then あ, which Shift_JIS can encode, then the emoji. The refusal must reach
        // that far into the text and name the emoji, not あ.
        QTest::newRow("far into a long text")
            << QString(200000, QLatin1Char('x')) + QStringLiteral("あ\U0001F600") << QStringLiteral("\U0001F600");
    }

    void unrepresentableCharactersAreRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, named);
        if (unknown("Shift_JIS"))
            QSKIP("no such code page in this build");
        const EncodedText encoded = encodeTextFile(text, "Shift_JIS");
        // A refusal reports not-ok, names the character and leaves the bytes empty, so no partial
        // output is returned.
        QVERIFY(!encoded.ok());
        QCOMPARE(encoded.unrepresentable, named);
        QVERIFY(encoded.bytes.isEmpty());
    }

    // The input alternates label and pattern, separated by '|'. A label that already shows its
    // pattern in parentheses is kept as it stands. A bare label gets " (pattern)" appended, and
    // the pairs are joined with ";;".
    void filtersInQtsForm()
    {
        QCOMPARE(platform::qtFileFilter(QStringLiteral("ビットマップ(*.bmp)|*.bmp")),
                 QStringLiteral("ビットマップ(*.bmp)"));
        QCOMPARE(platform::qtFileFilter(QStringLiteral("テキストファイル(*.txt)|*.txt")),
                 QStringLiteral("テキストファイル(*.txt)"));
        QCOMPARE(platform::qtFileFilter(QStringLiteral("Text|*.txt|All|*")),
                 QStringLiteral("Text (*.txt);;All (*)"));
    }
};

// A guiless main is enough, since nothing in these tests opens a window.
QTEST_GUILESS_MAIN(TextFileTest)
#include "test_text_file.moc"
