// korvane built for Windows (KORVANE_WINDOWS_BUILD, made by
// scripts/windows.sh --test), run under Wine in an X server of its own.
// Wine bridges the Windows clipboard and the X CLIPBOARD, so xclip on the
// Linux side copies and pastes as a Windows program would; xdotool clicks.
#include "tests/support/fake_services.h"
#include "tests/support/wine_session.h"
#include "tests/support/x_session.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStringEncoder>
#include <QTest>

using namespace korvane;
using testing::digestOf;
using testing::KorvaneProcess;
using testing::WinePrefix;
using testing::XSession;

namespace {

constexpr qint64 maxLatenessMs = 1000; // the longest the window may go without events

// Wine's bridge gives Windows programs the X clipboard's line breaks as
// CR LF, and X programs Windows' CR LF as LF, as a Windows program and an
// X program each expect.
QString windowsLines(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")); }

QString windowsBuild() { return qEnvironmentVariable("KORVANE_WINDOWS_BUILD"); }

QString inBuild(const QString &name) { return QDir(windowsBuild()).filePath(name); }

} // namespace

class EndToEndWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WinePrefix> wine;
    std::unique_ptr<XSession> x;
    std::unique_ptr<KorvaneProcess> korvane;

    QProcessEnvironment wineEnvironment() const
    {
        QProcessEnvironment env;
        wine->apply(env);
        return env;
    }

    // korvane-inspectable.exe under Wine; returns once its window shows.
    void startKorvane(const QProcessEnvironment &extra = {})
    {
        korvane = std::make_unique<KorvaneProcess>(
            *x, inBuild(QStringLiteral("korvane-inspectable.exe")),
            [this, extra](QProcessEnvironment &env) {
                env.insert(wineEnvironment());
                env.insert(extra);
                env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            });
        QVERIFY(korvane->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(window(QStringLiteral("cont"))[QStringLiteral("visible")].toBool(),
                                 30000);
    }

    // A Japanese locale for Wine: its code page (932) and its Linux file
    // names (UTF-8) follow the locale, which needs glibc's ja_JP.UTF-8; made
    // in the test's own folder when the system lacks it.
    QProcessEnvironment japaneseLocale()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("ja_JP.UTF-8"));
        const XSession::Result installed = x->run(QStringLiteral("locale"), {QStringLiteral("-a")});
        if (!installed.out.split('\n').contains("ja_JP.utf8")) {
            const QString folder = x->tempPath(QStringLiteral("locale"));
            QDir().mkpath(folder);
            const XSession::Result made = x->run(
                QStringLiteral("localedef"),
                {QStringLiteral("-i"), QStringLiteral("ja_JP"), QStringLiteral("-f"),
                 QStringLiteral("UTF-8"), folder + QStringLiteral("/ja_JP.UTF-8")},
                {}, 60000);
            if (made.exitCode != 0)
                qWarning("localedef: %s", made.err.constData());
            env.insert(QStringLiteral("LOCPATH"), folder);
        }
        return env;
    }

    // A Windows program of the prefix that stays until the test ends: Wine
    // keeps its services, and with them the bridge to the X clipboard, only
    // while some Windows program runs.
    void keepWineRunning()
    {
        // cmd waits for a key on standard input, which stays open.
        x->start(QStringLiteral("wine"), {QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("pause")},
                 {}, {}, wineEnvironment());
    }

    QProcess *startWindowsHelper(const QString &name, const QStringList &arguments)
    {
        return x->start(QStringLiteral("wine"), QStringList{inBuild(name)} + arguments, {},
                        "ready", wineEnvironment());
    }

    // %APPDATA%\\korvane of the prefix's user, as Linux sees it.
    QString keptCellsFolder() const
    {
        const QDir users(wine->path() + QStringLiteral("/drive_c/users"));
        for (const QString &user : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (user != QLatin1String("Public"))
                return users.filePath(user + QStringLiteral("/AppData/Roaming/korvane"));
        return {};
    }

    QJsonObject window(const QString &name) { return korvane->state()[name].toObject(); }
    QString slotText(int index) { return korvane->slot(index)[QStringLiteral("text")].toString(); }
    QString slotDigest(int index)
    {
        return korvane->slot(index)[QStringLiteral("picture")].toObject()[QStringLiteral("digest")].toString();
    }

    void xdotool(const QStringList &arguments)
    {
        QCOMPARE(x->run(QStringLiteral("xdotool"), arguments).exitCode, 0);
    }

    // Wine places windows itself (the main window in the screen's middle):
    // points are given in the window's own client coordinates.
    QPoint at(const QString &windowName, int dx, int dy)
    {
        const QJsonObject w = window(windowName);
        return {w[QStringLiteral("x")].toInt() + dx, w[QStringLiteral("y")].toInt() + dy};
    }

    void clickAt(const QPoint &point, const QString &button = QStringLiteral("1"))
    {
        xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                 QStringLiteral("click"), button});
    }

    void doubleClickAt(const QPoint &point)
    {
        xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                 QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }

    void clickMain(int dx, int dy)
    {
        clickAt(at(QStringLiteral("cont"), dx, dy));
        QTest::qWait(450); // no double-click with the next one
    }

    XSession::Result readClipboard(const QString &target = {})
    {
        return x->readClipboard(target, 10000);
    }

    void expectClipboardEmpty()
    {
        const XSession::Result read = readClipboard();
        QVERIFY(!read.timedOut);
        QVERIFY2(read.exitCode != 0 || read.out.isEmpty(), read.out.constData());
    }

    // Whether a window has exactly this title. Wine writes WM_NAME, which
    // xdotool matches, in the code page of its locale ("?" for Japanese
    // elsewhere); _NET_WM_NAME is UTF-8 whatever the locale.
    bool titleShown(const QString &title)
    {
        const XSession::Result windows =
            x->run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral(".")});
        const QByteArray wanted = "_NET_WM_NAME = \"" + title.toUtf8() + '"';
        for (const QByteArray &id : windows.out.split('\n')) {
            if (id.trimmed().isEmpty())
                continue;
            // xprop prints UTF-8 as it is only in a UTF-8 locale.
            const XSession::Result name = x->run(
                QStringLiteral("env"), {QStringLiteral("LC_ALL=C.UTF-8"), QStringLiteral("xprop"),
                                        QStringLiteral("-id"), QString::fromLatin1(id.trimmed()),
                                        QStringLiteral("-notype"), QStringLiteral("_NET_WM_NAME")});
            if (name.out.trimmed() == wanted)
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(inBuild(QStringLiteral("korvane-inspectable.exe"))),
                 "KORVANE_WINDOWS_BUILD must name a Windows build with tests");
        wine = std::make_unique<WinePrefix>();
        QVERIFY2(wine->isReady(), "wineboot failed");
    }

    void init()
    {
        x = std::make_unique<XSession>();
        QVERIFY2(x->isRunning(), "Xvfb is needed");
    }

    void cleanup()
    {
        if (korvane && korvane->isRunning())
            QVERIFY(korvane->closeAndWait(20000));
        korvane.reset();
        wine->endPrograms();
        x.reset();
        // Each case starts with empty cells.
        if (const QString kept = keptCellsFolder(); !kept.isEmpty())
            QDir(kept).removeRecursively();
    }

    void cleanupTestCase() { wine.reset(); }

    // The program of the zip, unpacked as a user would: it finds its Qt,
    // shows its Japanese title, and Windows reads its icon and version.
    void thePackagedProgramStarts()
    {
        const QString zip = inBuild(QStringLiteral("korvane-windows-x64.zip"));
        QVERIFY2(QFile::exists(zip), "scripts/windows.sh packs the zip before the tests");
        const QString unpacked = x->tempPath(QStringLiteral("unpacked"));
        QCOMPARE(x->run(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), unpacked})
                     .exitCode,
                 0);
        const QString program = unpacked + QStringLiteral("/korvane/korvane.exe");
        QVERIFY(QFile::exists(program));

        const XSession::Result info =
            x->run(QStringLiteral("wine"), {inBuild(QStringLiteral("korvane_win_file_info.exe")),
                                             WinePrefix::windowsPath(program)},
                   {}, 60000);
        QCOMPARE(info.exitCode, 0);
        const QString said = QString::fromUtf8(info.out).remove(QLatin1Char('\r'));
        QVERIFY2(said.contains(QStringLiteral("icons=1\n")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("FileDescription=コルバーンメタル改\n")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("FileVersion=" KORVANE_VERSION "\n")), qPrintable(said));

        QProcess *korvaneExe = x->start(QStringLiteral("wine"), {program}, {}, {}, wineEnvironment());
        QTRY_VERIFY_WITH_TIMEOUT(titleShown(QStringLiteral("コルバーンメタル改")), 30000);
        QCOMPARE(korvaneExe->state(), QProcess::Running);
    }

    void showsTheMainWindow()
    {
        startKorvane();
        const QJsonObject state = korvane->state();
        const QJsonObject main = state[QStringLiteral("cont")].toObject();
        QCOMPARE(main[QStringLiteral("title")].toString(), QStringLiteral("コルバーンメタル改"));
        QCOMPARE(main[QStringLiteral("width")].toInt(), 223);
        QCOMPARE(main[QStringLiteral("height")].toInt(), 120);
        QVERIFY(state[QStringLiteral("monitor")].toBool());
        QVERIFY(titleShown(QStringLiteral("コルバーンメタル改")));
    }

    void mirrorsTextAndPicturesCopiedElsewhere()
    {
        startKorvane();
        const QString text = QStringLiteral("日本語のテキスト\r\nline 2");
        x->offerText(text);
        QTRY_COMPARE_WITH_TIMEOUT(slotText(0), text, 5000);

        const QImage picture = testing::patternImage(120, 90, 3);
        x->offerPng(picture);
        QTRY_COMPARE_WITH_TIMEOUT(slotDigest(0), digestOf(picture), 5000);
        QCOMPARE(slotText(0), QString());
    }

    // "1>" moves the clipboard's item into data1 and empties the clipboard;
    // "<" puts it back, text and picture in one item.
    void storesAndRestoresThroughTheClipboard()
    {
        startKorvane();
        const QString text = QStringLiteral("保存する\nテキスト");
        const QImage picture = testing::patternImage(64, 48, 5);
        x->offerTextAndPicture(text, picture);
        QTRY_COMPARE_WITH_TIMEOUT(slotDigest(0), digestOf(picture), 5000);
        QCOMPARE(slotText(0), windowsLines(text));

        clickMain(11, 113); // "1>"
        QTRY_COMPARE_WITH_TIMEOUT(slotText(1), windowsLines(text), 5000);
        QCOMPARE(slotDigest(1), digestOf(picture));
        expectClipboardEmpty();

        clickMain(106, 111); // "<" under data1
        QTRY_COMPARE_WITH_TIMEOUT(slotText(1), QString(), 5000);
        const XSession::Result png = readClipboard(QStringLiteral("image/png"));
        QCOMPARE(png.exitCode, 0);
        QCOMPARE(digestOf(QImage::fromData(png.out, "PNG")), digestOf(picture));
        const XSession::Result back = readClipboard();
        QCOMPARE(back.exitCode, 0);
        QCOMPARE(QString::fromUtf8(back.out), text);
        QCOMPARE(slotText(0), windowsLines(text));

        clickMain(148, 10); // "clear"
        QTRY_COMPARE_WITH_TIMEOUT(slotText(0), QString(), 5000);
        expectClipboardEmpty();
    }

    // Stored cells are kept in the user's application data and come back
    // at the next start, also after a crash. The second store replaces the
    // cell's record, which Windows' own rename() refuses to do.
    void keepsCellsInTheApplicationDataFolder()
    {
        startKorvane();
        x->offerText(QStringLiteral("前のセル"));
        QTRY_COMPARE_WITH_TIMEOUT(slotText(0), QStringLiteral("前のセル"), 5000);
        clickMain(11, 113); // "1>"
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(keptCellsFolder() + QStringLiteral("/data1.json")), 5000);

        const QString text = QStringLiteral("残すセル");
        const QImage picture = testing::patternImage(40, 30, 8);
        x->offerTextAndPicture(text, picture);
        QTRY_COMPARE_WITH_TIMEOUT(slotDigest(0), digestOf(picture), 5000);
        clickMain(11, 113);
        QTRY_COMPARE_WITH_TIMEOUT(slotText(1), text, 5000);
        // Written once the first generation's files have gone.
        const QDir kept(keptCellsFolder());
        QTRY_COMPARE_WITH_TIMEOUT(kept.entryList({QStringLiteral("data1-*")}, QDir::Files).size(), 2, 5000);
        // Ended as a crash would: the cells are on disk once they change,
        // not only at exit.
        korvane->kill();

        startKorvane();
        QCOMPARE(slotText(1), text);
        QCOMPARE(slotDigest(1), digestOf(picture));
        QVERIFY(korvane->state()[QStringLiteral("noticeTexts")].toArray().isEmpty());
    }

    // A stored picture opened in the viewer, cut to a dragged selection and
    // copied: another program pastes exactly the selected pixels.
    void viewerCropsAndCopies()
    {
        startKorvane();
        const QImage picture = testing::patternImage(450, 300, 6);
        x->offerPng(picture);
        QTRY_COMPARE_WITH_TIMEOUT(slotDigest(0), digestOf(picture), 5000);
        clickMain(11, 113); // "1>"
        QTRY_COMPARE_WITH_TIMEOUT(slotDigest(1), digestOf(picture), 5000);

        doubleClickAt(at(QStringLiteral("cont"), 105, 78)); // data1's picture
        QTRY_VERIFY_WITH_TIMEOUT(window(QStringLiteral("dorp"))[QStringLiteral("visible")].toBool(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(window(QStringLiteral("dorp"))[QStringLiteral("width")].toInt(), 455,
                                  5000);
        QTest::qWait(500); // Wine places the window once shown

        // The canvas lies at (3, 24) in the viewer: drag from picture pixel
        // (40, 30) to (160, 120).
        const QPoint from = at(QStringLiteral("dorp"), 43, 54);
        const QPoint to = at(QStringLiteral("dorp"), 163, 144);
        xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                 QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                 QString::number(from.x() + 50), QString::number(from.y() + 40),
                 QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
                 QStringLiteral("mouseup"), QStringLiteral("1")});
        QTRY_COMPARE_WITH_TIMEOUT(window(QStringLiteral("dorp"))[QStringLiteral("title")].toString(),
                                  QStringLiteral("x120 , y90   pixels"), 5000);

        clickAt(at(QStringLiteral("dorp"), 224, 9)); // "Clop"
        QTRY_COMPARE_WITH_TIMEOUT(window(QStringLiteral("dorp"))[QStringLiteral("title")].toString(),
                                  QStringLiteral("コルバーン・ビュー"), 5000);
        QTest::qWait(450);
        clickAt(at(QStringLiteral("dorp"), 180, 9)); // copy
        const QImage expected = picture.copy(40, 30, 120, 90);
        QImage pasted;
        QTRY_VERIFY_WITH_TIMEOUT(
            (pasted = QImage::fromData(readClipboard(QStringLiteral("image/png")).out, "PNG"),
             pasted.size() == expected.size()),
            5000);
        QCOMPARE(digestOf(pasted), digestOf(expected));
    }

    // In a Japanese Windows the text is saved in code page 932, under a
    // Japanese file name (pasted into the name box: xdotool cannot type
    // Japanese into Wine), through Windows' own save dialog.
    void savesTextInTheJapaneseCodePage()
    {
        startKorvane(japaneseLocale());
        const QString text = QStringLiteral("日本語のテキスト\n二行目");
        x->offerText(text);
        QTRY_COMPARE_WITH_TIMEOUT(slotText(0), windowsLines(text), 5000);
        clickMain(11, 113); // "1>"
        QTRY_COMPARE_WITH_TIMEOUT(slotText(1), windowsLines(text), 5000);
        doubleClickAt(at(QStringLiteral("cont"), 105, 43)); // data1's text
        QTRY_VERIFY_WITH_TIMEOUT(window(QStringLiteral("dorp"))[QStringLiteral("visible")].toBool(), 5000);
        QTest::qWait(500);

        clickAt(at(QStringLiteral("dorp"), 123, 9)); // save
        QTRY_VERIFY_WITH_TIMEOUT(titleShown(QStringLiteral("名前を付けてテキストファイルを保存")), 30000);
        QTest::qWait(1000); // the dialog takes the keyboard once it has filled its lists
        const QString path = x->tempPath(QStringLiteral("保存.txt"));
        x->offerText(WinePrefix::windowsPath(path));
        QTest::qWait(500);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v")});
        QTest::qWait(500);
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});

        QTRY_COMPARE_WITH_TIMEOUT(window(QStringLiteral("dorp"))[QStringLiteral("title")].toString(),
                                  WinePrefix::windowsPath(path)
                                      + QStringLiteral(" - テキストエディタサンプル"),
                                  10000);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QStringEncoder cp932("CP932");
        const QByteArray expected = cp932.encode(QStringLiteral("日本語のテキスト\r\n二行目\r\n"));
        QVERIFY(!cp932.hasError());
        QCOMPARE(saved.readAll().toHex(' '), expected.toHex(' '));
        QVERIFY(korvane->state()[QStringLiteral("noticeTexts")].toArray().isEmpty());
    }

    // What korvane put on the clipboard stays pasteable once it has ended:
    // the picture, which korvane renders only when asked, too.
    void theItemOutlivesKorvane()
    {
        keepWineRunning();
        startKorvane();
        const QString text = QStringLiteral("残る\nテキスト");
        const QImage picture = testing::patternImage(800, 600, 7);
        x->offerTextAndPicture(text, picture);
        QTRY_COMPARE_WITH_TIMEOUT(slotDigest(0), digestOf(picture), 5000);
        clickMain(11, 113); // "1>"
        QTRY_COMPARE_WITH_TIMEOUT(slotText(1), windowsLines(text), 5000);
        clickMain(106, 111); // "<": korvane owns the clipboard
        QTRY_COMPARE_WITH_TIMEOUT(slotText(0), windowsLines(text), 5000);

        QVERIFY(korvane->closeAndWait(20000));
        const XSession::Result back = readClipboard();
        QCOMPARE(back.exitCode, 0);
        QCOMPARE(QString::fromUtf8(back.out), text);
        const XSession::Result png = readClipboard(QStringLiteral("image/png"));
        QCOMPARE(png.exitCode, 0);
        QCOMPARE(digestOf(QImage::fromData(png.out, "PNG")), digestOf(picture));
    }

    // Windows programs that promise a format and never render it: one that
    // takes no message at all, one whose rendering never returns. The
    // window keeps handling events, the slot keeps what it showed, "更新"
    // says why it cannot read, and the next copy is mirrored again.
    void survivesOwnersThatNeverRender_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("frozen owner") << QStringLiteral("--frozen");
        QTest::newRow("rendering never returns") << QStringLiteral("--stuck-render");
    }

    void survivesOwnersThatNeverRender()
    {
        QFETCH(QString, mode);
        startKorvane();
        x->offerText(QStringLiteral("前"));
        QTRY_COMPARE_WITH_TIMEOUT(slotText(0), QStringLiteral("前"), 5000);
        korvane->maxLatenessMs(); // from here on

        QProcess *owner = startWindowsHelper(QStringLiteral("korvane_win_silent_owner.exe"), {mode});
        QVERIFY(owner->state() == QProcess::Running);
        QTest::qWait(4500); // past the read's deadline
        QCOMPARE(slotText(0), QStringLiteral("前"));
        clickMain(109, 10); // "更新"
        QTRY_VERIFY_WITH_TIMEOUT(!korvane->state()[QStringLiteral("noticeTexts")].toArray().isEmpty(), 5000);
        QVERIFY2(korvane->state()[QStringLiteral("noticeTexts")].toArray()[0].toString().contains(
                     QStringLiteral("応答しない")),
                 qPrintable(korvane->state()[QStringLiteral("noticeTexts")].toArray()[0].toString()));
        const qint64 late = korvane->maxLatenessMs();
        qInfo("longest the window went without events: %lld ms", static_cast<long long>(late));
        QVERIFY2(late < maxLatenessMs, qPrintable(QString::number(late)));

        owner->kill();
        owner->waitForFinished(5000);
        x->offerText(QStringLiteral("後"));
        QTRY_COMPARE_WITH_TIMEOUT(slotText(0), QStringLiteral("後"), 10000);
        QVERIFY(korvane->maxLatenessMs() < maxLatenessMs);
    }
};

QTEST_GUILESS_MAIN(EndToEndWindowsTest)
#include "test_e2e_windows.moc"
