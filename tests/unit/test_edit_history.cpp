// Undo histories: what they keep within their limits, and undo and redo in
// order.
#include "controls/edit_history.h"

#include <QTest>

using namespace korvane::controls;

namespace {
// Used for the default limits: 512 MB in total and 20 steps, as the bounds rows show.
constexpr qint64 MB = 1024 * 1024;

struct Step {
    int id;
    qint64 size;
    // The history measures each step through bytes(), so size is what counts against the byte
    // limit, including after the in-place change at the end of undoRedoAndANewStep.
    qint64 bytes() const { return size; }
};
} // namespace

class EditHistoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bounds_data()
    {
        QTest::addColumn<QList<qint64>>("steps"); // oldest first
        QTest::addColumn<int>("dropped");
        QTest::newRow("nothing") << QList<qint64>{} << 0;
        QTest::newRow("within both") << QList<qint64>{100 * MB, 200 * MB} << 0;
        QTest::newRow("exactly 512 MB") << QList<qint64>{256 * MB, 256 * MB} << 0;
        // 256 + 256 MB fits exactly; one more byte drops the oldest step, leaving 256 MB plus 1
        // byte.
        QTest::newRow("one byte over") << QList<qint64>{256 * MB, 256 * MB, 1} << 1;
        QTest::newRow("8K pictures: three fit")
            << QList<qint64>{133 * MB, 133 * MB, 133 * MB, 133 * MB} << 1;
        // The newest 600 MB step alone exceeds 512 MB, so it is dropped together with everything
        // older, leaving nothing.
        QTest::newRow("a step larger than the limit goes with the older ones")
            << QList<qint64>{MB, 600 * MB} << 2;
        QTest::newRow("a large step behind small ones")
            << QList<qint64>{600 * MB, MB, MB} << 1;
        QTest::newRow("20 steps") << QList<qint64>(20, MB) << 0;
        QTest::newRow("21 steps") << QList<qint64>(21, MB) << 1;
        // Forty 10-byte steps are far under the byte limit but over the 20-step limit, so the 20
        // oldest go.
        QTest::newRow("40 small steps") << QList<qint64>(40, 10) << 20;
        QTest::newRow("steps and bytes both over")
            << (QList<qint64>(25, 10) << 500 * MB << 20 * MB) << 26;
    }

    void bounds()
    {
        QFETCH(QList<qint64>, steps);
        QFETCH(int, dropped);
        QCOMPARE(oldestStepsToDrop(steps, HistoryLimits{}), dropped);
    }

    void undoRedoAndANewStep()
    {
        // The pushes show the limits are 100 bytes and 3 steps: the fourth 10-byte push drops step
        // 1, and a 500-byte step does not survive trim.
        EditHistory<Step> history(HistoryLimits{100, 3});
        for (int id = 1; id <= 4; ++id)
            history.push({id, 10});
        QCOMPARE(history.undoSteps(), 3); // the oldest went
        QCOMPARE(history.undo()->id, 4);
        QCOMPARE(history.undo()->id, 3);
        QCOMPARE(history.redo()->id, 3);
        QVERIFY(history.canRedo());
        history.push({5, 10}); // a new edit: what was undone cannot come back
        QVERIFY(!history.canRedo());
        QCOMPARE(history.undo()->id, 5);
        QCOMPARE(history.undo()->id, 3);
        QCOMPARE(history.undo()->id, 2);
        QVERIFY(!history.undo());

        history.clear();
        history.push({6, 10});
        history.last()->size = 500; // a step grown by the edits that joined it
        // Changing a step in place does not apply the limits; trim must be called afterwards, and
        // here it removes the oversized step.
        history.trim();
        QVERIFY(!history.canUndo());
    }
};

QTEST_GUILESS_MAIN(EditHistoryTest)
#include "test_edit_history.moc"
