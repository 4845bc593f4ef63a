// The rules of the cells' keys, kept cells, undo, the single instance and
// the autostart entry: small functions, tested with tables.
#include "app/single_instance.h"
#include "main_window/cell_files.h"
#include "main_window/cell_history.h"
#include "main_window/slot_keys.h"
#include "platform/autostart.h"
#include "tests/support/fake_services.h"

#include <QTest>

using namespace korvane;

// Registered so that QFETCH can carry these types as table columns.
Q_DECLARE_METATYPE(korvane::SlotKey)
Q_DECLARE_METATYPE(std::optional<quint64>)

namespace {
// One mebibyte, the unit of the history tables below.
constexpr qint64 MB = 1024 * 1024;
}

// Each name_data slot fills a table, and QTest runs the slot of the same name once for each row.
class CellRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void slotKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<SlotKey>("does");
        // A default-constructed KeyboardModifiers means no modifier at all.
        const Qt::KeyboardModifiers none, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier,
                                          alt = Qt::AltModifier, keypad = Qt::KeypadModifier;
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << SlotKey::Undo;
        // The keypad flag does not change a key's meaning: the keypad rows give the same result as
        // their plain twins.
        QTest::newRow("Ctrl+Z on the keypad") << int(Qt::Key_Z) << (ctrl | keypad) << SlotKey::Undo;
        QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << ctrl << SlotKey::Redo;
        QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << (ctrl | shift) << SlotKey::Redo;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << none << SlotKey::NextControl;
        QTest::newRow("Shift+Tab") << int(Qt::Key_Tab) << shift << SlotKey::PreviousControl;
        // X11 reports Shift+Tab as Key_Backtab with Shift, which is the same step backwards.
        QTest::newRow("Shift+Tab as X11 sends it")
            << int(Qt::Key_Backtab) << shift << SlotKey::PreviousControl;
        QTest::newRow("Menu") << int(Qt::Key_Menu) << none << SlotKey::OpensMenu;
        QTest::newRow("Shift+Menu") << int(Qt::Key_Menu) << shift << SlotKey::OpensMenu;
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << shift << SlotKey::OpensMenu;
        QTest::newRow("Shift+F10 on the keypad")
            << int(Qt::Key_F10) << (shift | keypad) << SlotKey::OpensMenu;
        // Modifiers and lock keys pressed alone do nothing, so reaching for a shortcut never
        // empties a cell.
        QTest::newRow("Shift alone") << int(Qt::Key_Shift) << shift << SlotKey::Nothing;
        QTest::newRow("Ctrl alone") << int(Qt::Key_Control) << ctrl << SlotKey::Nothing;
        QTest::newRow("Shift while Ctrl is held")
            << int(Qt::Key_Shift) << (ctrl | shift) << SlotKey::Nothing;
        QTest::newRow("Alt alone") << int(Qt::Key_Alt) << alt << SlotKey::Nothing;
        QTest::newRow("AltGr alone") << int(Qt::Key_AltGr) << none << SlotKey::Nothing;
        QTest::newRow("Super alone") << int(Qt::Key_Super_L) << none << SlotKey::Nothing;
        QTest::newRow("Meta alone")
            << int(Qt::Key_Meta) << Qt::KeyboardModifiers(Qt::MetaModifier) << SlotKey::Nothing;
        QTest::newRow("Caps Lock") << int(Qt::Key_CapsLock) << none << SlotKey::Nothing;
        QTest::newRow("Num Lock") << int(Qt::Key_NumLock) << none << SlotKey::Nothing;
        // A lock key of a Japanese keyboard counts as a lock key, while Zenkaku/Hankaku below does
        // not.
        QTest::newRow("Eisu (Caps Lock of a Japanese keyboard)")
            << int(Qt::Key_Eisu_toggle) << none << SlotKey::Nothing;
        // Every other key empties the cell, modifiers held or not.
        QTest::newRow("Z") << int(Qt::Key_Z) << none << SlotKey::Empties;
        // Shift alone makes no shortcut: Shift+Z empties the cell as plain Z does.
        QTest::newRow("Shift+Z") << int(Qt::Key_Z) << shift << SlotKey::Empties;
        QTest::newRow("Ctrl+Alt+Z") << int(Qt::Key_Z) << (ctrl | alt) << SlotKey::Empties;
        // Adding Shift turns Ctrl+Z into Redo, but Ctrl+Y with Shift is no shortcut at all.
        QTest::newRow("Ctrl+Shift+Y") << int(Qt::Key_Y) << (ctrl | shift) << SlotKey::Empties;
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << SlotKey::Empties;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << none << SlotKey::Empties;
        QTest::newRow("Return") << int(Qt::Key_Return) << none << SlotKey::Empties;
        QTest::newRow("Space") << int(Qt::Key_Space) << none << SlotKey::Empties;
        QTest::newRow("F10") << int(Qt::Key_F10) << none << SlotKey::Empties;
        QTest::newRow("Ctrl+Shift+F10") << int(Qt::Key_F10) << (ctrl | shift) << SlotKey::Empties;
        // Ctrl+Tab and Alt+Shift+Tab are not focus moves, unlike plain Tab and Shift+Tab.
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl << SlotKey::Empties;
        QTest::newRow("Alt+Shift+Tab") << int(Qt::Key_Backtab) << (alt | shift) << SlotKey::Empties;
        QTest::newRow("Scroll Lock") << int(Qt::Key_ScrollLock) << none << SlotKey::Empties;
        QTest::newRow("Zenkaku/Hankaku") << int(Qt::Key_Zenkaku_Hankaku) << none << SlotKey::Empties;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << SlotKey::Empties;
        // Key_unknown is what arrives when an input method commits text instead of a key.
        QTest::newRow("text an input method commits") << int(Qt::Key_unknown) << none
                                                       << SlotKey::Empties;
    }

    void slotKeys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(SlotKey, does);
        QCOMPARE(slotKeyEffect(key, modifiers), does);
    }

    void historyBounds_data()
    {
        // Each row gives the bytes that every undo step replaced, the bytes held for redo, and how
        // many of the oldest undo steps undoStepsToDrop must drop.
        QTest::addColumn<QList<qint64>>("undoBytes"); // oldest first
        QTest::addColumn<qint64>("redoBytes");
        QTest::addColumn<int>("dropped");
        QTest::newRow("empty") << QList<qint64>{} << qint64(0) << 0;
        QTest::newRow("ten 4K pictures fit") << QList<qint64>(10, 33 * MB) << qint64(0) << 0;
        QTest::newRow("fifteen 4K pictures fit") << QList<qint64>(15, 33 * MB) << qint64(0) << 0;
        // Fifteen steps of 33 MB (495 MB) fit but sixteen (528 MB) do not. Together with the 512
        // MB kept in historyHoldsWhatFits, this puts the byte bound at 512 MB or more but below
        // 528 MB.
        QTest::newRow("sixteen do not") << QList<qint64>(16, 33 * MB) << qint64(0) << 1;
        // Redo bytes count toward the same bound: 15 × 33 MB plus 33 MB of redo is again 528 MB,
        // so one undo step goes.
        QTest::newRow("redo counts too") << QList<qint64>(15, 33 * MB) << 33 * MB << 1;
        QTest::newRow("ten 8K pictures: the bound wins")
            << QList<qint64>(10, 133 * MB) << qint64(0) << 7;
        QTest::newRow("the latest stays, however large")
            << QList<qint64>{MB, 600 * MB} << qint64(0) << 1;
        QTest::newRow("a latest too large alone") << QList<qint64>{600 * MB} << qint64(0) << 0;
        // Small steps meet a limit on the number of steps instead: 130 text steps of 100 bytes
        // keep 100 and drop 30.
        QTest::newRow("texts: a hundred steps") << QList<qint64>(130, 100) << qint64(0) << 30;
    }

    void historyBounds()
    {
        QFETCH(QList<qint64>, undoBytes);
        QFETCH(qint64, redoBytes);
        QFETCH(int, dropped);
        QCOMPARE(undoStepsToDrop(undoBytes, redoBytes), dropped);
    }

    // The history counts the pictures each step replaced, and keeps what
    // fits.
    void historyHoldsWhatFits()
    {
        CellHistory history;
        history.reset({});
        for (int i = 0; i < 40; ++i) {
            // 2048 × 2048 × 4 bytes is 16 MB toward the bound even though the pixels are barely
            // written. The first pixel differs each time, so every record is a change.
            QImage picture(2048, 2048, QImage::Format_ARGB32); // 16 MB, mostly never touched
            picture.setPixel(0, 0, uint(i));
            // record reports which cells changed, here 1; when nothing changed it reports none.
            QCOMPARE(history.record({SlotItem{QString(), picture}}), QList<int>{1});
        }
        QCOMPARE(history.undoSteps(), 32);                       // 512 MB of replaced pictures
        QCOMPARE(history.record(history.cells()), QList<int>{}); // no change, no step
        // A clipboard change that carries nothing makes no step either.
        QCOMPARE(history.record(history.cells(), ClipboardChange{{}, {}}), QList<int>{});
        QCOMPARE(history.undoSteps(), 32);

        const CellItems now = history.cells();
        // undo hands back the step it undid: `after` is what was current, and `before` is what the
        // cells return to.
        const auto step = history.undo();
        QVERIFY(step);
        QCOMPARE(step->after, now);
        QCOMPARE(history.cells(), step->before);
        QVERIFY(history.canRedo());
        // A new change after an undo drops what could have been redone.
        history.record({SlotItem{QStringLiteral("新"), {}}});
        QVERIFY(!history.canRedo());
    }

    void cellRecords_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        // `good` is written for cell 2, and every row reads it back as cell 2.
        const CellRecord good{QStringLiteral("data2-7.txt"),
                              QStringLiteral("data2-7.png"),
                              QSize(3, 2),
                              QImage::Format_ARGB32,
                              12,
                              345};
        QTest::newRow("as written") << cellRecordJson(2, good) << true;
        QTest::newRow("text only") << cellRecordJson(
            2, CellRecord{QStringLiteral("data2-1.txt"), {}, {}, QImage::Format_Invalid, 0, 0})
                                   << true;
        // The damaged rows edit the written JSON as text, so they also depend on cellRecordJson
        // writing exactly "version": 1.
        QByteArray later = cellRecordJson(2, good);
        later.replace("\"version\": 1", "\"version\": 2");
        QTest::newRow("a later version") << later << false;
        QByteArray noVersion = cellRecordJson(2, good);
        noVersion.replace("\"version\": 1", "\"version\": \"1\"");
        QTest::newRow("a version that is no number") << noVersion << false;
        // A record written for cell 3 is refused when it is read as cell 2.
        QTest::newRow("another cell's") << cellRecordJson(3, good) << false;
        QByteArray elsewhere = cellRecordJson(2, good);
        // A file name that climbs out of the folder is refused even though its last part looks
        // right.
        elsewhere.replace("data2-7.png", "../../etc/data2-7.png");
        QTest::newRow("a file elsewhere") << elsewhere << false;
        QByteArray swapped = cellRecordJson(2, good);
        swapped.replace("data2-7.png", "data2-7.txt");
        // The picture must not name the text file.
        QTest::newRow("a text as the picture") << swapped << false;
        QByteArray huge = cellRecordJson(2, good);
        huge.replace("\"width\": 3", "\"width\": 2000000000");
        QTest::newRow("a picture no memory holds") << huge << false;
        QTest::newRow("empty") << QByteArray() << false;
        // Only the first 40 bytes, cut off in the middle of the JSON.
        QTest::newRow("cut off") << cellRecordJson(2, good).left(40) << false;
        QTest::newRow("another program's")
            << QByteArray("{\"format\": \"png\", \"version\": 1}") << false;
    }

    void cellRecords()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        const RecordReading reading = readCellRecord(2, json);
        // A refusal always comes with a problem text and a success never does. A readable record
        // also writes back to exactly the same bytes.
        QCOMPARE(bool(reading.record), readable);
        QCOMPARE(reading.problem.isEmpty(), readable);
        if (readable)
            QCOMPARE(cellRecordJson(2, *reading.record), json);
    }

    // Which files are a cell's own, and of which generation.
    void generationOfAFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("cell");
        QTest::addColumn<std::optional<quint64>>("generation");
        // An empty optional means the file is not this cell's generation file.
        const std::optional<quint64> none;
        QTest::newRow("picture") << QStringLiteral("data4-12.png") << 4 << std::optional<quint64>(12);
        QTest::newRow("text") << QStringLiteral("data1-0.txt") << 1 << std::optional<quint64>(0);
        QTest::newRow("19 digits") << QStringLiteral("data2-9999999999999999999.txt") << 2
                                   << std::optional<quint64>(9999999999999999999ULL);
        QTest::newRow("another cell's") << QStringLiteral("data4-12.png") << 3 << none;
        QTest::newRow("kept aside") << QStringLiteral("data4-12.png.damaged") << 4 << none;
        QTest::newRow("no digits") << QStringLiteral("data1-.png") << 1 << none;
        // Twenty digits are refused even when, as here, the value is below 2^64
        // (18446744073709551616) and would fit in quint64.
        QTest::newRow("20 digits") << QStringLiteral("data1-12345678901234567890.png") << 1 << none;
        // Only plain ASCII digits count: a sign, a letter or a full-width digit makes the name
        // foreign.
        QTest::newRow("a sign") << QStringLiteral("data1-+5.png") << 1 << none;
        QTest::newRow("not digits") << QStringLiteral("data1-1a.txt") << 1 << none;
        QTest::newRow("full-width digit") << QStringLiteral("data1-\uff11.txt") << 1 << none;
        QTest::newRow("another type") << QStringLiteral("data1-3.bmp") << 1 << none;
        QTest::newRow("the record") << QStringLiteral("data1.json") << 1 << none;
    }

    void generationOfAFile()
    {
        QFETCH(QString, file);
        QFETCH(int, cell);
        QFETCH(std::optional<quint64>, generation);
        QCOMPARE(cellFileGeneration(file, cell), generation);
    }

    void fileNames()
    {
        QCOMPARE(cellTextFile(1, 7), QStringLiteral("data1-7.txt"));
        QCOMPARE(cellPictureFile(4, 12), QStringLiteral("data4-12.png"));

        // asideName adds ".damaged", then counts up past the names already taken: with .damaged
        // and .damaged-2 present, it gives .damaged-3.
        QCOMPARE(asideName(QStringLiteral("data1.json"), {}), QStringLiteral("data1.json.damaged"));
        QCOMPARE(asideName(QStringLiteral("data1.json"),
                           {QStringLiteral("data1.json.damaged"),
                            QStringLiteral("data1.json.damaged-2")}),
                 QStringLiteral("data1.json.damaged-3"));

        // Cell 1's record and current files, an older picture, an unfinished record, a file set
        // aside, another cell's picture and a foreign file.
        const QStringList folder{
            QStringLiteral("data1.json"),     QStringLiteral("data1-3.txt"),
            QStringLiteral("data1-3.png"),    QStringLiteral("data1-4.png"),
            QStringLiteral("data1.json.new"), QStringLiteral("data1-2.png.damaged"),
            QStringLiteral("data2-4.png"),    QStringLiteral("notes.txt")};
        const CellRecord record{QStringLiteral("data1-3.txt"),
                                QStringLiteral("data1-3.png"),
                                QSize(1, 1),
                                QImage::Format_RGB32,
                                1,
                                1};
        // The leftovers are cell 1's generation files that the record does not name, plus its
        // .json.new. Files set aside, the record itself, other cells' files and foreign files stay
        // out.
        QCOMPARE(cellLeftovers(1, record, folder),
                 (QStringList{QStringLiteral("data1-4.png"), QStringLiteral("data1.json.new")}));
        // With no readable record, every generation file of the cell is a leftover.
        QCOMPARE(cellLeftovers(1, std::nullopt, folder),
                 (QStringList{QStringLiteral("data1-3.txt"), QStringLiteral("data1-3.png"),
                              QStringLiteral("data1-4.png"), QStringLiteral("data1.json.new")}));
    }

    void texts()
    {
        // Valid UTF-8 comes back unchanged, CR LF and characters outside the BMP included; any
        // other bytes are refused rather than guessed.
        QCOMPARE(decodeCellText(QStringLiteral("改行\r\n🍣").toUtf8()), QStringLiteral("改行\r\n🍣"));
        QCOMPARE(decodeCellText(QByteArray("\x82\xa0", 2)), std::nullopt);  // Shift_JIS
        QCOMPARE(decodeCellText(QByteArray("a\xe3\x81", 3)), std::nullopt); // cut in a character
        // Settings survive being written and read back, and a file with version 9 is refused.
        QCOMPARE(readSettings(settingsJson(Settings{false}))->keepCells, false);
        QCOMPARE(
            readSettings("{\"format\": \"korvane-settings\", \"version\": 9, \"keepCells\": true}"),
            std::nullopt);
    }

    void instanceNames_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("key");
        QTest::newRow("X display") << "xcb"
                                   << ":1"
                                   << ""
                                   << "x11-_1";
        // Under X11 the screen number is dropped and ':' becomes '_', so ":1" and ":1.0" share a
        // key while ":10" gets its own.
        QTest::newRow("its screen") << "xcb"
                                    << ":1.0"
                                    << ""
                                    << "x11-_1";
        QTest::newRow("another display") << "xcb"
                                         << ":10"
                                         << ""
                                         << "x11-_10";
        // A host name stays in the key: "host.example:2.1" gives x11-host.example_2.
        QTest::newRow("a remote display") << "xcb"
                                          << "host.example:2.1"
                                          << ""
                                          << "x11-host.example_2";
        // Under Wayland DISPLAY is ignored. An empty WAYLAND_DISPLAY means wayland-0, and the
        // slashes of a socket path become '_'.
        QTest::newRow("Wayland") << "wayland"
                                 << ":0"
                                 << "wayland-1"
                                 << "wayland-wayland-1";
        QTest::newRow("Wayland's default") << "wayland"
                                           << ""
                                           << ""
                                           << "wayland-wayland-0";
        // wayland-egl counts as Wayland as well.
        QTest::newRow("a Wayland socket path") << "wayland-egl"
                                               << ""
                                               << "/run/user/1/w-0"
                                               << "wayland-_run_user_1_w-0";
        // Platforms without a display get a key of their platform name alone.
        QTest::newRow("offscreen") << "offscreen"
                                   << ":1"
                                   << ""
                                   << "offscreen";
    }

    void instanceNames()
    {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, key);
        QCOMPARE(app::instanceKey(platform, display, wayland), key);
    }

    void instanceSocketPaths()
    {
        QCOMPARE(
            app::instanceSocketPath(QStringLiteral("/run/user/1000"), QStringLiteral("x11-_0")),
            QStringLiteral("/run/user/1000/korvane-x11-_0"));
        // Written out in full, the path would be 80 + 9 + 49 = 138 bytes, more than the 107 a Unix
        // socket path holds (sun_path's 108 less the ending zero). Keys that differ only in their
        // last character must still give different paths.
        const QString deep = QStringLiteral("/tmp/") + QString(75, QLatin1Char('d'));
        const QString longKey = QStringLiteral("wayland-") + QString(40, QLatin1Char('w'));
        const QString a = app::instanceSocketPath(deep, longKey + QLatin1Char('0'));
        const QString b = app::instanceSocketPath(deep, longKey + QLatin1Char('1'));
        QVERIFY(a.startsWith(deep + QStringLiteral("/korvane-")));
        QVERIFY(a.toUtf8().size() <= 107);
        QVERIFY(a != b);
    }

    void autostartEntries_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/local/bin/korvane"
                               << "/usr/local/bin/korvane";
        // A path with a space is double-quoted.
        QTest::newRow("a space") << "/home/a b/korvane"
                                 << "\"/home/a b/korvane\"";
        // Inside quotes, a quote and a dollar sign each get a backslash, and that backslash is
        // written doubled in the entry.
        QTest::newRow("quote and dollar") << "/x/\"$y/k"
                                          << "\"/x/\\\\\"\\\\$y/k\"";
        // A percent sign is doubled so that it is not taken as a field code.
        QTest::newRow("percent") << "/x/100%/k"
                                 << "\"/x/100%%/k\"";
        QTest::newRow("Japanese") << "/home/名前/korvane"
                                  << "\"/home/名前/korvane\"";
    }

    void autostartEntries()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(platform::desktopExec(program), exec);
        const QByteArray entry = platform::autostartEntry(std::nullopt, program);
        // With no installed entry a new one is made. An existing entry comes back unchanged, and
        // Hidden=true means it does not start at login.
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("\nExec=" + exec.toUtf8() + '\n'));
        QVERIFY(platform::entryStartsAtLogin(entry));

        const QByteArray installed = "[Desktop Entry]\nExec=korvane\n";
        QCOMPARE(platform::autostartEntry(installed, program), installed);
        QVERIFY(!platform::entryStartsAtLogin(installed + "Hidden=true\n"));
    }

    // Windows: whether Task Manager's mark leaves the Run value switched on.
    void windowsAutostart_data()
    {
        QTest::addColumn<QByteArray>("approval");
        QTest::addColumn<bool>("on");
        const QByteArray when = QByteArray::fromHex("30a1b2c3d4e5d901");
        // With no mark at all, the Run value counts as switched on.
        QTest::newRow("no mark") << QByteArray() << true;
        QTest::newRow("switched on") << QByteArray::fromHex("020000000000000000000000") << true;
        QTest::newRow("switched on again") << QByteArray::fromHex("06000000") + when << true;
        QTest::newRow("switched off") << QByteArray::fromHex("03000000") + when << false;
    }

    void windowsAutostart()
    {
        QFETCH(QByteArray, approval);
        QFETCH(bool, on);
        QCOMPARE(platform::approvalStartsAtLogin(approval), on);
    }

    // Quoted, as Windows would otherwise run "C:\\Program" with arguments.
    void windowsRunCommandQuotesThePath()
    {
        // The slashes become backslashes and the whole path is quoted.
        QCOMPARE(platform::windowsRunCommand(QStringLiteral("C:/Program Files/korvane/korvane.exe")),
                 QStringLiteral("\"C:\\Program Files\\korvane\\korvane.exe\""));
    }
};

// No QApplication is made: these tests need none.
QTEST_APPLESS_MAIN(CellRulesTest)
#include "test_cell_rules.moc"
