// The server thread against a private X server: commands carried out in
// the order given, the clipboard lost to another program, and the serve
// loop going on after an event it could not handle.
#include "platform/offer.h"
#include "platform/x11/selection_server.h"
#include "platform/x11/serve_loop.h"
#include "platform/x11/server_thread.h"
#include "tests/x11/x11_test.h"

#include <atomic>
#include <new>
#include <thread>

using namespace korvane;
using namespace korvane::platform::x11;
using korvane::platform::Offer;
using korvane::testing::xSession;

namespace {

std::shared_ptr<Offer> textOffer(const QString &text)
{
    return std::make_shared<Offer>(text, true, QImage());
}

// The clipboard's text as another program pastes it; empty when it is empty.
QString pasted()
{
    const testing::XSession::Result result = xSession().readClipboard();
    return result.exitCode == 0 ? QString::fromUtf8(result.out) : QString();
}

} // namespace

class ServerThreadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandsInOrder_data()
    {
        QTest::addColumn<QStringList>("commands"); // a text is owned, an empty one clears
        QTest::addColumn<QString>("pasted");
        const QString one = QStringLiteral("一"), two = QStringLiteral("二");
        QTest::newRow("own") << QStringList{one} << one;
        QTest::newRow("own twice") << QStringList{one, two} << two;
        QTest::newRow("own, clear") << QStringList{one, QString()} << QString();
        QTest::newRow("clear, own") << QStringList{QString(), two} << two;
        QTest::newRow("own, clear, own") << QStringList{one, QString(), two} << two;
    }

    void commandsInOrder()
    {
        QFETCH(QStringList, commands);
        QFETCH(QString, pasted);
        // Another program's, to begin with. xclip says it is ready before
        // its request to own the clipboard has reached the X server.
        xSession().offerText(QStringLiteral("前"));
        QTRY_COMPARE_WITH_TIMEOUT(::pasted(), QStringLiteral("前"), 3000);
        ServerThread server;
        QVERIFY(server.running());
        for (const QString &command : std::as_const(commands)) {
            if (command.isEmpty())
                server.clear();
            else
                server.own(textOffer(command));
        }
        QTRY_COMPARE_WITH_TIMEOUT(::pasted(), pasted, 3000);
        QTest::qWait(200);
        QCOMPARE(::pasted(), pasted);
    }

    void lostToAnotherProgram()
    {
        ServerThread server;
        const std::shared_ptr<Offer> offer = textOffer(QStringLiteral("持つ"));
        server.own(offer);
        QTRY_VERIFY_WITH_TIMEOUT(server.served() == offer, 3000);
        QCOMPARE(pasted(), QStringLiteral("持つ"));
        xSession().offerText(QStringLiteral("取る"));
        QTRY_VERIFY_WITH_TIMEOUT(!server.served(), 3000);
        QVERIFY(!server.broken());
        QCOMPARE(pasted(), QStringLiteral("取る"));
    }

    // The loop as the holder runs it: an event whose handling fails (as
    // an allocation can) ends without an answer, and serving goes on.
    void servingOutlivesAFailure()
    {
        XLink link;
        Waker waker;
        QVERIFY(link.ok());
        std::atomic<bool> owning{false}, stop{false};
        std::atomic<int> failures{0};
        std::thread serving([&] {
            SelectionServer server(link, [&waker] { waker.wake(); });
            owning = server.own(textOffer(QStringLiteral("続く")));
            ServeHooks hooks;
            hooks.keepServing = [&stop] { return !stop; };
            hooks.otherEvent = [&failures](const xcb_generic_event_t *event) {
                if (eventType(event) == XCB_CLIENT_MESSAGE) {
                    ++failures;
                    throw std::bad_alloc();
                }
            };
            serveUntil(link, server, waker.fd(), hooks);
        });
        QTRY_VERIFY_WITH_TIMEOUT(owning, 3000);

        XLink other;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = link.window();
        message.type = other.atom("_KORVANE_TEST");
        char event[32] = {};
        std::memcpy(event, &message, sizeof message);
        for (int i = 0; i < 2; ++i)
            xcb_send_event(other.connection(), 0, link.window(), XCB_EVENT_MASK_NO_EVENT, event);
        other.flush();
        QTRY_COMPARE_WITH_TIMEOUT(failures.load(), 2, 3000);
        QCOMPARE(pasted(), QStringLiteral("続く"));

        stop = true;
        waker.wake();
        serving.join();
    }
};

KORVANE_X11_TEST_MAIN(ServerThreadTest)
#include "test_x11_server_thread.moc"
