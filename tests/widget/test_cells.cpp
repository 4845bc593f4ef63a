// Keeping the data cells: every change reaches the store, a close writes
// before the cells are emptied, undo and redo of each kind of change, the
// keys that no longer empty a cell, the menu's switches, and a password
// manager's secret.
#include "app/forms.h"
#include "controls/picture_box.h"
#include "controls/text_box.h"
#include "imaging/picture_reader.h"
#include "imaging/png_writer.h"
#include "main_window/cont.h"
#include "platform/autostart.h"
#include "tests/support/main_window_fixture.h"
#include "viewer/dorp.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace korvane;
using testing::FakeClipboard;
using testing::OptPicture;
using testing::OptText;
using testing::patternImage;
using Op = FakeClipboard::Op;

namespace {

// The cells and the clipboard, as a user sees them.
struct Scene {
    CellItems cells;
    SlotItem clipboard;
    friend bool operator==(const Scene &, const Scene &) = default;
};

const SlotItem one{QStringLiteral("前の一"), patternImage(6, 4, 1)};
const SlotItem two{QStringLiteral("前の二"), QImage()};
const SlotItem copied{QStringLiteral("クリップ"), patternImage(9, 7, 3)};

char *describe(const Scene &scene)
{
    QString text;
    for (const SlotItem &cell : scene.cells)
        text += QStringLiteral("[%1|%2x%3] ")
                    .arg(cell.text)
                    .arg(cell.picture.width())
                    .arg(cell.picture.height());
    text += QStringLiteral("clipboard [%1|%2]")
                .arg(scene.clipboard.text)
                .arg(scene.clipboard.picture.width());
    return qstrdup(text.toUtf8().constData());
}

} // namespace

#ifdef Q_OS_WIN
#include <qt_windows.h>

namespace {

const wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t approvalKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::wstring valueName() { return QCoreApplication::applicationName().toStdWString(); }

// The program's Run value; null when there is none.
QString runValue()
{
    wchar_t value[1024];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, runKey, valueName().c_str(), RRF_RT_REG_SZ, nullptr, value,
                     &size)
        != ERROR_SUCCESS)
        return {};
    return QString::fromWCharArray(value);
}

} // namespace
#endif

namespace korvane {
char *toString(const SlotItem &item)
{
    return qstrdup(QStringLiteral("[%1|%2x%3]")
                       .arg(item.text)
                       .arg(item.picture.width())
                       .arg(item.picture.height())
                       .toUtf8()
                       .constData());
}
} // namespace korvane

class CellsTest : public QObject {
    Q_OBJECT

    testing::MainWindowFixture fixture;
    testing::FakeServices &fakes = fixture.fakes;
    cont *&w = fixture.w;
    QTemporaryDir config;

    Scene scene() const
    {
        return {w->dataCells(),
                {fakes.clipboard->heldText.value_or(QString()),
                 fakes.clipboard->heldPicture.value_or(QImage())}};
    }

    void compareScene(const Scene &expected)
    {
        const Scene actual = scene();
        if (!(actual == expected)) {
            char *a = describe(actual), *e = describe(expected);
            const QByteArray message = QByteArray("scene\n   actual   ") + a + "\n   expected " + e;
            delete[] a;
            delete[] e;
            QFAIL(message.constData());
        }
    }

    // Runs the events queued by the last handler: the window records its
    // changes once the handler is over.
    void settle() { QCoreApplication::processEvents(); }

    // Drops `data` from another program on `box`, as Qt delivers a drop, and
    // waits until the window has taken it: it is read off the window's
    // thread.
    void dropOn(QWidget *box, const QMimeData &data)
    {
        const Scene before = scene();
        const QPoint at = box->rect().center();
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction); // never a move
        QTRY_VERIFY(!(scene() == before));
    }

    // Starts the window again with cells as a store kept them: no change to
    // undo yet.
    void restartWith(const CellItems &cells)
    {
        fixture.stop();
        fixture.prepare();
        fixture.store->toLoad.cells = cells;
        fixture.start();
        QTest::mouseClick(w->Check1, Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
#ifdef Q_OS_WIN
        // The registry outlives a run of the tests; one that stopped midway
        // may have left the values.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, valueName().c_str());
        RegDeleteKeyValueW(HKEY_CURRENT_USER, approvalKey, valueName().c_str());
#endif
    }

    void init()
    {
        fixture.start();
        QTest::mouseClick(w->Check1, Qt::LeftButton); // monitor off: no tick interferes
    }
    void cleanup()
    {
        if (w)
            fixture.stop();
    }

    // Each kind of change is saved, undone with the clipboard as it was, and
    // redone.
    void eachChangeIsKeptUndoneAndRedone_data()
    {
        QTest::addColumn<int>("cell"); // 0: only the clipboard changes
        QTest::newRow("store 1>") << 1;
        QTest::newRow("restore < of data2") << 2;
        QTest::newRow("send from the viewer") << 2;
        QTest::newRow("drop of a picture") << 1;
        QTest::newRow("drop of a text") << 2;
        QTest::newRow("key in a picture") << 1;
        QTest::newRow("edit of a text") << 2;
        QTest::newRow("key in the clipboard cell") << 0;
    }

    void eachChangeIsKeptUndoneAndRedone()
    {
        QFETCH(int, cell);
        const QString change = QString::fromLatin1(QTest::currentDataTag());
        restartWith({one, two, {}, {}});
        fakes.clipboard->hold(copied.text, copied.picture);
        fixture.store->saved.clear();
        const Scene before = scene();

        Scene after = before;
        if (change == QLatin1String("store 1>")) {
            QTest::mouseClick(w->Command1, Qt::LeftButton);
            after.cells[0] = copied;
            after.clipboard = {};
        } else if (change == QLatin1String("restore < of data2")) {
            QTest::mouseClick(w->Command5, Qt::LeftButton);
            after.cells[1] = {};
            after.clipboard = two;
        } else if (change == QLatin1String("send from the viewer")) {
            w->Text2_DblClick();
            app::viewer().Text1->setPlainText(QStringLiteral("送る"));
            app::viewer().Command3_Click(); // "< 2"
            after.cells[1].text = QStringLiteral("送る");
        } else if (change == QLatin1String("drop of a picture")) {
            // On the cell's text box: either box takes it for the cell.
            QMimeData data;
            const QByteArray png = imaging::encodePng(patternImage(5, 3, 8));
            data.setData(QStringLiteral("image/png"), png);
            data.setText(QStringLiteral("名前"));
            dropOn(w->Text2, data);
            after.cells[0].picture = imaging::readPicture(png).picture;
        } else if (change == QLatin1String("drop of a text")) {
            QMimeData data;
            data.setText(QStringLiteral("落とした"));
            dropOn(w->Picture3, data);
            after.cells[1].text = QStringLiteral("落とした");
        } else if (change == QLatin1String("key in a picture")) {
            w->Picture2->setFocus();
            QTest::keyClick(w->Picture2, Qt::Key_Delete);
            after.cells[0].picture = QImage();
        } else if (change == QLatin1String("edit of a text")) {
            w->Text3->setFocus();
            QTest::keyClicks(w->Text3, QStringLiteral("x"));
            after.cells[1].text = QStringLiteral("x");
        } else if (change == QLatin1String("key in the clipboard cell")) {
            w->Text1->setFocus();
            QTest::keyClick(w->Text1, Qt::Key_Delete);
            after.clipboard = {};
        }
        settle();
        compareScene(after);
        const QList<std::pair<int, SlotItem>> saved = cell
            ? QList<std::pair<int, SlotItem>>{{cell, after.cells[size_t(cell - 1)]}}
            : QList<std::pair<int, SlotItem>>{};
        QCOMPARE(fixture.store->saved, saved);
        QVERIFY(w->undoItem->isEnabled());
        QVERIFY(!w->redoItem->isEnabled());

        fixture.store->saved.clear();
        w->undoItem->trigger();
        settle();
        compareScene(before);
        if (cell)
            QCOMPARE(fixture.store->saved,
                     (QList<std::pair<int, SlotItem>>{{cell, before.cells[size_t(cell - 1)]}}));
        QVERIFY(!w->undoItem->isEnabled());
        QVERIFY(w->redoItem->isEnabled());

        w->redoItem->trigger();
        settle();
        compareScene(after);
        w->undoItem->trigger();
        w->undoItem->trigger(); // nothing more to undo: nothing changes
        settle();
        compareScene(before);
        QVERIFY(fakes.notices->shown.isEmpty());
    }

    // Enough steps back for a run of stores, and a new change ends redo.
    void undoGoesBackStepByStep()
    {
        for (int i = 0; i < 12; ++i) {
            fakes.clipboard->hold(QString::number(i), std::nullopt);
            QTest::mouseClick(w->Command2, Qt::LeftButton);
        }
        QCOMPARE(w->Text3->content(), QStringLiteral("11"));
        for (int i = 0; i < 12; ++i)
            w->undoItem->trigger();
        QVERIFY(w->Text3->content().isEmpty());
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("0")));
        w->redoItem->trigger();
        w->redoItem->trigger();
        QCOMPARE(w->Text3->content(), QStringLiteral("1"));

        QTest::keyClick(w->Picture5, Qt::Key_Delete); // nothing there: no step
        settle();
        QVERIFY(w->redoItem->isEnabled());
        w->Text5->setFocus();
        QTest::keyClicks(w->Text5, QStringLiteral("y"));
        settle();
        QVERIFY(!w->redoItem->isEnabled());
    }

    // An undo that cannot put the clipboard back changes nothing, so the
    // item is still at hand for a second try.
    void undoThatCannotWriteTheClipboardKeepsTheStep()
    {
        fakes.clipboard->hold(copied.text, copied.picture);
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        settle();
        fakes.clipboard->failing = {Op::Put};
        w->undoItem->trigger();
        QCOMPARE(w->dataSlot(1).item(), copied);
        QCOMPARE(fakes.notices->shown.size(), 1);
        QVERIFY(w->undoItem->isEnabled());

        fakes.clipboard->failing.clear();
        w->undoItem->trigger();
        QVERIFY(w->dataSlot(1).item().isEmpty());
        QCOMPARE(fakes.clipboard->heldText, OptText(copied.text));
    }

    // Undo and redo keys on a focused cell never empty it, nor does a
    // modifier pressed and let go alone; any other key still does.
    void undoKeysNeverEmptyTheFocusedCell_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QList<int>>("keys"); // pressed in order, let go in reverse
        QTest::addColumn<QString>("does");    // undo, redo, empties or nothing
        const QList<int> ctrlZ{Qt::Key_Control, Qt::Key_Z};
        const QList<int> ctrlY{Qt::Key_Control, Qt::Key_Y};
        const QList<int> ctrlShiftZ{Qt::Key_Control, Qt::Key_Shift, Qt::Key_Z};
        QTest::newRow("Ctrl+Z on data2's text") << "Text3" << ctrlZ << "undo";
        QTest::newRow("Ctrl+Z on data4's picture") << "Picture5" << ctrlZ << "undo";
        QTest::newRow("Ctrl+Z on a button") << "Command7" << ctrlZ << "undo";
        QTest::newRow("Ctrl+Y on data2's text") << "Text3" << ctrlY << "redo";
        QTest::newRow("Ctrl+Shift+Z on data4's picture") << "Picture5" << ctrlShiftZ << "redo";
        QTest::newRow("Shift alone on data2's text")
            << "Text3" << QList<int>{Qt::Key_Shift} << "nothing";
        QTest::newRow("Ctrl alone on data4's picture")
            << "Picture5" << QList<int>{Qt::Key_Control} << "nothing";
        QTest::newRow("Ctrl+X on data4's picture")
            << "Picture5" << QList<int>{Qt::Key_Control, Qt::Key_X} << "empties";
    }

    void undoKeysNeverEmptyTheFocusedCell()
    {
        QFETCH(QString, control);
        QFETCH(QList<int>, keys);
        QFETCH(QString, does);
        restartWith(
            {SlotItem{}, {QStringLiteral("残る"), {}}, {}, {QString(), patternImage(5, 5)}});
        fakes.clipboard->hold(QStringLiteral("一"), std::nullopt);
        QTest::mouseClick(w->Command1, Qt::LeftButton); // a step to undo
        fakes.clipboard->hold(QStringLiteral("二"), std::nullopt);
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        w->undoItem->trigger(); // and one to redo
        settle();
        QCOMPARE(w->Text2->content(), QStringLiteral("一"));

        QApplication::setActiveWindow(w);
        auto *target = w->findChild<QWidget *>(control);
        target->setFocus();
        Qt::KeyboardModifiers held;
        auto modifierOf = [](int key) {
            return key == Qt::Key_Control ? Qt::ControlModifier
                : key == Qt::Key_Shift    ? Qt::ShiftModifier
                                          : Qt::NoModifier;
        };
        for (int key : keys) {
            held |= modifierOf(key);
            QTest::keyPress(target, Qt::Key(key), held);
        }
        for (auto key = keys.crbegin(); key != keys.crend(); ++key) {
            QTest::keyRelease(target, Qt::Key(*key), held);
            held &= ~modifierOf(*key);
        }
        settle();

        const QString data1 = does == QLatin1String("undo") ? QString()
            : does == QLatin1String("redo")                 ? QStringLiteral("二")
                                                            : QStringLiteral("一");
        QCOMPARE(w->Text2->content(), data1);
        const bool emptied = does == QLatin1String("empties");
        QCOMPARE(w->Text3->content().isEmpty(), emptied && control == QLatin1String("Text3"));
        QCOMPARE(w->Picture5->picture().isNull(), emptied && control == QLatin1String("Picture5"));
    }

    // The close records the last change and waits for the store before the
    // cells are emptied, which is never kept.
    void closeWritesBeforeTheCellsAreEmptied()
    {
        w->Text4->setContent(QStringLiteral("最後"));
        w->close(); // before the change was recorded
        QCOMPARE(fixture.store->saved,
                 (QList<std::pair<int, SlotItem>>{{3, SlotItem{QStringLiteral("最後"), {}}}}));
        QCOMPARE(fixture.store->flushes, 1);
        QVERIFY(w->Text4->content().isEmpty());
        settle();
        QCOMPARE(fixture.store->saved.size(), 1);
        app::releaseMainWindow();
        QCOMPARE(fixture.store->flushes, 1);
        releaseCellStore();
        platform::releaseServices();
        w = nullptr;
        fixture.store = nullptr;
    }

    void keptCellsComeBackWithANoticeOfWhatWasLost()
    {
        fixture.stop();
        fixture.prepare();
        fixture.store->toLoad.cells[1] = {QStringLiteral("戻る"), patternImage(8, 8, 5)};
        fixture.store->toLoad.unreadable = {
            QStringLiteral("data3-4.png（Data3 の画像）: 途中で切れています")};
        fixture.start();
        QCOMPARE(w->dataSlot(2).item(), fixture.store->toLoad.cells[1]);
        QVERIFY(!w->undoItem->isEnabled()); // the restored cells are no change
        settle();
        QVERIFY(fixture.store->saved.isEmpty());
        QCOMPARE(fakes.notices->shown.size(), 1);
        QVERIFY(fakes.notices->shown[0].contains(QStringLiteral("data3-4.png（Data3 の画像）")));

        fixture.store->failWrite(QStringLiteral("書けません"));
        QCOMPARE(fakes.notices->shown.size(), 2);
        QCOMPARE(fakes.notices->shown[1], QStringLiteral("書けません"));
    }

    void menuSwitches()
    {
        fixture.stop();
        fixture.prepare();
        fixture.store->toLoad.keepCells = false;
        fixture.start();
        QVERIFY(!w->keepCellsItem->isChecked());
        w->Text2->setContent(QStringLiteral("今の"));
        w->keepCellsItem->trigger();
        QCOMPARE(fixture.store->switched.size(), 1);
        QVERIFY(fixture.store->switched[0].first);
        QCOMPARE(fixture.store->switched[0].second[0].text, QStringLiteral("今の"));
        w->keepCellsItem->trigger();
        QVERIFY(!fixture.store->switched[1].first);

#ifdef Q_OS_WIN
        // The Run value of the test prefix's user (tests run under Wine).
        QVERIFY(!w->autostartItem->isChecked());
        w->autostartItem->trigger();
        QVERIFY(w->autostartItem->isChecked());
        QCOMPARE(runValue(), platform::windowsRunCommand(QApplication::applicationFilePath()));
        // Switched off in Task Manager: shown off, and switched on again here.
        const QByteArray off = QByteArray::fromHex("030000004a3b2c1d0e0fd901");
        QCOMPARE(RegSetKeyValueW(HKEY_CURRENT_USER, approvalKey, valueName().c_str(), REG_BINARY,
                                 off.constData(), DWORD(off.size())),
                 ERROR_SUCCESS);
        QVERIFY(!platform::startsAtLogin());
        w->autostartItem->setChecked(false);
        w->autostartItem->trigger();
        QVERIFY(w->autostartItem->isChecked());
        QVERIFY(platform::startsAtLogin());
        w->autostartItem->trigger();
        QVERIFY(!w->autostartItem->isChecked());
        QVERIFY(runValue().isNull());
#else
        const QString entry = platform::autostartPath();
        QVERIFY(entry.startsWith(config.path()));
        QVERIFY(!w->autostartItem->isChecked());
        w->autostartItem->trigger();
        QVERIFY(w->autostartItem->isChecked());
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Exec="));
        w->autostartItem->trigger();
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!w->autostartItem->isChecked());
#endif
    }

    // A password manager's secret: shown as a placeholder, never stored,
    // opened or put back.
    void aSecretIsMaskedAndNeverKept()
    {
        restartWith({SlotItem{QStringLiteral("戻す"), {}}, {}, {}, {}});
        fakes.clipboard->hold(QStringLiteral("hunter2"), patternImage(4, 4));
        fakes.clipboard->secret = true;
        QTest::mouseClick(w->Check1, Qt::LeftButton); // monitor on
        w->Timer1_Timer();
        QCOMPARE(w->Text1->content(), cont::secretPlaceholder);
        QCOMPARE(w->Text1->toolTip(), cont::secretTip);
        QVERIFY(w->Picture1->picture().isNull());
        settle();
        fixture.store->saved.clear();

        QTest::mouseClick(w->Command2, Qt::LeftButton); // "2>"
        QCOMPARE(fakes.notices->shown.size(), 1);
        QVERIFY(w->dataSlot(2).item().isEmpty());
        QVERIFY(!fakes.clipboard->calls.contains(Op::Clear));
        QVERIFY(fakes.clipboard->secret);
        w->Text1_DblClick();
        w->Picture1_DblClick();
        QVERIFY(!app::viewer().isVisible());

        // "<" replaces the secret; undoing it empties the clipboard rather
        // than bring the secret back.
        QTest::mouseClick(w->Command4, Qt::LeftButton);
        QCOMPARE(fakes.clipboard->heldText, OptText(QStringLiteral("戻す")));
        w->undoItem->trigger();
        QCOMPARE(w->Text2->content(), QStringLiteral("戻す"));
        QVERIFY(!fakes.clipboard->heldText && !fakes.clipboard->heldPicture);
        settle();
        for (const auto &[n, item] : std::as_const(fixture.store->saved))
            QVERIFY(!item.text.contains(QStringLiteral("hunter2")));

        w->Timer1_Timer(); // the clipboard holds no secret any more
        QVERIFY(w->Text1->toolTip().isEmpty());
    }
};

QTEST_MAIN(CellsTest)
#include "test_cells.moc"
