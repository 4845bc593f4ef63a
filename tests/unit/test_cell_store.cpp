// The cells on disk: kept exactly, written off the caller's thread, a
// failed or stopped write leaving the cell as it was, damaged files kept
// aside, and the switch that stops keeping them.
#include "main_window/cell_store.h"
#include "tests/support/fake_services.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

using namespace korvane;
using testing::noisyPicture;
using testing::patternImage;

// Registers SlotItem with QMetaType so it can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(korvane::SlotItem)

namespace korvane {
// QCOMPARE finds this overload by argument-dependent lookup, so a failed comparison of two items
// prints the first 20 characters of the text, the picture's size and its format number. QTest
// frees the string with delete[], which matches the new[] inside qstrdup.
char *toString(const SlotItem &item)
{
    return qstrdup(QStringLiteral("[%1|%2x%3 format %4]")
                       .arg(item.text.left(20))
                       .arg(item.picture.width())
                       .arg(item.picture.height())
                       .arg(int(item.picture.format()))
                       .toUtf8()
                       .constData());
}
} // namespace korvane

namespace {

#ifndef Q_OS_WIN
// Returns the permission bits of the path (st_mode masked to 07777) or -1 when stat fails. For
// example, a folder that only its owner may enter gives 0700.
int modeOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                     : -1;
}
#endif

// Builds a 23×17 ARGB32 picture in which alpha changes from pixel to pixel, then converts it to
// the format asked for. At pixel (2,1) the values are red 22, green 15, blue 2 and alpha
// (18+31)&0xff = 49. Red peaks at 22·11 = 242 and green at 16·15 = 240, so only blue and alpha
// need the mask to stay within 0..255.
QImage translucent(QImage::Format format)
{
    QImage image(23, 17, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 11, y * 15, (x * y) & 0xff, (x * 9 + y * 31) & 0xff));
    return image.convertToFormat(format);
}

// Gives the whole file, or an empty array when it cannot be opened, so a missing file and an empty
// file compare the same here.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// init() gives every test function, and every data row, a fresh temporary folder. No test sees
// files left by another.
class CellStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    // Starts as a folder that does not exist yet, inside the temporary directory. The store makes
    // it, and keptExactly checks its mode afterwards.
    QString folder;

    QString path(const QString &file) const { return folder + QLatin1Char('/') + file; }
    // Lists only plain files, hidden ones included, sorted by name so whole lists can be compared.
    // Subfolders such as a blocking data1.json.new are left out.
    QStringList files() const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // A first run that kept data1 with a text and a picture, and data2 with
    // a text alone.
    CellItems keepTwoCells()
    {
        // Gives all four slots, the last two empty, so the result can be compared whole with what
        // load returns.
        const CellItems cells{SlotItem{QStringLiteral("一つ目"), patternImage(30, 20, 4)},
                              SlotItem{QStringLiteral("二つ目"), QImage()}, SlotItem{}, SlotItem{}};
        DiskCellStore store(folder);
        store.load();
        // Slots are numbered from 1 in save and from 0 in CellItems: slot 1 comes back as
        // cells[0].
        store.save(1, cells[0]);
        store.save(2, cells[1]);
        // Makes the writes reach the disk before any later store reads the folder.
        store.flush();
        return cells;
    }

    // File names carry a number that changes between writes, so tests find a file by wildcard.
    // When nothing matches, value(0) gives an empty string.
    QString fileOf(const QString &pattern) const
    {
        const QStringList found = QDir(folder).entryList({pattern}, QDir::Files);
        return found.value(0);
    }

private Q_SLOTS:
    void init()
    {
        // Replacing the pointer destroys the previous QTemporaryDir, which removes its folder and
        // files.
        home = std::make_unique<QTemporaryDir>();
        folder = home->filePath(QStringLiteral("korvane"));
    }

    // Each row must come back equal under QCOMPARE, so the rows cover alpha, premultiplied,
    // palette, grey and 16-bit formats as well as unusual text.
    void keptExactly_data()
    {
        QTest::addColumn<SlotItem>("item");
        auto row = [](const char *name, QString text, QImage picture) {
            QTest::newRow(name) << SlotItem{std::move(text), std::move(picture)};
        };
        row("noise", QString(), noisyPicture(64, 48, 3));
        row("translucent", QStringLiteral("透明"), translucent(QImage::Format_ARGB32));
        row("premultiplied", QString(), translucent(QImage::Format_ARGB32_Premultiplied));
        row("opaque in an alpha format", QString(),
            patternImage(8, 8).convertToFormat(QImage::Format_ARGB32));
        row("24-bit", QString(), patternImage(9, 5).convertToFormat(QImage::Format_RGB888));
        row("grey", QString(), patternImage(9, 5).convertToFormat(QImage::Format_Grayscale8));
        row("indexed", QString(), patternImage(9, 5).convertToFormat(QImage::Format_Indexed8));
        row("16 bits a channel", QString(), translucent(QImage::Format_RGBA64));
        // CR LF, an embedded NUL and a character outside the BMP must come back unchanged, with no
        // newline conversion.
        row("text only", QStringLiteral("改行\r\nも\u0000も 🍣 そのまま"), QImage());
        row("a long text", QString(200000, QChar(0x3042)), QImage());
    }

    void keptExactly()
    {
        QFETCH(SlotItem, item);
        {
            DiskCellStore store(folder);
            // A folder that does not exist yet loads as all-empty cells, not as an error.
            QCOMPARE(store.load().cells, CellItems{});
            store.save(3, item);
        } // the store writes what is pending before it goes

        DiskCellStore again(folder);
        const CellStore::Loaded loaded = again.load();
        // Slot 3 is read back at index 2.
        QCOMPARE(loaded.cells[2], item);
        QVERIFY(loaded.cells[0].isEmpty());
        QVERIFY(loaded.unreadable.isEmpty());
#ifndef Q_OS_WIN // no mode bits: the folder lies in the user's own profile
        // Only the owner may read the cells: the folder is 0700 and each file 0600.
        QCOMPARE(modeOf(folder), 0700);
        for (const QString &file : files())
            QCOMPARE(modeOf(path(file)), 0600);
#endif
    }

    // A half that did not change is not written again: typing in a cell
    // with a 4K picture does not encode the picture at every key.
    void aChangeWritesOnlyWhatChanged()
    {
        const QImage picture = patternImage(40, 30);
        DiskCellStore store(folder);
        store.load();
        store.save(1, {QStringLiteral("a"), picture});
        store.flush();
        // Only the text changed on the second save, so the picture's file keeps its name while the
        // text gets a new file. The old text file is removed, leaving the picture, data1-2.txt and
        // the record data1.json.
        const QString png = fileOf(QStringLiteral("data1-*.png"));
        const QString txt = fileOf(QStringLiteral("data1-*.txt"));
        store.save(1, {QStringLiteral("ab"), picture});
        store.flush();
        QCOMPARE(fileOf(QStringLiteral("data1-*.png")), png);
        QVERIFY(fileOf(QStringLiteral("data1-*.txt")) != txt);
        QCOMPARE(files(),
                 (QStringList{png, QStringLiteral("data1-2.txt"), QStringLiteral("data1.json")}));

        // Saving an empty item removes every file of the cell, its record included.
        store.save(1, {});
        store.flush();
        QVERIFY(files().isEmpty());
    }

    void writesHappenOffTheCallersThread()
    {
        DiskCellStore store(folder);
        store.load();
        // started tells the test that the writer has reached its first file operation. release
        // holds the writer there until the test lets it go.
        QSemaphore started, release;
        QList<QThread *> threads;
        // The hook runs on whichever thread does each file operation. Only its first call blocks,
        // so later operations record their thread and go on.
        store.beforeFileOperation = [&] {
            threads << QThread::currentThread();
            if (threads.size() == 1) {
                started.release();
                release.acquire(); // the disk is slow
            }
        };
        store.save(1, {QStringLiteral("遅いディスク"), noisyPicture(256, 256, 1)});
        // With the 5-second limit, a store that never writes fails the test instead of hanging it.
        QVERIFY(started.tryAcquire(1, 5000));
        store.save(2, {QStringLiteral("待たない"), QImage()}); // returns while the first is written
        // Slot 1 is saved again while its first write is still held. What ends on disk must be
        // this later item, with no picture.
        store.save(1, {QStringLiteral("最新"), QImage()});
        release.release();
        store.flush();
        QVERIFY(!threads.isEmpty());
        // Every file operation ran on some thread other than the test's own.
        for (QThread *thread : std::as_const(threads))
            QVERIFY(thread != QThread::currentThread());

        DiskCellStore again(folder);
        const CellStore::Loaded loaded = again.load();
        QCOMPARE(loaded.cells[0], (SlotItem{QStringLiteral("最新"), QImage()}));
        QCOMPARE(loaded.cells[1].text, QStringLiteral("待たない"));
    }

    // A write that fails leaves the cell's files as they were and says so
    // once; once writing works again, the next failure is told again.
    void aFailedWriteLeavesTheOldFiles()
    {
        keepTwoCells();
        const QStringList before = files();
        const QByteArray record = contentOf(path(QStringLiteral("data1.json")));
        // A non-empty folder stands where a file named data1.json.new is needed, so every write of
        // cell 1's record fails.
        QVERIFY(QDir(folder).mkpath(QStringLiteral("data1.json.new/in the way")));

        DiskCellStore store(folder);
        // The spy is made before load so that no signal is missed.
        QSignalSpy failures(&store, &CellStore::writeFailed);
        store.load();
        store.save(1, {QStringLiteral("新しい"), patternImage(12, 12, 9)});
        store.flush();
        store.save(1, {QStringLiteral("もう一度"), QImage()});
        store.flush();
        // QTRY_COMPARE waits on the event loop, since the signal may come from the writer's
        // thread. The two failed saves must give just one signal.
        QTRY_COMPARE(failures.size(), 1);
        QVERIFY(failures[0][0].toString().contains(QStringLiteral("data1.json")));
        // The old record and the files it names stay exactly as they were.
        QCOMPARE(files(), before);
        QCOMPARE(contentOf(path(QStringLiteral("data1.json"))), record);

        QVERIFY(QDir(path(QStringLiteral("data1.json.new"))).removeRecursively());
        store.save(2, {QStringLiteral("書ける"), QImage()});
        store.flush(); // also tries data1 once more
        QVERIFY(QDir(folder).mkpath(QStringLiteral("data3.json.new/in the way")));
        store.save(3, {QStringLiteral("また失敗"), QImage()});
        store.flush();
        // Writing worked in between, so the new failure on data3 is signalled again.
        QTRY_COMPARE(failures.size(), 2);

        DiskCellStore again(folder);
        const CellStore::Loaded loaded = again.load();
        // The retry wrote the last item saved to cell 1.
        QCOMPARE(loaded.cells[0].text, QStringLiteral("もう一度"));
        QCOMPARE(loaded.cells[1].text, QStringLiteral("書ける"));
    }

    // What a write stopped half-way leaves (a crash, a kill) is not part of
    // the cell, and goes.
    void aStoppedWriteLeavesTheCellAsItWas()
    {
        const CellItems cells = keepTwoCells();
        // These leftovers look like a stopped write: files numbered outside what the record names,
        // and a half-written new record.
        for (const char *leftover : {"data1-99.png", "data1-99.txt", "data1.json.new"}) {
            QFile file(path(QString::fromLatin1(leftover)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("half");
        }
        DiskCellStore store(folder);
        const CellStore::Loaded loaded = store.load();
        // Load ignores the leftovers: the cells come back whole and nothing is reported.
        QCOMPARE(loaded.cells, cells);
        QVERIFY(loaded.unreadable.isEmpty());
        store.flush();
        // After flush no file name contains 99, so the leftovers are gone.
        QCOMPARE(files().filter(QStringLiteral("99")), QStringList());
        QVERIFY(!files().contains(QStringLiteral("data1.json.new")));
    }

    void damagedFilesAreKeptAside_data()
    {
        // textBack and pictureBack say which half of cell 1 comes back; keptAside says whether the
        // damaged file is renamed with .damaged.
        QTest::addColumn<QString>("damage");   // which file, as a pattern
        QTest::addColumn<QByteArray>("bytes"); // its new content; null: removed
        QTest::addColumn<bool>("textBack");
        QTest::addColumn<bool>("pictureBack");
        QTest::addColumn<bool>("keptAside");
        const QByteArray removed;
        // A missing picture is reported as unreadable, but there is no file to keep aside.
        QTest::newRow("picture missing") << "data1-*.png" << removed << true << false << false;
        QTest::newRow("picture empty") << "data1-*.png" << QByteArray("") << true << false << true;
        QTest::newRow("picture cut off")
            << "data1-*.png" << QByteArray("cut") << true << false << true;
        QTest::newRow("picture garbled")
            << "data1-*.png" << QByteArray("garbled") << true << false << true;
        QTest::newRow("text not UTF-8")
            << "data1-*.txt" << QByteArray("\x88\xea\x82\xc2\x96\xda\x82\xa0\x82", 9) << false
            << true << true;
        // "一" is only a marker: the test body turns it into the original text minus its last byte.
        QTest::newRow("text cut off") << "data1-*.txt" << QByteArray("一") << false << true << true;
        // "later" is a marker too: the body replaces "version": 1 with 2 in the real record.
        // Neither half of cell 1 comes back.
        QTest::newRow("record of a later version")
            << "data1.json" << QByteArray("later") << false << false << true;
        QTest::newRow("record of another program")
            << "data1.json" << QByteArray("{\"a\": 1}") << false << false << true;
        QTest::newRow("record empty") << "data1.json" << QByteArray("") << false << false << true;
    }

    void damagedFilesAreKeptAside()
    {
        QFETCH(QString, damage);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, textBack);
        QFETCH(bool, pictureBack);
        QFETCH(bool, keptAside);
        const CellItems cells = keepTwoCells();
        const QString file = fileOf(damage);
        QVERIFY(!file.isEmpty());
        const QByteArray original = contentOf(path(file));
        QByteArray written = bytes;
        // The marker values stand for content derived from the file that was really written; any
        // other bytes are written as given.
        if (bytes == "cut")
            written = original.left(original.size() / 2);
        else if (bytes == "garbled")
            written = QByteArray(original.size(), 'x');
        else if (bytes == "later")
            written = QByteArray(original).replace("\"version\": 1", "\"version\": 2");
        else if (bytes == "一")
            written = original.left(original.size() - 1);
        // Only the null array means remove. QByteArray("") is empty but not null, so "picture
        // empty" writes a zero-length file.
        if (bytes.isNull()) {
            QVERIFY(QFile::remove(path(file)));
        } else {
            QFile f(path(file));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(written);
        }

        {
            DiskCellStore store(folder);
            const CellStore::Loaded loaded = store.load();
            QCOMPARE(loaded.cells[0].text, textBack ? cells[0].text : QString());
            QCOMPARE(loaded.cells[0].picture, pictureBack ? cells[0].picture : QImage());
            // Damage to cell 1 must not touch cell 2.
            QCOMPARE(loaded.cells[1], cells[1]);
            // One report for the one damaged file, starting with its name.
            QCOMPARE(loaded.unreadable.size(), 1);
            QVERIFY2(loaded.unreadable[0].startsWith(file), qPrintable(loaded.unreadable[0]));
        }
        if (keptAside) // kept as it was, for a person who wants it back
            QCOMPARE(contentOf(path(file + QStringLiteral(".damaged"))), written);
        // A record that cannot be read takes the files it named aside with it.
        const int aside = !keptAside ? 0 : file.endsWith(QLatin1String(".json")) ? 3 : 1;
        QCOMPARE(files().filter(QStringLiteral(".damaged")).size(), aside);

        DiskCellStore again(folder); // told once: the next start is clean
        const CellStore::Loaded next = again.load();
        QVERIFY(next.unreadable.isEmpty());
        QCOMPARE(next.cells[0].text, textBack ? cells[0].text : QString());
        QCOMPARE(next.cells[1], cells[1]);
        again.flush();
        // Later flushes neither remove nor add kept-aside files.
        QCOMPARE(files().filter(QStringLiteral(".damaged")).size(), aside);
    }

    void theSwitchDeletesAndWritesAgain()
    {
        const CellItems cells = keepTwoCells();
        {
            DiskCellStore store(folder);
            store.load();
            // Turning keeping off removes the cell files, leaving only settings.json, which holds
            // the choice.
            store.setKeepCells(false, cells);
            store.flush();
            QCOMPARE(files(), QStringList{QStringLiteral("settings.json")});
            store.save(1, cells[0]); // not kept
            store.flush();
            QCOMPARE(files(), QStringList{QStringLiteral("settings.json")});
        }
        DiskCellStore store(folder);
        CellStore::Loaded loaded = store.load();
        QVERIFY(!loaded.keepCells);
        // The choice read from settings.json shows both in the load result and in the store.
        QVERIFY(!store.keepsCells());
        QCOMPARE(loaded.cells, CellItems{});
        // Turning keeping back on writes the given cells again, which is why they are passed in.
        store.setKeepCells(true, cells);
        store.flush();

        DiskCellStore again(folder);
        loaded = again.load();
        QVERIFY(loaded.keepCells);
        QCOMPARE(loaded.cells, cells);
    }

    void unreadableSettingsKeepTheCells()
    {
        const CellItems cells = keepTwoCells();
        QFile settings(path(QStringLiteral("settings.json")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // keepCells is not a bool here, so load must keep cells as if the switch were on, report
        // the settings as unreadable and keep them aside.
        settings.write("{\"keepCells\": \"perhaps\"}");
        settings.close();
        DiskCellStore store(folder);
        const CellStore::Loaded loaded = store.load();
        QVERIFY(loaded.keepCells);
        QCOMPARE(loaded.cells, cells);
        QCOMPARE(loaded.unreadable.size(), 1);
        store.flush();
        QVERIFY(files().contains(QStringLiteral("settings.json.damaged")));
    }
};

// Runs the tests under QCoreApplication, whose event loop QTRY_COMPARE and QSignalSpy need. The
// moc include is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(CellStoreTest)
#include "test_cell_store.moc"
