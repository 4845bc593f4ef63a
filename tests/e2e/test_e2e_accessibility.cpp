// korvane as a screen reader sees it: over the real accessibility bus
// (AT-SPI), in a private X server and a private D-Bus session, walked by
// atspi_walk.py.
#include "app/inspection.h"
#include "tests/support/fake_services.h"
#include "tests/support/x_session.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace korvane;
using testing::KorvaneProcess;
using testing::XSession;

namespace {

// A session bus of the test's own with the accessibility bus launcher, which
// starts the accessibility bus, which starts the registry on demand. They all
// run in one process group, which is ended as a whole.
class AccessibilityBus {
public:
    explicit AccessibilityBus(const XSession &x)
    {
        m_daemon.setProcessEnvironment(x.environment());
        // The daemon leads a new process group, so one signal to the group reaches it and
        // everything started under it.
        m_daemon.setChildProcessModifier([] { ::setpgid(0, 0); });
        // --nofork keeps the QProcess pid as the daemon's own, and --print-address=1 writes the
        // bus address on standard output for the code below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                        QStringLiteral("--address=unix:path=") + x.tempPath(QStringLiteral("bus"))});
        // Without a started daemon, m_group stays 0 and m_address stays empty; the test fails on
        // that address and the destructor signals nothing.
        if (!m_daemon.waitForStarted(5000))
            return;
        // After setpgid(0, 0) the daemon's pid is also its group id.
        m_group = m_daemon.processId();
        // This waits up to 50 × 100 ms, five seconds in all, for the address line.
        for (int i = 0; i < 50 && !m_daemon.canReadLine(); ++i)
            m_daemon.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        // Qt joins the accessibility bus once its launcher is on the session
        // bus, and never starts it itself.
        QProcessEnvironment env = x.environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_launcher.setProcessEnvironment(env);
        // The launcher joins the daemon's group instead of starting its own, so the destructor's
        // kill of the group reaches it too.
        m_launcher.setChildProcessModifier([group = m_group] { ::setpgid(0, group); });
        m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                         {QStringLiteral("--launch-immediately")});
        m_launcher.waitForStarted(5000);
    }

    ~AccessibilityBus()
    {
        // A group id of 0 or less would make kill(-group) signal the wrong processes, so nothing
        // is sent.
        if (m_group <= 0)
            return;
        ::kill(-m_group, SIGTERM);
        m_launcher.waitForFinished(3000);
        m_daemon.waitForFinished(3000);
        // The launcher and the registry end when their buses go; whatever
        // is left of the group is ended by force.
        for (int i = 0; i < 30 && ::kill(-m_group, 0) == 0; ++i)
            QTest::qSleep(100);
        // kill with signal 0 only tests whether any member of the group is left, so SIGKILL goes
        // out only after about three seconds of polling have not emptied it.
        if (::kill(-m_group, 0) == 0)
            ::kill(-m_group, SIGKILL);
    }

    const QString &address() const { return m_address; }

private:
    QProcess m_daemon, m_launcher;
    pid_t m_group = 0;
    QString m_address;
};

// Input that is not JSON, or not an object, gives an empty object, which callers treat as "not
// found".
QJsonObject parse(const QByteArray &line) { return QJsonDocument::fromJson(line).object(); }

// atspi_walk.py's announcements as "type detail1 [detail2 text]" (text
// changes with their offset, length and text).
QStringList announcements(const QByteArray &out)
{
    QStringList heard;
    // Each output line is one event. For example, type object:text-changed:insert with detail1 5,
    // detail2 4 and text "ABC " becomes "object:text-changed:insert 5 4 ABC ".
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject e = parse(line);
        QString a = e[QStringLiteral("type")].toString() + u' '
                    + QString::number(e[QStringLiteral("detail1")].toInt());
        // The prefix match covers every kind of text change, inserts and deletes alike.
        if (a.startsWith(QStringLiteral("object:text-changed")))
            a += u' ' + QString::number(e[QStringLiteral("detail2")].toInt()) + u' '
                 + e[QStringLiteral("text")].toString();
        heard.append(a);
    }
    return heard;
}

} // namespace

class EndToEndAccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<XSession> x;
    std::unique_ptr<AccessibilityBus> bus;
    std::unique_ptr<KorvaneProcess> korvane;

    struct Walk {
        int exitCode = -1;
        QByteArray out, err;
    };

    // Each call starts one script process with the X session's environment and the test's bus. A
    // run that takes more than 20 s is killed and returns exitCode -1 with empty output, which
    // tree() reads as no nodes.
    Walk walk(const QStringList &arguments)
    {
        QProcess python;
        QProcessEnvironment env = x->environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        python.setProcessEnvironment(env);
        python.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral(KORVANE_ATSPI_WALK)} + arguments);
        Walk result;
        if (!python.waitForFinished(20000)) {
            python.kill();
            python.waitForFinished();
            return result;
        }
        result.exitCode = python.exitCode();
        result.out = python.readAllStandardOutput();
        result.err = python.readAllStandardError();
        return result;
    }

    // Every accessible of korvane's windows; none while korvane is not on
    // the bus (yet).
    QList<QJsonObject> tree()
    {
        // A failed walk only logs its stderr; the caller sees an empty or partial list and retries
        // or fails on its own checks.
        const Walk w = walk({QStringLiteral("tree")});
        if (w.exitCode != 0)
            qWarning("%s", w.err.constData());
        QList<QJsonObject> nodes;
        for (const QByteArray &line : w.out.split('\n'))
            if (!line.isEmpty())
                nodes.append(parse(line));
        return nodes;
    }

    QJsonObject node(const QString &name, const QList<QJsonObject> &nodes)
    {
        // Only showing nodes match, so hidden widgets with the same name are skipped; the first
        // match wins.
        for (const QJsonObject &n : nodes)
            if (n[QStringLiteral("name")].toString() == name && n[QStringLiteral("showing")].toBool())
                return n;
        return {};
    }
    // Each call runs a new walk of the whole tree, so the result reflects what korvane shows now.
    QJsonObject node(const QString &name) { return node(name, tree()); }

    QString description(const QString &name)
    {
        return node(name)[QStringLiteral("description")].toString();
    }

    // Filled by the first row of namesEveryControl and reused by the rest, so its 21 rows cost one
    // walk instead of 21.
    QList<QJsonObject> m_mainWindow; // the tree as korvane starts, walked once

    void press(const QString &name)
    {
        const Walk w = walk({QStringLiteral("press"), name});
        // The action goes through AT-SPI's action interface, as a screen reader would press the
        // button.
        QVERIFY2(w.exitCode == 0, w.err.constData());
    }

private Q_SLOTS:
    void initTestCase()
    {
        x = std::make_unique<XSession>();
        QVERIFY2(x->isRunning(), "Xvfb is needed for the end-to-end tests");
        QVERIFY2(QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")),
                 "at-spi2-core is needed for the accessibility test");
        // The bus comes before korvane, whose environment needs the bus address.
        bus = std::make_unique<AccessibilityBus>(*x);
        QVERIFY2(bus->address().startsWith(QStringLiteral("unix:")), "dbus-daemon is needed");
        korvane = std::make_unique<KorvaneProcess>(*x, QString(), [this](QProcessEnvironment &env) {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
            // This makes Qt turn on its AT-SPI bridge even though no screen reader has asked for
            // it.
            env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        });
        // First the window must be visible in korvane's own state dump, then one of its buttons
        // must be found on the registry; only then do tests walk the tree.
        QTRY_VERIFY_WITH_TIMEOUT(
            korvane->state()[QStringLiteral("cont")].toObject()[QStringLiteral("visible")].toBool(),
            10000);
        // The main window reaches the registry once the bridge is up.
        QTRY_VERIFY_WITH_TIMEOUT(!node(QStringLiteral("clipboard data1へ転送")).isEmpty(), 15000);
    }

    void cleanupTestCase()
    {
        // Teardown runs in the reverse order of set-up: korvane first, then its bus, then the X
        // server they both use.
        if (korvane)
            QVERIFY(korvane->closeAndWait());
        korvane.reset();
        bus.reset();
        x.reset();
    }

    void namesEveryControl_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("role");
        // Compared with contains(), so a row names only a telling part of a longer description.
        QTest::addColumn<QString>("description"); // a part of it

        const QString button = QStringLiteral("push button");
        QTest::newRow("更新") << QStringLiteral("手動更新") << button << QStringLiteral("すぐに読み直します");
        QTest::newRow("clear") << QStringLiteral("クリップボードクリア") << button
                               << QStringLiteral("clipboard 欄を空に");
        QTest::newRow("監視") << QStringLiteral("監視の有無") << QStringLiteral("check box")
                            << QStringLiteral("監視して");
        // Each of the four data cells has two transfer buttons. For n = 1 these are "clipboard
        // data1へ転送" and "data1 clipboardへ".
        for (int n = 1; n <= 4; ++n) {
            const QString data = QStringLiteral("data%1").arg(n);
            QTest::addRow("%d>", n) << QStringLiteral("clipboard %1へ転送").arg(data) << button
                                    << QStringLiteral("クリップボードの内容を %1 へ移し").arg(data);
            QTest::addRow("%s <", qPrintable(data)) << data + QStringLiteral(" clipboardへ") << button
                                                    << data + QStringLiteral(" 欄の内容をクリップボードへ戻し");
        }
        // Five cells, each with a text box and a picture box: 10 rows.
        for (const char *cell : {"clipboard", "data1", "data2", "data3", "data4"}) {
            const QString c = QString::fromLatin1(cell);
            QTest::addRow("%s text", cell) << c + QStringLiteral(" テキスト") << QStringLiteral("text")
                                           << QStringLiteral("ほかのキーを押すとこの欄のテキストが空に");
            QTest::addRow("%s picture", cell) << c + QStringLiteral(" 画像") << QStringLiteral("image")
                                              << QStringLiteral("画像なし。Tab で次へ");
        }
    }

    // Every control of the main window by its Japanese name, its role and
    // what it does; the boxes say what a key does to them.
    void namesEveryControl()
    {
        QFETCH(QString, name);
        QFETCH(QString, role);
        QFETCH(QString, description);
        // Filled lazily because data functions run before the test rows and the tree must be
        // walked after korvane has started.
        if (m_mainWindow.isEmpty())
            m_mainWindow = tree();
        const QJsonObject n = node(name, m_mainWindow);
        QVERIFY2(!n.isEmpty(), qPrintable(name));
        QCOMPARE(n[QStringLiteral("window")].toString(), QStringLiteral("コルバーンメタル改"));
        QCOMPARE(n[QStringLiteral("role")].toString(), role);
        QVERIFY2(n[QStringLiteral("description")].toString().contains(description),
                 qPrintable(n[QStringLiteral("description")].toString()));
        // Every listed control must take focus, or a keyboard user could not reach it.
        QVERIFY(n[QStringLiteral("focusable")].toBool());
    }

    // No control of the main window is left nameless or ambiguous.
    void noFocusableControlWithoutName()
    {
        QSet<QString> names;
        // Only showing, focusable nodes of the main window count; the viewer's controls are
        // checked separately.
        for (const QJsonObject &n : tree()) {
            if (n[QStringLiteral("window")].toString() != QStringLiteral("コルバーンメタル改")
                || !n[QStringLiteral("focusable")].toBool() || !n[QStringLiteral("showing")].toBool())
                continue;
            const QString name = n[QStringLiteral("name")].toString();
            QVERIFY2(!name.isEmpty(), QJsonDocument(n).toJson().constData());
            QVERIFY2(!n[QStringLiteral("description")].toString().isEmpty(), qPrintable(name));
            // Duplicates fail here, because two controls with one name could not be told apart by
            // ear.
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
        }
        // This is 3 (update, clear, watch) + 8 transfer buttons + 10 boxes = 21, the same as the
        // rows of namesEveryControl, so any control added or removed must be added to both.
        QCOMPARE(names.size(), 21);
    }

    // "1>" pressed through its accessible action moves the clipboard's
    // picture into data1, whose picture box then tells its size; "<" of
    // data1 puts it back, pixel for pixel.
    void pressMovesTheClipboard()
    {
        // A 37 × 23 picture whose size the description check below looks for.
        const QImage picture = testing::patternImage(37, 23, 4);
        x->offerPng(picture);
        // Slot 0 is the clipboard's cell; this waits for korvane to have read the offer before the
        // accessibility side is checked.
        QTRY_VERIFY_WITH_TIMEOUT(!korvane->slot(0)[QStringLiteral("picture")].isNull(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(description(QStringLiteral("clipboard 画像"))
                                     .startsWith(QStringLiteral("画像あり: 37 × 23 ピクセル。")),
                                 10000);
        QVERIFY(description(QStringLiteral("data1 画像")).startsWith(QStringLiteral("画像なし。")));

        press(QStringLiteral("clipboard data1へ転送"));
        // Slot 1 is data1; the picture is matched by digest, so only the same pixels pass.
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(1)[QStringLiteral("picture")]
                                      .toObject()[QStringLiteral("digest")]
                                      .toString(),
                                  QString::fromLatin1(app::imageDigest(picture)), 5000);
        // A move, not a copy: the clipboard's cell is empty at once.
        QVERIFY(korvane->slot(0)[QStringLiteral("picture")].isNull());
        const XSession::Result emptied = x->readClipboard(QStringLiteral("image/png"));
        QVERIFY(!emptied.timedOut);
        // Reading PNG from the emptied clipboard must either fail or give no bytes.
        QVERIFY(emptied.exitCode != 0 || emptied.out.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(description(QStringLiteral("data1 画像"))
                                     .startsWith(QStringLiteral("画像あり: 37 × 23 ピクセル。")),
                                 10000);
        QVERIFY(description(QStringLiteral("clipboard 画像")).startsWith(QStringLiteral("画像なし。")));

        press(QStringLiteral("data1 clipboardへ"));
        QImage back;
        // The comma expression reads the clipboard again on each retry. Both sides are converted
        // to RGB32, so a different pixel format after the PNG round trip does not count as a
        // difference.
        QTRY_COMPARE_WITH_TIMEOUT(
            (back = QImage::fromData(x->readClipboard(QStringLiteral("image/png")).out, "PNG"),
             back.convertToFormat(QImage::Format_RGB32)),
            picture.convertToFormat(QImage::Format_RGB32), 5000);
        QVERIFY(korvane->slot(1)[QStringLiteral("picture")].isNull());
    }

    // The viewer's own text editor gives a screen reader its text, caret and
    // lines, and takes its edits.
    void viewerTextIsReadAndEdited()
    {
        // It is 19 UTF-16 units: 3 + CR LF + "second " + the two-unit emoji + " line". It mixes
        // wide characters, a CRLF line end and a surrogate pair.
        const QString text = QStringLiteral("一行目\r\nsecond 😀 line");
        x->offerText(text);
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(), text, 3000);
        QCOMPARE(x->run(QStringLiteral("xdotool"),
                        {QStringLiteral("mousemove"), QStringLiteral("42"), QStringLiteral("21"),
                         QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")})
                     .exitCode,
                 0); // the clipboard's text opens in the viewer
        // The viewer is open once its state entry "dorp" says it is visible.
        QTRY_VERIFY_WITH_TIMEOUT(
            korvane->state()[QStringLiteral("dorp")].toObject()[QStringLiteral("visible")].toBool(),
            3000);

        Walk w;
        // The walk is retried until the viewer's text box is on the bus and the script exits 0.
        QTRY_VERIFY2_WITH_TIMEOUT((w = walk({QStringLiteral("text"), QStringLiteral("テキスト")}))
                                          .exitCode
                                      == 0,
                                  w.err.constData(), 10000);
        QJsonObject read = parse(w.out);
        QCOMPARE(read[QStringLiteral("text")].toString(), text);
        QCOMPARE(read[QStringLiteral("caret")].toInt(), 0);
        // The caret is at 0, so the current line is the first, with its CRLF.
        QCOMPARE(read[QStringLiteral("line")].toString(), QStringLiteral("一行目\r\n"));
        // Offsets count UTF-16 units, as for Qt's own text widgets: 😀 is two.
        QCOMPARE(read[QStringLiteral("count")].toInt(), text.size());

        // The viewer's controls have their names and descriptions too.
        QSet<QString> viewerNames;
        // Any named window other than the main one here is the viewer; nodes without a window are
        // not counted.
        for (const QJsonObject &n : tree()) {
            const QString window = n[QStringLiteral("window")].toString();
            if (window.isEmpty() || window == QStringLiteral("コルバーンメタル改")
                || !n[QStringLiteral("showing")].toBool() || !n[QStringLiteral("focusable")].toBool())
                continue;
            const QString name = n[QStringLiteral("name")].toString();
            QVERIFY2(!name.isEmpty() && !n[QStringLiteral("description")].toString().isEmpty(),
                     QJsonDocument(n).toJson().constData());
            viewerNames.insert(name);
        }
        const QSet<QString> expected{
            QStringLiteral("data1へ転送"), QStringLiteral("data2へ転送"), QStringLiteral("data3へ転送"),
            QStringLiteral("data4へ転送"), QStringLiteral("保存"),        QStringLiteral("貼り付け"),
            QStringLiteral("コピー"),      QStringLiteral("切り抜き"),    QStringLiteral("右回転"),
            QStringLiteral("左回転"),      QStringLiteral("画像消去"),    QStringLiteral("テキスト")};
        QCOMPARE(viewerNames, expected);

        // An edit through the interface, as a screen reader's user types;
        // korvane announces the inserted text and the caret's move.
        w = walk({QStringLiteral("insert"), QStringLiteral("テキスト"), QStringLiteral("5"),
                  QStringLiteral("ABC ")});
        // Offset 5 is just after "一行目\r\n" (3 + 2 units).
        QVERIFY2(w.exitCode == 0, w.err.constData());
        QStringList heard = announcements(w.out);
        // Inserting 4 units at 5 must be announced with that offset and length, and the caret must
        // end at 5 + 4 = 9.
        QVERIFY2(heard.contains(QStringLiteral("object:text-changed:insert 5 4 ABC ")),
                 qPrintable(heard.join(u'|')));
        QVERIFY2(heard.contains(QStringLiteral("object:text-caret-moved 9")), qPrintable(heard.join(u'|')));
        w = walk({QStringLiteral("text"), QStringLiteral("テキスト")});
        read = parse(w.out);
        QCOMPARE(read[QStringLiteral("text")].toString(), QStringLiteral("一行目\r\nABC second 😀 line"));
        QCOMPARE(read[QStringLiteral("caret")].toInt(), 9);
        QCOMPARE(read[QStringLiteral("line")].toString(), QStringLiteral("ABC second 😀 line"));

        // A change too large to read out is announced without its text:
        // only the caret's move.
        w = walk({QStringLiteral("insert"), QStringLiteral("テキスト"), QStringLiteral("0"),
                  QStringLiteral("y"), QString::number(70000)});
        // The count check below, 70000 + 23, shows that 70000 characters went in at offset 0, on
        // top of the 23 units already there.
        QVERIFY2(w.exitCode == 0, w.err.constData());
        heard = announcements(w.out);
        QVERIFY2(heard.contains(QStringLiteral("object:text-caret-moved 70000")),
                 qPrintable(heard.join(u'|')));
        // No text-changed event of any kind may come, since the check covers every event with that
        // prefix.
        for (const QString &a : std::as_const(heard))
            QVERIFY2(!a.startsWith(QStringLiteral("object:text-changed")), qPrintable(a));
        read = parse(walk({QStringLiteral("text"), QStringLiteral("テキスト")}).out);
        QCOMPARE(read[QStringLiteral("count")].toInt(), 70000 + 23);
        QCOMPARE(read[QStringLiteral("caret")].toInt(), 70000);
    }
};

// The test process needs no GUI of its own; korvane runs as a separate process on the private X
// server.
QTEST_GUILESS_MAIN(EndToEndAccessibilityTest)
#include "test_e2e_accessibility.moc"
