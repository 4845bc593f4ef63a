// The hand-over at exit against a private X server: the item stays
// pasteable through a clipboard manager or korvane's holder, whatever the
// manager does, and an exit after the X server went does not wait.
#include "platform/x11/exit_hand_over.h"
#include "platform/offer.h"
#include "platform/x11/server_thread.h"
#include "tests/x11/x11_test.h"

#include <QElapsedTimer>

using namespace korvane;
using namespace korvane::platform::x11;
using korvane::platform::Offer;
using testing::XSession;

namespace {

enum class Manager { None, Copies, Refuses, NeverAnswers };

const QString holder = QStringLiteral(KORVANE_HOLDER);

} // namespace

Q_DECLARE_METATYPE(Manager)
Q_DECLARE_METATYPE(korvane::platform::x11::Kept)

class ExitHandOverTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsTheItem_data()
    {
        QTest::addColumn<Manager>("manager");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<Kept>("kept");
        // Only the first four rows keep ownership until exit; in the last row, another program's
        // copy must survive instead, and the expected result is NotOwned.
        QTest::newRow("no clipboard manager") << Manager::None << true << Kept::ByHolder;
        QTest::newRow("a manager copies it") << Manager::Copies << true << Kept::ByManager;
        QTest::newRow("the manager refuses") << Manager::Refuses << true << Kept::ByHolder;
        QTest::newRow("the manager never answers") << Manager::NeverAnswers << true
                                                   << Kept::ByHolder;
        QTest::newRow("another program took the clipboard") << Manager::None << false
                                                             << Kept::NotOwned;
    }

    void keepsTheItem()
    {
        QFETCH(Manager, manager);
        QFETCH(bool, owned);
        QFETCH(Kept, kept);
        XSession x; // its own: the holder serves until its X server goes
        QVERIFY(x.isRunning());
        testing::UseDisplay display(x);
        // The first two entries are empty. None never reads its entry, and Copies gets an empty
        // mode, which becomes an empty argument list.
        const QStringList modes{{}, {}, QStringLiteral("--refuse"), QStringLiteral("--silent")};
        if (manager != Manager::None) {
            const QString mode = modes[int(manager)];
            x.start(XSession::helper(QStringLiteral("korvane_clipboard_manager")),
                    mode.isEmpty() ? QStringList() : QStringList{mode}, {}, "ready");
        }

        const QString text = QStringLiteral("残す\r\n文字");
        const QString other = QStringLiteral("他");
        {
            ServerThread server;
            const auto offer = std::make_shared<Offer>(text, true, QImage());
            server.own(offer);
            QTRY_VERIFY_WITH_TIMEOUT(server.served() == offer, 3000);
            if (!owned) {
                // A second owner takes the clipboard. served() turning null shows that the server
                // noticed it lost ownership before the hand-over is tried.
                x.offerText(other);
                QTRY_VERIFY_WITH_TIMEOUT(!server.served(), 3000);
            }
            QCOMPARE(keepAfterExit(server, holder), kept);
        }
        const XSession::Result read = x.readClipboard();
        QCOMPARE(read.exitCode, 0);
        // The text carries "\r\n" and non-ASCII characters, so it must come back byte for byte
        // from whoever kept it.
        QCOMPARE(QString::fromUtf8(read.out), owned ? text : other);
    }

    void exitAfterTheServerWent()
    {
        auto x = std::make_unique<XSession>();
        QVERIFY(x->isRunning());
        std::unique_ptr<ServerThread> server;
        {
            // The display is switched only while the server is constructed; the server stays
            // connected to this session afterwards.
            testing::UseDisplay display(*x);
            server = std::make_unique<ServerThread>();
        }
        const auto offer = std::make_shared<Offer>(QStringLiteral("消える"), true, QImage());
        server->own(offer);
        QTRY_VERIFY_WITH_TIMEOUT(server->served() == offer, 3000);
        x.reset();
        // The server must first see its connection break. Then served() is null, and keepAfterExit
        // has nothing to hand over.
        QTRY_VERIFY_WITH_TIMEOUT(server->broken(), 3000);
        QVERIFY(!server->served());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(keepAfterExit(*server, holder), Kept::Lost);
        // A lost connection must return at once, with no wait on a hand-over deadline.
        QVERIFY(timer.elapsed() < 1000);
        server.reset();
    }
};

KORVANE_X11_TEST_MAIN(ExitHandOverTest)
#include "test_x11_exit_hand_over.moc"
