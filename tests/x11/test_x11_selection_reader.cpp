// The selection reader against owners of our own whose formats and types
// are whatever a row says: which target a text is read from, how it is
// decoded by the type it comes with, and what is kept of an owner that
// answers some formats and never others.
#include "platform/x11/clipboard_rules.h"
#include "platform/x11/selection_reader.h"
#include "platform/x11/text_decoder.h"
#include "tests/support/png_samples.h"
#include "tests/x11/x11_test.h"

#include <QElapsedTimer>
#include <QFile>

using namespace korvane;
using namespace korvane::platform::x11;
using korvane::testing::XSession;
using korvane::testing::xSession;

namespace {

// One target of an owner: answered with `bytes` typed `type`, or never
// answered when `type` is empty, or announced as INCR of `bytes` (a number)
// bytes and never sent.
struct Served {
    QByteArray target;
    QByteArray type;
    QByteArray bytes;
};
using ServedList = QList<Served>;

// "café naïve © 日本語" as COMPOUND_TEXT: Latin-1 in the right half at
// first, then JIS X 0208 designated there.
const QByteArray compoundText("caf\xe9 na\xefve \xa9 \x1b$)B\xc6\xfc\xcb\xdc\xb8\xec");
const QString compoundTextDecoded = QStringLiteral("café naïve © 日本語");

} // namespace

Q_DECLARE_METATYPE(Served)

class SelectionReaderTest : public QObject {
    Q_OBJECT

    // Starts an owner of the clipboard serving `served`.
    bool own(const ServedList &served)
    {
        QStringList specs;
        for (const Served &s : served) {
            if (s.type.isEmpty() || s.type == "INCR") { // never answered, or only announced
                specs << QString::fromLatin1(s.target + '='
                                             + (s.type.isEmpty() ? "silent" : "INCR:" + s.bytes));
                continue;
            }
            const QString path = xSession().tempPath(QStringLiteral("served-%1").arg(++m_files));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(s.bytes) != s.bytes.size())
                return false;
            specs << QString::fromLatin1(s.target + '=' + s.type + ':') + path;
        }
        QProcess *owner = xSession().start(XSession::helper(QStringLiteral("korvane_typed_owner")),
                                           specs, {}, "ready");
        return owner->state() == QProcess::Running;
    }

    int m_files = 0;

private Q_SLOTS:
    void readsWhatArrives_data()
    {
        QTest::addColumn<ServedList>("served");
        QTest::addColumn<bool>("hasText");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasPicture");
        QTest::addColumn<QStringList>("refusal"); // what the refusal names; none when empty

        const QByteArray utf8 = QStringLiteral("日本語 é").toUtf8();
        QTest::newRow("TEXT answered as COMPOUND_TEXT")
            << ServedList{{"TEXT", "COMPOUND_TEXT", compoundText}} << true << compoundTextDecoded
            << false << QStringList();
        QTest::newRow("COMPOUND_TEXT alone")
            << ServedList{{"COMPOUND_TEXT", "COMPOUND_TEXT", compoundText}} << true
            << compoundTextDecoded << false << QStringList();
        QTest::newRow("UTF8_STRING before COMPOUND_TEXT")
            << ServedList{{"COMPOUND_TEXT", "COMPOUND_TEXT", "other"},
                          {"UTF8_STRING", "UTF8_STRING", utf8}}
            << true << QStringLiteral("日本語 é") << false << QStringList();
        QTest::newRow("COMPOUND_TEXT before STRING")
            << ServedList{{"STRING", "STRING", "?"},
                          {"COMPOUND_TEXT", "COMPOUND_TEXT", compoundText}}
            << true << compoundTextDecoded << false << QStringList();
        QTest::newRow("STRING is Latin-1") << ServedList{{"STRING", "STRING", "caf\xe9"}} << true
                                           << QStringLiteral("café") << false << QStringList();
        QTest::newRow("TEXT answered as STRING") << ServedList{{"TEXT", "STRING", "caf\xe9"}} << true
                                                 << QStringLiteral("café") << false << QStringList();
        QTest::newRow("TEXT answered as UTF8_STRING")
            << ServedList{{"TEXT", "UTF8_STRING", utf8}} << true << QStringLiteral("日本語 é")
            << false << QStringList();
        // Each format has its own deadline; what arrives is kept.
        QTest::newRow("a picture that never arrives")
            << ServedList{{"UTF8_STRING", "UTF8_STRING", utf8}, {"image/png", {}, {}}} << true
            << QStringLiteral("日本語 é") << false << QStringList();
        QTest::newRow("a text that never arrives")
            << ServedList{{"UTF8_STRING", {}, {}}, {"image/png", "image/png", testing::validPng()}}
            << false << QString() << true << QStringList();
        // Beyond the limits: refused with words that name the size and the
        // limit; the other format is still taken.
        QTest::newRow("a picture declaring 40000 x 40000")
            << ServedList{{"UTF8_STRING", "UTF8_STRING", utf8},
                          {"image/png", "image/png", testing::hugePngHeader()}}
            << true << QStringLiteral("日本語 é") << true
            << QStringList{QStringLiteral("画像"), QStringLiteral("40000 × 40000"),
                           QStringLiteral("1024 MB")};
        QTest::newRow("a text announced beyond the limit")
            << ServedList{{"UTF8_STRING", "INCR", "300000000"},
                          {"image/png", "image/png", testing::validPng()}}
            << true << QString() << true
            << QStringList{QStringLiteral("テキスト"), QStringLiteral("286 MB"),
                           QStringLiteral("256 MB")};
    }

    void readsWhatArrives()
    {
        QFETCH(ServedList, served);
        QFETCH(bool, hasText);
        QFETCH(QString, text);
        QFETCH(bool, hasPicture);
        QFETCH(QStringList, refusal);
        QVERIFY(own(served));
        XLink link;
        QVERIFY(link.ok());
        SelectionReader reader(link, -1);
        platform::ClipboardReading reading;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(reader.read(link.atom("CLIPBOARD"), reading), SelectionReader::Outcome::Done);
        QVERIFY(timer.elapsed() < readStepTimeoutMs + 1000); // one deadline at most
        QCOMPARE(reading.hasText, hasText);
        QCOMPARE(reading.text, text);
        QCOMPARE(reading.hasPicture, hasPicture);
        const bool pictureRefused = refusal.contains(QStringLiteral("画像"));
        QCOMPARE(!reading.picture.isNull(), hasPicture && !pictureRefused);
        QCOMPARE(reading.refusal.isEmpty(), refusal.isEmpty());
        for (const QString &part : std::as_const(refusal))
            QVERIFY2(reading.refusal.contains(part), qPrintable(reading.refusal));
    }

    // A password manager's mark: the copy is a secret, and nothing else of
    // it is read; a mark that cannot be read counts as one.
    void passwordHint_data()
    {
        QTest::addColumn<Served>("hint");
        QTest::addColumn<bool>("secret");
        const QByteArray target = platform::passwordHintTarget;
        QTest::newRow("secret") << Served{target, target, "secret"} << true;
        QTest::newRow("secret, with a line break") << Served{target, target, "secret\n"} << true;
        QTest::newRow("another word") << Served{target, target, "public"} << false;
        QTest::newRow("never answered") << Served{target, {}, {}} << true;
        QTest::newRow("more than a word") << Served{target, target, QByteArray(4096, 's')} << true;
        QTest::newRow("announced in pieces") << Served{target, "INCR", "6"} << true;
    }

    void passwordHint()
    {
        QFETCH(Served, hint);
        QFETCH(bool, secret);
        QVERIFY(own({{"UTF8_STRING", "UTF8_STRING", "hunter2"},
                     {"image/png", "image/png", testing::validPng()},
                     hint}));
        XLink link;
        SelectionReader reader(link, -1);
        platform::ClipboardReading reading;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(reader.read(link.atom("CLIPBOARD"), reading), SelectionReader::Outcome::Done);
        QVERIFY(timer.elapsed() < readStepTimeoutMs + 1000);
        QCOMPARE(reading.secret, secret);
        QCOMPARE(reading.hasText, !secret);
        QCOMPARE(reading.text, secret ? QString() : QStringLiteral("hunter2"));
        QCOMPARE(reading.hasPicture, !secret);
        QCOMPARE(reading.picture.isNull(), secret);
    }

    // COMPOUND_TEXT as X programs write it, and as they should not: a text
    // always comes back, decoded by libX11 as far as it goes.
    void decodesCompoundText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ASCII") << QByteArray("plain\r\n") << QStringLiteral("plain\r\n");
        QTest::newRow("Latin-1 right half at start") << compoundText << compoundTextDecoded;
        QTest::newRow("JIS X 0208 in the left half, back to ASCII")
            << QByteArray("\x1b$(BF|K\\8l\x1b(B!") << QStringLiteral("日本語!");
        QTest::newRow("a UTF-8 segment") << QByteArray("a\x1b%G\xf0\x9f\x98\x80\x1b%@b")
                                         << QStringLiteral("a😀b");
        QTest::newRow("pieces of a list keep their NUL") << QByteArray("a\0b", 3)
                                                         << QString::fromUtf16(u"a\0b", 3);
        // Hostile or broken data: what is whole comes through.
        QTest::newRow("unknown set") << QByteArray("a\x1b$(Z!!b") << QStringLiteral("a!!b");
        QTest::newRow("escape cut short") << QByteArray("a\x1b$") << QStringLiteral("a\x1b$");
        QTest::newRow("half a double-byte character") << QByteArray("abc\x1b$)B\xc6")
                                                      << QStringLiteral("abc");
        QTest::newRow("a UTF-8 segment of garbage") << QByteArray("abc\x1b%G\xff\xfe\x80")
                                                    << QStringLiteral("abc");
    }

    void decodesCompoundText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeReceivedText(xSession().display().toLocal8Bit(), "COMPOUND_TEXT", bytes),
                 text);
    }
};

KORVANE_X11_TEST_MAIN(SelectionReaderTest)
#include "test_x11_selection_reader.moc"
