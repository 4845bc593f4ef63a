// korvane on a real Wayland compositor (headless sway, zwlr-data-control
// version 2) with another program's window focused: the clipboard cell
// follows what other programs copy, transfers move the item in and out of
// the clipboard, the item outlives korvane, an owner that never answers
// never freezes the window, a password manager's copy is never shown nor
// kept, and a second start raises korvane with its activation token.
#include "tests/support/fake_services.h"
#include "tests/support/wayland_session.h"

#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

using namespace korvane;
using testing::digestOf;
using testing::KorvaneOnWayland;
using testing::WaylandSession;

namespace {

const QString appId = QStringLiteral("io.github.korvane.korvane");
// The monitor reads the clipboard every half second.
constexpr int tickMs = 500;

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}


QString pictureDigest(const QJsonObject &slot)
{
    return slot[QStringLiteral("picture")].toObject()[QStringLiteral("digest")].toString();
}

} // namespace

class EndToEndWaylandTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WaylandSession> session;
    std::unique_ptr<KorvaneOnWayland> korvane;
    QProcess *focused = nullptr;

    // A click at a point of korvane's main window, in its own pixels.
    void clickInWindow(int x, int y)
    {
        const QRect window = session->windowRect(appId);
        QVERIFY(window.isValid());
        QVERIFY(session->click(window.topLeft() + QPoint(x, y)));
    }

    void startKorvane()
    {
        korvane = std::make_unique<KorvaneOnWayland>(
            *session, QString(), [](QProcessEnvironment &env) {
                env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.plugin=true"));
            });
        QVERIFY(korvane->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(
            korvane->state()[QStringLiteral("cont")].toObject()[QStringLiteral("visible")].toBool(),
            10000);
        QTRY_VERIFY(session->windowRect(appId).isValid());
    }

    void focusElsewhere()
    {
        QCOMPARE(session->sway({QStringLiteral("[app_id=foot]"), QStringLiteral("focus")}).exitCode,
                 0);
        QTRY_COMPARE(session->focusedAppId(), QStringLiteral("foot"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        session = std::make_unique<WaylandSession>();
        QVERIFY2(session->isRunning(), "sway is needed for the Wayland end-to-end tests");
        QVERIFY(session->addPointer()); // for the clicks
    }

    void cleanupTestCase() { session.reset(); }

    void init()
    {
        startKorvane();
        if (QTest::currentTestFailed())
            return;
        // Another program has the focus from here on.
        focused = session->openFocusedWindow();
        QVERIFY(focused);
    }

    void cleanup()
    {
        if (korvane && korvane->isRunning())
            QVERIFY(korvane->closeAndWait());
        korvane.reset();
        if (focused)
            session->end(focused);
        focused = nullptr;
    }

    // With no platform chosen, korvane runs on Wayland itself: the
    // compositor offers a data-control manager.
    void runsNativelyOnWayland()
    {
        QVERIFY(korvane->closeAndWait());
        const QByteArray log = korvane->errors();
        QVERIFY2(log.contains("pluginNamesWithArguments \"wayland\""), log.constData());
    }

    // What other programs copy reaches the clipboard cell by the next tick,
    // while another program has the focus.
    void cellFollowsCopiesInTheBackground()
    {
        const QString text = QStringLiteral("日本語のテキスト\r\nline 2");
        QElapsedTimer timer;
        session->copy(text.toUtf8());
        timer.start();
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(), text,
                                  2 * tickMs);
        qInfo("text shown after %lld ms", timer.elapsed());
        QVERIFY(korvane->slot(0)[QStringLiteral("picture")].isNull());

        const QImage picture = testing::patternImage(160, 120, 7);
        session->copy(png(picture), QStringLiteral("image/png"));
        timer.start();
        QTRY_COMPARE_WITH_TIMEOUT(pictureDigest(korvane->slot(0)), digestOf(picture), 2 * tickMs);
        qInfo("picture shown after %lld ms", timer.elapsed());
        QCOMPARE(korvane->slot(0)[QStringLiteral("text")].toString(), QString());
        QCOMPARE(session->focusedAppId(), QStringLiteral("foot"));
    }

    // "1>" moves the item into Data1 and empties the clipboard; "<" puts it
    // back, the same bytes and pixels.
    void transfersMoveTheItem_data()
    {
        QTest::addColumn<bool>("isPicture");
        QTest::newRow("text") << false;
        QTest::newRow("picture") << true;
    }

    void transfersMoveTheItem()
    {
        QFETCH(bool, isPicture);
        const QByteArray text = QStringLiteral("移す\r\nテキスト").toUtf8();
        const QImage picture = testing::patternImage(200, 150, 11);
        const QString mimeType = isPicture ? QStringLiteral("image/png") : QString();
        session->copy(isPicture ? png(picture) : text, mimeType);
        if (isPicture)
            QTRY_COMPARE_WITH_TIMEOUT(pictureDigest(korvane->slot(0)), digestOf(picture), 3000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(),
                                      QString::fromUtf8(text), 3000);

        clickInWindow(11, 113); // "1>"
        if (isPicture)
            QTRY_COMPARE_WITH_TIMEOUT(pictureDigest(korvane->slot(1)), digestOf(picture), 3000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(1)[QStringLiteral("text")].toString(),
                                      QString::fromUtf8(text), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(session->pasteTypes().isEmpty(), 3000);
        QVERIFY(session->paste().exitCode != 0); // nothing is copied
        QCOMPARE(korvane->slot(0)[QStringLiteral("text")].toString(), QString());
        QVERIFY(korvane->slot(0)[QStringLiteral("picture")].isNull());

        focusElsewhere();
        clickInWindow(106, 111); // "<" under Data1
        QTRY_VERIFY_WITH_TIMEOUT(!session->pasteTypes().isEmpty(), 3000);
        if (isPicture) {
            const QImage back = QImage::fromData(session->paste(mimeType).out, "PNG");
            QCOMPARE(back.convertToFormat(QImage::Format_RGB32), picture);
        } else {
            QCOMPARE(session->paste().out, text);
        }
        QVERIFY(korvane->slot(1)[QStringLiteral("picture")].isNull());
        QCOMPARE(korvane->slot(1)[QStringLiteral("text")].toString(), QString());
        // Its own item stays in the cell, and on the clipboard, while another
        // program has the focus.
        focusElsewhere();
        QTest::qWait(3 * tickMs);
        QCOMPARE(korvane->slot(0)[QStringLiteral("text")].toString(),
                 isPicture ? QString() : QString::fromUtf8(text));
        QVERIFY(!session->pasteTypes().isEmpty());
    }

    // After korvane ends its last item stays pasteable, served by its
    // holder until another program copies something.
    void itemOutlivesKorvane()
    {
        const QImage picture = testing::patternImage(640, 480, 12);
        const QString path = session->tempPath(QStringLiteral("outlive.png"));
        QVERIFY(picture.save(path, "PNG"));
        const QJsonObject put = korvane->ask(
            "put {\"text\": \"残る\\r\\n\", \"picture\": \"" + QFile::encodeName(path) + "\"}");
        QVERIFY2(put[QStringLiteral("put")].toBool(), qPrintable(put[QStringLiteral("error")].toString()));
        QTRY_VERIFY_WITH_TIMEOUT(!session->pasteTypes().isEmpty(), 3000);

        QVERIFY(korvane->closeAndWait());
        // The previous test's holder goes once it sees the put above take
        // the clipboard: on a loaded machine that may come a little later.
        QTRY_COMPARE_WITH_TIMEOUT(session->holders().size(), 1, 5000);
        QCOMPARE(QString::fromUtf8(session->paste().out), QStringLiteral("残る\r\n"));
        const QImage back = QImage::fromData(session->paste(QStringLiteral("image/png")).out, "PNG");
        QCOMPARE(back.convertToFormat(QImage::Format_RGB32), picture);

        session->copy(QByteArrayLiteral("next"));
        QTRY_VERIFY_WITH_TIMEOUT(session->holders().isEmpty(), 5000);
        QCOMPARE(session->paste().out, QByteArray("next"));
    }

    // An owner that never answers: the window keeps handling events (never
    // 1 s late) and the cell keeps its item; the next copy is read as usual.
    void ownerThatNeverAnswersNeverFreezesTheWindow()
    {
        session->copy(QByteArrayLiteral("前"));
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(),
                                  QStringLiteral("前"), 3000);
        korvane->ask("latency");
        QProcess *silent = session->start(
            WaylandSession::helper(QStringLiteral("korvane_wayland_silent_owner")), {}, {}, "ready");
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            const QJsonObject latency = korvane->ask("latency", 2000);
            QVERIFY(latency.contains(QStringLiteral("maxLatenessMs")));
            QVERIFY2(latency[QStringLiteral("maxLatenessMs")].toInteger() < 1000,
                     qPrintable(QString::number(latency[QStringLiteral("maxLatenessMs")].toInteger())));
            QTest::qWait(250);
        }
        QCOMPARE(korvane->slot(0)[QStringLiteral("text")].toString(), QStringLiteral("前"));
        session->copy(QByteArrayLiteral("後"));
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(),
                                  QStringLiteral("後"), 3000);
        session->end(silent);
    }

    // A second start hands its activation token (what a launcher gives
    // the program it starts) to the running korvane, whose window the
    // compositor then raises and focuses; without a token it leaves the
    // focus where it is.
    void secondStartRaisesWithItsToken_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::newRow("launched with a token") << true;
        QTest::newRow("without one") << false;
    }

    void secondStartRaisesWithItsToken()
    {
        QFETCH(bool, withToken);
        // sway's default only marks the window urgent.
        QCOMPARE(session->sway({QStringLiteral("focus_on_window_activation"),
                                QStringLiteral("focus")})
                     .exitCode,
                 0);
        QProcessEnvironment launch;
        if (withToken) {
            const WaylandSession::Result token = session->run(
                WaylandSession::helper(QStringLiteral("korvane_wayland_activation_token")), {});
            QCOMPARE(token.exitCode, 0);
            launch.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"),
                          QString::fromLatin1(token.out.trimmed()));
        }
        QCOMPARE(session->focusedAppId(), QStringLiteral("foot"));
        QProcess *second =
            session->start(qEnvironmentVariable("KORVANE_BINARY"), {}, {}, {}, launch);
        QVERIFY(second->waitForFinished(10000));
        // Handed over to the running korvane; what it said tells why not.
        QVERIFY2(second->exitCode() == 0, second->readAll().right(4000).constData());
        if (withToken) {
            QTRY_COMPARE_WITH_TIMEOUT(session->focusedAppId(), appId, 3000);
        } else {
            QTest::qWait(1000);
            QCOMPARE(session->focusedAppId(), QStringLiteral("foot"));
        }
        QVERIFY(korvane->isRunning());
    }

    // A password manager's copy is masked in the clipboard cell, "2>"
    // stores nothing and leaves it on the clipboard, and nothing of it is
    // written where korvane keeps its cells.
    void aSecretIsNeverShownNorKept()
    {
        const QString kept = QStringLiteral("前から");
        session->copy(kept.toUtf8());
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(), kept, 3000);
        clickInWindow(11, 113); // "1>"
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(1)[QStringLiteral("text")].toString(), kept, 3000);

        const QString secret = QStringLiteral("pa55-秘密の言葉");
        QProcess *owner = session->start(
            WaylandSession::helper(QStringLiteral("korvane_wayland_secret_owner")), {secret}, {},
            "ready");
        QVERIFY(owner);
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(),
                                  QStringLiteral("●●●●●●"), 3000);
        QCOMPARE(korvane->state()[QStringLiteral("clipboardTip")].toString(),
                 QStringLiteral("パスワードは表示・保管しません"));
        QVERIFY(korvane->slot(0)[QStringLiteral("picture")].isNull());

        const int notices = korvane->state()[QStringLiteral("notices")].toInt();
        clickInWindow(32, 113); // "2>"
        QTRY_COMPARE_WITH_TIMEOUT(korvane->state()[QStringLiteral("notices")].toInt(), notices + 1,
                                  3000);
        QVERIFY(korvane->slot(2)[QStringLiteral("text")].toString().isEmpty());
        QCOMPARE(QString::fromUtf8(session->paste().out), secret); // still the password manager's
        QVERIFY(korvane->closeAndWait());

        QDirIterator files(session->runtimeDir() + QStringLiteral("/data"),
                           QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(secret.toUtf8()), qPrintable(file.fileName()));
        }
        session->end(owner);
        // What was kept before is still there.
        startKorvane();
        QCOMPARE(korvane->slot(1)[QStringLiteral("text")].toString(), kept);
        QVERIFY(korvane->slot(2)[QStringLiteral("text")].toString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(EndToEndWaylandTest)
#include "test_e2e_wayland.moc"
