// The server thread against a private X server: commands carried out in
// the order given, the clipboard lost to another program (and the item let
// go but for a transfer under way), a picture's PNG made before the first
// paste, and the serve loop going on after an event it could not handle.
#include "platform/offer.h"
#include "platform/x11/selection_server.h"
#include "platform/x11/serve_loop.h"
#include "platform/x11/server_thread.h"
#include "tests/support/fake_services.h"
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

// A paste of our own that takes the pieces of an incremental transfer only
// when told: a transfer under way for as long as the test likes.
class SlowPaste {
public:
    // Asks for `target`; false when no transfer in pieces began.
    bool start(const QByteArray &target)
    {
        xcb_connection_t *c = m_link.connection();
        xcb_convert_selection(c, m_link.window(), m_link.atom("CLIPBOARD"), m_link.atom(target),
                              m_property, XCB_CURRENT_TIME);
        m_link.flush();
        Event event;
        while (m_link.next(3000, -1, event) == XLink::Wait::Event) {
            if (eventType(event.get()) == XCB_SELECTION_NOTIFY)
                return take() == m_link.atom("INCR"); // taking it asks for the first piece
        }
        return false;
    }
    // The next piece; false at the end, or when none came.
    bool nextPiece()
    {
        Event event;
        while (m_link.next(3000, -1, event) == XLink::Wait::Event) {
            const auto *e = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
            if (eventType(event.get()) == XCB_PROPERTY_NOTIFY && e->atom == m_property
                && e->state == XCB_PROPERTY_NEW_VALUE) {
                const qsizetype before = m_received.size();
                take();
                return m_received.size() > before;
            }
        }
        return false;
    }
    const QByteArray &received() const { return m_received; }

private:
    // Reads and deletes the property; its type.
    xcb_atom_t take()
    {
        xcb_connection_t *c = m_link.connection();
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 1, m_link.window(), m_property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                1 << 26),
            nullptr));
        m_link.flush();
        if (!reply)
            return XCB_NONE;
        if (reply->type != m_link.atom("INCR"))
            m_received.append(static_cast<const char *>(xcb_get_property_value(reply.get())),
                              xcb_get_property_value_length(reply.get()));
        return reply->type;
    }

    XLink m_link;
    xcb_atom_t m_property = m_link.atom("_KORVANE_TEST_PASTE");
    QByteArray m_received;
};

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

    // Once another program takes the clipboard the item goes at once; a
    // transfer under way keeps only the data it sends, and ends whole.
    void letGoWhenAnotherProgramTakesIt()
    {
        ServerThread server;
        QString text(20 * 1024 * 1024, QLatin1Char('x')); // more than one piece holds
        text[5] = QChar(0x3042);
        auto offer = std::make_shared<Offer>(text, true, testing::patternImage(640, 480));
        const std::weak_ptr<Offer> alive = offer;
        server.own(std::move(offer));
        QTRY_VERIFY_WITH_TIMEOUT(server.served() == alive.lock(), 3000);
        SlowPaste paste;
        QVERIFY(paste.start("UTF8_STRING"));

        xSession().offerText(QStringLiteral("取る"));
        QTRY_VERIFY_WITH_TIMEOUT(alive.expired(), 3000);
        while (paste.nextPiece()) {
        }
        QCOMPARE(paste.received().size(), text.toUtf8().size());
        QCOMPARE(paste.received(), text.toUtf8());
    }

    // A picture's PNG is made as soon as it is served: the first paste
    // finds it ready, and one that comes while it is being made gets that
    // same encoding.
    void pngMadeAhead_data()
    {
        QTest::addColumn<bool>("waitFirst");
        QTest::newRow("paste once it is made") << true;
        QTest::newRow("paste at once") << false;
    }

    void pngMadeAhead()
    {
        QFETCH(bool, waitFirst);
        ServerThread server;
        const QImage picture = testing::noisyPicture(3840, 2160, 4);
        const auto offer = std::make_shared<Offer>(QString(), false, picture);
        server.own(offer);
        if (waitFirst)
            QTRY_COMPARE_WITH_TIMEOUT(offer->madeCount(), 1, 20000);
        const testing::XSession::Result pasted =
            xSession().readClipboard(QStringLiteral("image/png"), 20000);
        QCOMPARE(pasted.exitCode, 0);
        QCOMPARE(offer->madeCount(), 1);
        Offer::Data made;
        QCOMPARE(offer->data("image/png", made), Offer::State::Ready);
        QVERIFY(pasted.out == made.bytes);
        QCOMPARE(QImage::fromData(pasted.out, "PNG").convertToFormat(picture.format()), picture);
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
