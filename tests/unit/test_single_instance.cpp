// The request a later start sends the running korvane: its activation
// token travels with it, and nothing but a plain token does.
#include "app/single_instance.h"

#include <QTest>

#include <optional>

using namespace korvane;

Q_DECLARE_METATYPE(std::optional<QByteArray>)

class SingleInstanceRequestTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A token containing a line break, or one longer than maxTokenBytes, is dropped, and the
    // request goes out as a bare show line. Reading the line back returns the token that was sent,
    // or an empty one.
    void requestLine_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("no token") << QByteArray() << QByteArray("show\n");
        QTest::newRow("a token") << QByteArray("sway-7f3a_9") << QByteArray("show sway-7f3a_9\n");
        QTest::newRow("a line break would end the request")
            << QByteArray("a\nshow b") << QByteArray("show\n");
        QTest::newRow("too long") << QByteArray(app::maxTokenBytes + 1, 't')
                                  << QByteArray("show\n");
    }

    void requestLine()
    {
        QFETCH(QByteArray, token);
        QFETCH(QByteArray, line);
        QCOMPARE(app::showRequestLine(token), line);
        // A bare show line still reads as a request: it yields an empty token, not an empty
        // optional.
        const QByteArray expected = line == "show\n" ? QByteArray() : token;
        QCOMPARE(app::activationTokenOf(line), std::optional(expected));
    }

    // An empty optional means the line is not a show request at all: another word, a longer word,
    // or no closing newline. An empty token means a show request whose token was unusable: two
    // words, a control character, or bytes above 0x7f. A token of exactly maxTokenBytes is still
    // accepted.
    void readsRequests_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<std::optional<QByteArray>>("token");
        const std::optional<QByteArray> shownWithout = QByteArray();
        QTest::newRow("as older korvanes ask") << QByteArray("show\n") << shownWithout;
        QTest::newRow("with a token") << QByteArray("show abc\n")
                                      << std::optional(QByteArray("abc"));
        QTest::newRow("the longest token")
            << QByteArray("show ") + QByteArray(app::maxTokenBytes, 'x') + '\n'
            << std::optional(QByteArray(app::maxTokenBytes, 'x'));
        QTest::newRow("two words") << QByteArray("show a b\n") << shownWithout;
        QTest::newRow("a control character") << QByteArray("show a\x01z\n") << shownWithout;
        QTest::newRow("beyond ASCII") << QByteArray("show \xc3\xa9\n") << shownWithout;
        QTest::newRow("another request") << QByteArray("hide\n") << std::optional<QByteArray>();
        QTest::newRow("a longer word") << QByteArray("showing\n") << std::optional<QByteArray>();
        QTest::newRow("cut short") << QByteArray("show abc") << std::optional<QByteArray>();
    }

    void readsRequests()
    {
        QFETCH(QByteArray, line);
        QFETCH(std::optional<QByteArray>, token);
        QCOMPARE(app::activationTokenOf(line), token);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceRequestTest)
#include "test_single_instance.moc"
