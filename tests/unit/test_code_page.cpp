// Text in the system's code page: the bytes, and the refusal of characters
// the code page has no place for. The same table runs on Linux (ICU through
// Qt) and on Windows (the system's own conversion).
#include "platform/code_page.h"

#include <QTest>

using korvane::platform::CodePageEncoder;

// Each row of encodes_data runs once through encodes, so a new code page or character case is
// added as a row, not as a new slot.
class CodePageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodes_data()
    {
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QString>("text");
        // An expected value built as QByteArray() is null and means refusal; QByteArray("") is
        // empty but not null, so it means success with no bytes.
        QTest::addColumn<QByteArray>("bytes"); // null: refused
        QTest::newRow("UTF-8") << QByteArray("UTF-8") << QStringLiteral("あ\U0001F600")
                               << QByteArray("\xe3\x81\x82\xf0\x9f\x98\x80");
        QTest::newRow("CP932 kana and ASCII")
            << QByteArray("CP932") << QStringLiteral("あいう\r\nabc")
            << QByteArray("\x82\xa0\x82\xa2\x82\xa4\r\nabc");
        QTest::newRow("CP932 kanji and half-width kana")
            << QByteArray("CP932") << QStringLiteral("日本ｶﾅ") << QByteArray("\x93\xfa\x96\x7b\xb6\xc5");
        // An empty text encodes to zero bytes and is not refused, which is why this row uses the
        // empty but non-null array.
        QTest::newRow("CP932 empty") << QByteArray("CP932") << QString() << QByteArray("");
        // The leading "ok " has a place in CP932, yet the whole text is refused: one character
        // without a place refuses it all, with no partial output.
        QTest::newRow("CP932 refuses an emoji")
            << QByteArray("CP932") << QStringLiteral("ok \U0001F600") << QByteArray();
        QTest::newRow("CP932 refuses hangul") << QByteArray("CP932") << QStringLiteral("한") << QByteArray();
        // A high surrogate with no low half is not a character, so it is refused like a character
        // the code page lacks.
        QTest::newRow("CP932 refuses a lone surrogate")
            << QByteArray("CP932") << QString(QChar(0xd800)) << QByteArray();
        // The row expects refusal, so no best-fit substitute such as a plain e may be produced.
        QTest::newRow("CP932 has no look-alike for é")
            << QByteArray("CP932") << QStringLiteral("é") << QByteArray();
        QTest::newRow("CP1252") << QByteArray("CP1252") << QStringLiteral("é€")
                                << QByteArray("\xe9\x80");
        QTest::newRow("CP1252 refuses kana") << QByteArray("CP1252") << QStringLiteral("aあ")
                                             << QByteArray();
    }

    void encodes()
    {
        QFETCH(QByteArray, codePage);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        // Every table row uses a code page the encoder must know; an invalid encoder fails the row
        // before any encoding is checked.
        const CodePageEncoder encoder(codePage);
        QVERIFY(encoder.isValid());
        const std::optional<QByteArray> encoded = encoder.encode(text);
        if (bytes.isNull()) {
            // The failure message is the hex dump of whatever was produced, so a text that should
            // have been refused shows its bytes.
            QVERIFY2(!encoded, encoded ? encoded->toHex(' ').constData() : "");
        } else {
            QVERIFY(encoded);
            QCOMPARE(*encoded, bytes);
        }
    }

    void unknownCodePagesAreInvalid()
    {
        QVERIFY(!CodePageEncoder("no-such-charset").isValid());
        // A name in the CP form with an unknown number is as invalid as a name with no known form.
        QVERIFY(!CodePageEncoder("CP99999").isValid());
    }

    // The system's code page names one the encoder knows.
    void systemCodePageIsKnown()
    {
        const QByteArray name = korvane::platform::systemCodePage();
        QVERIFY(!name.isEmpty());
        QVERIFY2(CodePageEncoder(name).isValid(), name.constData());
#ifdef Q_OS_WIN
        // On Windows only the two name forms "UTF-8" and "CP…" are accepted.
        QVERIFY2(name == "UTF-8" || name.startsWith("CP"), name.constData());
#endif
    }
};

QTEST_GUILESS_MAIN(CodePageTest)
#include "test_code_page.moc"
