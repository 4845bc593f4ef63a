// A clipboard item beyond korvane's limits: the monitor tells once when its
// reading arrives (never on its ticks, never in a flood), and "1>"…"4>"
// tell again, store nothing and leave the clipboard as it is.
#include "controls/picture_box.h"
#include "controls/text_box.h"
#include "tests/support/main_window_fixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

using namespace korvane;
using testing::FakeClipboard;

namespace {

const QString refusal = QStringLiteral(
    "クリップボードの画像が大きすぎるため、読み込めません。40000 × 40000 ピクセル（約 6104 MB）で、"
    "読み込めるのは 1024 MB（16384 × 16384 ピクセル）までです。");

} // namespace

class ClipboardRefusalTest : public QObject {
    Q_OBJECT

    testing::MainWindowFixture fixture;
    cont *&w = fixture.w;
    FakeClipboard *&clipboard = fixture.fakes.clipboard;
    const QStringList &shown() const { return fixture.fakes.notices->shown; }

    // Another program copies a text with a picture beyond the limits.
    void arriveRefused(const QString &text = QStringLiteral("説明"))
    {
        clipboard->pending = true;
        clipboard->arrive(text, QImage(), refusal);
    }

private Q_SLOTS:
    void init() { fixture.start(); }
    void cleanup() { fixture.stop(); }

    void toldOncePerArrival()
    {
        arriveRefused();
        QCOMPARE(shown(), QStringList{refusal});
        w->Timer1_Timer();
        w->Timer1_Timer();
        QCOMPARE(shown().size(), 1); // the ticks stay silent
        QCOMPARE(w->Text1->content(), QStringLiteral("説明"));
        QVERIFY(w->Picture1->picture().isNull());

        clipboard->pending = true;
        clipboard->arrive(QStringLiteral("普通"), testing::patternImage(4, 4));
        QCOMPARE(shown().size(), 1); // nothing refused, nothing told
    }

    // An owner taking the clipboard again and again does not pile notices up.
    void noFloodOfNotices()
    {
        for (int i = 0; i < 20; ++i)
            arriveRefused(QString::number(i));
        QCOMPARE(shown().size(), 1);
        QTest::qWait(2100);
        arriveRefused();
        QCOMPARE(shown().size(), 2);
    }

    void silentWithTheMonitorOff()
    {
        QTest::mouseClick(w->Check1, Qt::LeftButton);
        QVERIFY(!w->Check1->isChecked());
        arriveRefused();
        QVERIFY(shown().isEmpty());
        QTest::mouseClick(w->Check1, Qt::LeftButton);
        arriveRefused();
        QCOMPARE(shown().size(), 1);
    }

    // The half that was taken is not stored alone either.
    void storeRefused_data()
    {
        QTest::addColumn<int>("cell");
        QTest::addColumn<bool>("textRefused");
        QTest::newRow("1>, picture refused") << 1 << false;
        QTest::newRow("2>, text refused") << 2 << true;
        QTest::newRow("3>, picture refused") << 3 << false;
        QTest::newRow("4>, text refused") << 4 << true;
    }

    void storeRefused()
    {
        QFETCH(int, cell);
        QFETCH(bool, textRefused);
        const SlotControls data = w->dataSlot(cell);
        const QImage kept = testing::patternImage(8, 8, cell);
        data.setItem({QStringLiteral("前の"), kept});
        QTest::mouseClick(w->Check1, Qt::LeftButton); // no arrival notice: only the store's
        clipboard->pending = true;
        if (textRefused)
            clipboard->arrive(QString(), testing::patternImage(6, 6), refusal);
        else
            clipboard->arrive(QStringLiteral("説明"), QImage(), refusal);
        QPushButton *store = QList<QPushButton *>{w->Command1, w->Command2, w->Command3,
                                                  w->Command10}[cell - 1];
        clipboard->calls.clear();
        QTest::mouseClick(store, Qt::LeftButton);
        QCOMPARE(shown(), QStringList{refusal});
        // Nothing half-stored, nothing taken off the clipboard.
        QCOMPARE(data.item().text, QStringLiteral("前の"));
        QCOMPARE(data.item().picture, kept);
        QVERIFY(!clipboard->calls.contains(FakeClipboard::Op::Clear));
        QVERIFY(clipboard->heldText && clipboard->heldPicture);
        QCOMPARE(clipboard->heldRefusal, refusal);
    }
};

QTEST_MAIN(ClipboardRefusalTest)
#include "test_clipboard_refusal.moc"
