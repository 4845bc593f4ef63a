// The Wayland clipboard over ext-data-control-v1, against a compositor
// fixture of our own (no compositor of Debian 12 offers that protocol):
// reading, serving, the deadlines, and the holder after korvane.
#include "platform/platform_error.h"
#include "platform/wayland/data_control_rules.h"
#include "platform/wayland/encoded_item.h"
#include "platform/wayland/wayland_clipboard.h"
#include "platform/x11/clipboard_rules.h"
#include "tests/support/data_control_fixture.h"
#include "tests/support/fake_services.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

using namespace korvane;
using platform::wayland::DataControlKind;
using platform::wayland::WaylandClipboard;
using testing::DataControlFixture;

namespace {

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage rgb(const std::optional<QByteArray> &bytes, const char *format)
{
    return bytes ? QImage::fromData(*bytes, format).convertToFormat(QImage::Format_RGB32) : QImage();
}

} // namespace

Q_DECLARE_METATYPE(DataControlFixture::Answer)

class WaylandDataControlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DataControlFixture> fixture;
    std::unique_ptr<WaylandClipboard> clipboard;

    std::unique_ptr<WaylandClipboard> connect()
    {
        return WaylandClipboard::create(
            {fixture->socket(), qEnvironmentVariable("KORVANE_WAYLAND_HOLDER")});
    }

    QString textOrFailure()
    {
        try {
            return clipboard->text();
        } catch (const platform::PlatformError &error) {
            return error.message();
        }
    }

private Q_SLOTS:
    void init()
    {
        fixture = std::make_unique<DataControlFixture>();
        QVERIFY(fixture->isRunning());
        clipboard = connect();
        QVERIFY(clipboard);
    }

    void cleanup()
    {
        clipboard.reset();
        fixture.reset();
    }

    void prefersExtWhenBothAreOffered()
    {
        QCOMPARE(clipboard->protocol(), DataControlKind::Ext);
        QCOMPARE(clipboard->protocolVersion(), 1u);
        clipboard.reset();
        fixture.reset();
        fixture = std::make_unique<DataControlFixture>(true);
        clipboard = connect(); // would fail on the fixture's wlr manager
        QVERIFY(clipboard);
        QCOMPARE(clipboard->protocol(), DataControlKind::Ext);
        fixture->setSelection({{"text/plain;charset=utf-8", "ext"}});
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("ext"), 3000);
    }

    void noManagerNoClipboard()
    {
        QVERIFY(!WaylandClipboard::create({"korvane-no-such-compositor", {}}));
    }

    void readsTextAndPicture()
    {
        const QImage picture = testing::patternImage(64, 48, 2);
        fixture->setSelection({{"text/html", "<b>no</b>"},
                               {"text/plain;charset=utf-8", QStringLiteral("両方\r\n").toUtf8()},
                               {"image/png", png(picture)}});
        QTRY_VERIFY_WITH_TIMEOUT(clipboard->hasPicture(), 3000);
        QVERIFY(clipboard->hasText());
        QCOMPARE(clipboard->text(), QStringLiteral("両方\r\n"));
        QCOMPARE(clipboard->picture().convertToFormat(QImage::Format_RGB32), picture);

        // A picture that does not decode is there, but null.
        fixture->setSelection({{"image/png", "\x89PNG garbage"}});
        QTRY_VERIFY_WITH_TIMEOUT(!clipboard->hasText(), 3000);
        QVERIFY(clipboard->hasPicture());
        QVERIFY(clipboard->picture().isNull());

        fixture->clearSelection();
        QTRY_VERIFY_WITH_TIMEOUT(!clipboard->hasPicture(), 3000);
    }

    // The primary selection (middle-click) is not the clipboard.
    void primarySelectionIsNotRead()
    {
        fixture->setSelection({{"text/plain", "clipboard"}});
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("clipboard"), 3000);
        QSignalSpy arrived(clipboard.get(), &WaylandClipboard::readingArrived);
        fixture->setPrimarySelection({{"text/plain", "primary"}});
        QVERIFY(!arrived.wait(500));
        fixture->setSelection({{"text/plain", "next"}});
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("next"), 3000);
    }

    // Hostile owners: queries never wait, and past the deadline or the size
    // limit the reading fails with a message for the user until the next
    // change.
    void hostileOwner_data()
    {
        QTest::addColumn<DataControlFixture::Answer>("answer");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<qint64>("atLeastMs");
        QTest::newRow("never writes") << DataControlFixture::Answer::NeverWrites
                                      << QStringLiteral("応答しない")
                                      << platform::x11::readStepTimeoutMs;
        QTest::newRow("writes without end") << DataControlFixture::Answer::Endless
                                            << QStringLiteral("大きすぎる") << qint64(0);
    }

    void hostileOwner()
    {
        QFETCH(DataControlFixture::Answer, answer);
        QFETCH(QString, failure);
        QFETCH(qint64, atLeastMs);

        fixture->setSelection({{"text/plain", "before"}});
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("before"), 3000);
        QSignalSpy arrived(clipboard.get(), &WaylandClipboard::readingArrived);
        QElapsedTimer timer;
        timer.start();
        fixture->setSelection({{"text/plain;charset=utf-8", {}}}, answer);
        // The window's queries answer at once from the last reading.
        QCOMPARE(clipboard->text(), QStringLiteral("before"));
        QVERIFY(timer.elapsed() < 50);
        QVERIFY(arrived.wait(int(platform::x11::readStepTimeoutMs) + 5000));
        QVERIFY2(timer.elapsed() >= atLeastMs - 100, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(textOrFailure().contains(failure), qPrintable(textOrFailure()));
        QVERIFY_THROWS_EXCEPTION(platform::PlatformError, clipboard->hasText());
        QVERIFY(!arrived.wait(500)); // not read again while it stays
        fixture->setSelection({{"text/plain", "after"}});
        QTRY_COMPARE_WITH_TIMEOUT(textOrFailure(), QStringLiteral("after"), 3000);
    }

    // A change while a read waits on a silent owner ends that read: the new
    // content is read at once, and the abandoned read reports nothing.
    void changeEndsAReadUnderWay()
    {
        fixture->setSelection({{"text/plain", {}}}, DataControlFixture::Answer::NeverWrites);
        QSignalSpy arrived(clipboard.get(), &WaylandClipboard::readingArrived);
        QTest::qWait(300);
        QElapsedTimer timer;
        timer.start();
        fixture->setSelection({{"text/plain", "new"}});
        QTRY_COMPARE_WITH_TIMEOUT(textOrFailure(), QStringLiteral("new"), 1000);
        QVERIFY(timer.elapsed() < 1000);
        QTest::qWait(int(platform::x11::readStepTimeoutMs));
        QCOMPARE(textOrFailure(), QStringLiteral("new"));
    }

    // What korvane puts is the clipboard's, served to other programs in
    // every mime type it offers, each encoded once.
    void servesWhatItPuts()
    {
        const QString text = QStringLiteral("渡す\r\nテキスト");
        const QImage picture = testing::patternImage(320, 240, 6);
        clipboard->put(text, picture);
        QCOMPARE(clipboard->text(), text);
        QTRY_COMPARE_WITH_TIMEOUT(fixture->selectionOwner(), DataControlFixture::Owner::Client, 3000);
        QCOMPARE(fixture->selectionMimeTypes(), platform::wayland::textMimeTypes()
                                                    + platform::wayland::pictureMimeTypes());
        // korvane does not read its own item back: nothing is encoded for that.
        QTest::qWait(300);
        QCOMPARE(clipboard->servedItem()->madeCount(), 0);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(QString::fromUtf8(fixture->paste("text/plain;charset=utf-8").value()), text);
            QCOMPARE(rgb(fixture->paste("image/png"), "PNG"), picture);
            QCOMPARE(rgb(fixture->paste("image/bmp"), "BMP"), picture);
        }
        QCOMPARE(fixture->paste("image/gif").value(), QByteArray()); // not offered: closed at once
        QCOMPARE(clipboard->servedItem()->madeCount(), 3);

        clipboard->clear();
        QTRY_COMPARE_WITH_TIMEOUT(fixture->selectionOwner(), DataControlFixture::Owner::Nobody, 3000);
        QVERIFY(!clipboard->hasText());
    }

    // A receiver that never reads neither blocks the others nor keeps its
    // pipe: after the stall deadline it gets what was written and the end.
    void receiverThatNeverReads()
    {
        QByteArray big(8 * 1024 * 1024, 'r');
        clipboard->put(QString::fromLatin1(big), QImage());
        QTRY_COMPARE_WITH_TIMEOUT(fixture->selectionOwner(), DataControlFixture::Owner::Client, 3000);
        const int stuck = fixture->pasteWithoutReading("text/plain");
        QVERIFY(stuck >= 0);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(fixture->paste("UTF8_STRING").value(), big);
        QVERIFY(timer.elapsed() < 3000);
        QCOMPARE(clipboard->text().size(), big.size()); // the window never waited

        // Given up after the stall deadline: what the pipe held, then the end.
        QTest::qWait(int(platform::x11::transferStallTimeoutMs + 1000 - timer.elapsed()));
        const std::optional<QByteArray> partial = testing::readToEnd(stuck, 1000);
        ::close(stuck);
        QVERIFY(partial);
        QVERIFY(!partial->isEmpty());
        QVERIFY(partial->size() < big.size());
    }

    // Another program taking the clipboard cancels korvane's source: its
    // content is read as anyone else's.
    void anotherProgramTakesOver()
    {
        clipboard->put(QStringLiteral("ours"), QImage());
        QTRY_COMPARE_WITH_TIMEOUT(fixture->selectionOwner(), DataControlFixture::Owner::Client, 3000);
        fixture->setSelection({{"text/plain", "theirs"}});
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("theirs"), 3000);
        QCOMPARE(fixture->cancelledSources(), 1);
    }

    // After korvane the holder serves its item through the same protocol,
    // until another program takes the clipboard.
    void holderKeepsTheItem()
    {
        QVERIFY2(!qEnvironmentVariable("KORVANE_WAYLAND_HOLDER").isEmpty(), "the holder is needed");
        const QImage picture = testing::patternImage(200, 100, 8);
        clipboard->put(QStringLiteral("残る"), picture);
        QTRY_COMPARE_WITH_TIMEOUT(fixture->selectionOwner(), DataControlFixture::Owner::Client, 3000);
        QCOMPARE(rgb(fixture->paste("image/png"), "PNG"), picture);
        const QByteArray display = qgetenv("WAYLAND_DISPLAY");
        qputenv("WAYLAND_DISPLAY", fixture->socket()); // the holder finds the compositor so
        clipboard.reset();
        qputenv("WAYLAND_DISPLAY", display);

        QCOMPARE(fixture->selectionOwner(), DataControlFixture::Owner::Client);
        QCOMPARE(fixture->cancelledSources(), 1); // korvane's own, taken over by the holder
        QCOMPARE(QString::fromUtf8(fixture->paste("text/plain").value()), QStringLiteral("残る"));
        QCOMPARE(rgb(fixture->paste("image/png"), "PNG"), picture);
        fixture->setSelection({{"text/plain", "next"}});
        QCOMPARE(fixture->cancelledSources(), 2);
        // The holder ends; its source goes with it and nothing changes.
        QTest::qWait(300);
        QCOMPARE(fixture->paste("text/plain").value(), QByteArray("next"));
    }
};

QTEST_GUILESS_MAIN(WaylandDataControlTest)
#include "test_wayland_data_control.moc"
