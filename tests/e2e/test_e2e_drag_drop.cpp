// Drags between korvane and programs of our own in a real X server: a drag
// source (korvane_drag_source) that drops on korvane's windows and serves
// its data, or never does, and a drop target (korvane_drop_target) that
// korvane's drags are dropped on, with the pointer moved by xdotool.
#include "tests/support/fake_services.h"
#include "tests/support/png_samples.h"
#include "tests/support/x_session.h"
#include "viewer/selection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrl>

using namespace korvane;
using testing::digestOf;
using testing::KorvaneProcess;
using testing::XSession;

namespace {

// Places in the main window and the viewer, which both open at (0, 0): the
// centres of controls from their design in twips.
QPoint centre(QRect twips)
{
    return {(twips.x() + twips.width() / 2) / 15, (twips.y() + twips.height() / 2) / 15};
}
const QPoint clipboardText = centre({0, 195, 1275, 270});
const QPoint data2Text = centre({1845, 510, 495, 270});
const QPoint data2Picture = centre({1845, 780, 495, 795});
const QPoint data1Picture = centre({1335, 780, 495, 795});
const QPoint store1Button = centre({0, 1590, 330, 210});
const QPoint store2Button = centre({315, 1590, 330, 210});
const QPoint viewerSend2Button = centre({360, 60, 370, 220});
const QPoint viewerCanvas(3 + 20, 24 + 20); // the canvas lies at (3, 24)

// What korvane_drag_source saw of a drop.
struct Drag {
    bool accepted = false; // the target said it would take it
    bool finished = false; // the target said it was done with it
    bool taken = false;
    QByteArray action;
    qint64 ms = -1; // from the drop to XdndFinished
    QByteArray requests; // the formats asked for
    QByteArray output;
};

Drag parseDrag(const QByteArray &output)
{
    Drag drag;
    drag.output = output;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "status")
            drag.accepted = words.value(1) == "1";
        if (words.value(0) == "finished" && words.size() == 5) {
            drag.finished = true;
            drag.taken = words[1] == "1";
            drag.action = words[2];
            drag.ms = words[3].toLongLong();
            drag.requests = words[4];
        }
        if (words.value(0) == "unfinished" && words.size() == 3)
            drag.requests = words[2];
    }
    return drag;
}

} // namespace

class EndToEndDragDropTest : public QObject {
    Q_OBJECT

    testing::KorvaneSession session;
    std::unique_ptr<XSession> &x = session.x;
    std::unique_ptr<KorvaneProcess> &korvane = session.korvane;

    void xdotool(const QStringList &arguments)
    {
        QCOMPARE(x->run(QStringLiteral("xdotool"), arguments).exitCode, 0);
    }

    void clickAt(QPoint at)
    {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    // The X id of the one window whose whole title is `title`.
    QString windowId(const QString &title)
    {
        const XSession::Result found =
            x->run(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--name"),
                    QLatin1Char('^') + title + QLatin1Char('$')});
        return QString::fromLatin1(found.out.split('\n').value(0).trimmed());
    }

    QString mainWindow() { return windowId(QStringLiteral("コルバーンメタル改")); }

    QJsonObject slot(int n) { return korvane->slot(n); }
    QString slotText(int n) { return slot(n)[QStringLiteral("text")].toString(); }
    QString slotDigest(int n)
    {
        return slot(n)[QStringLiteral("picture")].toObject()[QStringLiteral("digest")].toString();
    }

    QString pngFile(const QString &name, const QImage &picture)
    {
        const QString path = x->tempPath(name);
        return picture.save(path, "PNG") ? path : QString();
    }

    // Puts `text` and `picture` into data cell `n` (1 or 2) the user's way:
    // on the clipboard, then "n>".
    void fillCell(int n, const QString &text, const QImage &picture)
    {
        QJsonObject item{{QStringLiteral("text"), text}};
        if (!picture.isNull())
            item[QStringLiteral("picture")] = pngFile(QStringLiteral("cell.png"), picture);
        QCOMPARE(korvane->ask("put " + QJsonDocument(item).toJson(QJsonDocument::Compact))
                     [QStringLiteral("put")]
                         .toBool(),
                 true);
        QTRY_COMPARE_WITH_TIMEOUT(slotText(0), text, 3000);
        clickAt(n == 1 ? store1Button : store2Button);
        QTRY_COMPARE_WITH_TIMEOUT(slotText(n), text, 3000);
        QCOMPARE(slotDigest(n), picture.isNull() ? QString() : digestOf(picture));
    }

    QString viewerTitle()
    {
        return korvane->state()[QStringLiteral("dorp")].toObject()[QStringLiteral("title")].toString();
    }

    bool viewerVisible()
    {
        return korvane->state()[QStringLiteral("dorp")].toObject()[QStringLiteral("visible")].toBool();
    }

    // Opens the viewer on a picture in data1, with a double-click.
    void openViewer()
    {
        fillCell(1, QString(), testing::patternImage(200, 150, 3));
        xdotool({QStringLiteral("mousemove"), QString::number(data1Picture.x()),
                 QString::number(data1Picture.y()), QStringLiteral("click"),
                 QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                 QStringLiteral("80"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(viewerVisible(), 3000);
    }

    // Starts korvane_drop_target, taking `type`, at (600, 400), 200 × 200.
    QProcess *startTarget(const QString &type, const QString &out)
    {
        return x->start(XSession::helper(QStringLiteral("korvane_drop_target")),
                        {QStringLiteral("600"), QStringLiteral("400"), QStringLiteral("200"),
                         QStringLiteral("200"), type, out},
                        {}, "ready");
    }

    // Presses at `from`, moves past the drag distance and on to the drop
    // target, and lets go there; with Ctrl held when `ctrl`.
    void dragToTarget(QPoint from, bool ctrl = false)
    {
        QStringList steps;
        if (ctrl)
            steps << QStringLiteral("keydown") << QStringLiteral("ctrl");
        steps << QStringLiteral("mousemove") << QString::number(from.x())
              << QString::number(from.y()) << QStringLiteral("mousedown") << QStringLiteral("1");
        for (const QPoint &to : {from + QPoint(20, 20), QPoint(690, 490), QPoint(700, 500)})
            steps << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove")
                  << QString::number(to.x()) << QString::number(to.y());
        steps << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup")
              << QStringLiteral("1");
        if (ctrl)
            steps << QStringLiteral("keyup") << QStringLiteral("ctrl");
        xdotool(steps);
    }

    // Drops what `offers` (type, file) hold on `window` at `at`, and waits
    // for the source to end.
    Drag dragIn(const QString &window, QPoint at, const QList<QPair<QString, QString>> &offers,
                const QStringList &options = {})
    {
        QStringList arguments = {window, QString::number(at.x()), QString::number(at.y())};
        for (const auto &[type, file] : offers)
            arguments << QStringLiteral("--type") << type << file;
        arguments << options;
        const XSession::Result run = x->run(XSession::helper(QStringLiteral("korvane_drag_source")),
                                            arguments, {}, 40000);
        return parseDrag(run.out);
    }

private Q_SLOTS:
    void init() { session.start(); }
    void cleanup() { session.stop(); }

    // A picture, a picture file or a text from another program dropped on
    // data2 replaces that half of the cell; the other half stays, the
    // clipboard is not touched, and undo takes the drop back.
    void dropsOnADataCell_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("dropped"); // "png", "file" or "text"
        QTest::newRow("PNG data on the picture box") << data2Picture << QStringLiteral("png");
        QTest::newRow("a PNG file on the text box") << data2Text << QStringLiteral("file");
        QTest::newRow("a text on the picture box") << data2Picture << QStringLiteral("text");
    }

    void dropsOnADataCell()
    {
        QFETCH(QPoint, at);
        QFETCH(QString, dropped);
        const QImage before = testing::patternImage(40, 30, 2);
        const QString beforeText = QStringLiteral("前からのテキスト");
        fillCell(2, beforeText, before);
        x->offerText(QStringLiteral("クリップ"));
        QTRY_COMPARE_WITH_TIMEOUT(slotText(0), QStringLiteral("クリップ"), 3000);

        const QImage picture = testing::patternImage(120, 80, 7);
        const QString png = pngFile(QStringLiteral("dropped.png"), picture);
        const QString text = QStringLiteral("落とした\r\nテキスト");
        QList<QPair<QString, QString>> offers;
        if (dropped == QLatin1String("png"))
            offers = {{QStringLiteral("image/png"), png}};
        else if (dropped == QLatin1String("file"))
            offers = {{QStringLiteral("text/uri-list"),
                       x->writeTempFile(QStringLiteral("list"),
                                 QUrl::fromLocalFile(png).toEncoded() + "\r\n")},
                      {QStringLiteral("text/plain"), x->writeTempFile(QStringLiteral("path"), png.toUtf8())}};
        else
            offers = {{QStringLiteral("UTF8_STRING"), x->writeTempFile(QStringLiteral("t"), text.toUtf8())},
                      {QStringLiteral("STRING"), x->writeTempFile(QStringLiteral("l"), "latin")}};
        const Drag drag = dragIn(mainWindow(), at, offers);
        QVERIFY2(drag.accepted && drag.finished && drag.taken, drag.output.constData());
        QCOMPARE(drag.action, QByteArray("XdndActionCopy"));

        const bool isText = dropped == QLatin1String("text");
        QTRY_COMPARE_WITH_TIMEOUT(slotDigest(2), isText ? digestOf(before) : digestOf(picture), 3000);
        QCOMPARE(slotText(2), isText ? text : beforeText);
        // The clipboard holds what it held.
        QCOMPARE(slotText(0), QStringLiteral("クリップ"));
        QCOMPARE(x->readClipboard().out, QByteArray("クリップ"));

        QVERIFY(korvane->state()[QStringLiteral("canUndo")].toBool());
        korvane->ask("menu undoItem");
        QTRY_COMPARE_WITH_TIMEOUT(slotDigest(2), digestOf(before), 3000);
        QCOMPARE(slotText(2), beforeText);
        QCOMPARE(korvane->state()[QStringLiteral("notices")].toInt(), 0);
    }

    // Pressed on a cell's picture and moved away, the picture goes to another
    // program as PNG data or as a PNG file in a folder of the user's own;
    // a text selected in a cell goes as text.
    void dragsACellOut_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("PNG data") << QStringLiteral("image/png");
        QTest::newRow("a PNG file") << QStringLiteral("text/uri-list");
        QTest::newRow("the selected text") << QStringLiteral("UTF8_STRING");
    }

    void dragsACellOut()
    {
        QFETCH(QString, type);
        const QImage picture = testing::noisyPicture(300, 200, 4);
        const bool text = type == QLatin1String("UTF8_STRING");
        fillCell(2, QStringLiteral("ab"), picture);
        const QString out = x->tempPath(QStringLiteral("out"));
        QProcess *target = startTarget(type, out);
        QPoint from = data2Picture;
        if (text) {
            // A press on the text selects it as it moves, as text fields do.
            xdotool({QStringLiteral("mousemove"), QString::number(data2Text.x() - 15),
                     QString::number(data2Text.y()), QStringLiteral("mousedown"),
                     QStringLiteral("1"), QStringLiteral("mousemove"),
                     QString::number(data2Text.x() + 15), QString::number(data2Text.y()),
                     QStringLiteral("mouseup"), QStringLiteral("1")});
            from = QPoint(data2Text.x() - 12, data2Text.y());
        }
        dragToTarget(from);
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += target->readAll()).contains("done"), 10000);
        QVERIFY2(said.contains("dropped"), said.constData());
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (text) {
            QCOMPARE(QString::fromUtf8(bytes), QStringLiteral("ab"));
            return;
        }
        if (type == QLatin1String("image/png")) {
            QCOMPARE(digestOf(QImage::fromData(bytes, "PNG")), digestOf(picture));
            return;
        }
        const QString path = QUrl::fromEncoded(bytes.trimmed()).toLocalFile();
        const QFileInfo folder(QFileInfo(path).absolutePath());
        QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
        QCOMPARE(digestOf(QImage(path, "PNG")), digestOf(picture));
        // Gone with korvane.
        QVERIFY(korvane->closeAndWait());
        korvane.reset();
        QVERIFY(!QFileInfo::exists(folder.absoluteFilePath()));
    }

    // On the viewer's canvas a plain drag still draws the selection; with
    // Ctrl held it drags the selected pixels out, and the selection stays.
    void dragsTheViewersSelectionOut()
    {
        openViewer(); // on patternImage(200, 150, 3)
        const QImage picture = testing::patternImage(200, 150, 3);
        const QPoint canvas = viewerCanvas - QPoint(20, 20);
        const QPoint anchor(20, 30), pointer(90, 80);
        xdotool({QStringLiteral("mousemove"), QString::number(canvas.x() + anchor.x()),
                 QString::number(canvas.y() + anchor.y()), QStringLiteral("mousedown"),
                 QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.1"),
                 QStringLiteral("mousemove"), QString::number(canvas.x() + pointer.x()),
                 QString::number(canvas.y() + pointer.y()), QStringLiteral("sleep"),
                 QStringLiteral("0.1"), QStringLiteral("mouseup"), QStringLiteral("1")});
        const QRect selection = selectionRect(anchor, pointer, picture.size());
        const QString readout = selectionReadout(selection.size());
        QTRY_COMPARE_WITH_TIMEOUT(viewerTitle(), readout, 3000);

        const QString out = x->tempPath(QStringLiteral("out"));
        QProcess *target = startTarget(QStringLiteral("image/png"), out);
        dragToTarget(canvas + selection.center(), true);
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += target->readAll()).contains("done"), 10000);
        QVERIFY2(said.contains("dropped"), said.constData());
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(digestOf(QImage::fromData(file.readAll(), "PNG")),
                 digestOf(picture.copy(selection)));
        QCOMPARE(viewerTitle(), readout);
    }

    // A picture dragged from another Qt program, a second korvane, lands in
    // data2: a Qt source refuses its data once told the drop is over, so
    // this passes only if the drop is read before that.
    void takesADropFromAQtProgram()
    {
        const QString first = mainWindow();
        for (const char *folder : {"other-runtime", "other-data"}) {
            QVERIFY(QDir().mkpath(x->tempPath(QString::fromLatin1(folder))));
            QFile::setPermissions(x->tempPath(QString::fromLatin1(folder)),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        KorvaneProcess other(*x, {}, [this](QProcessEnvironment &env) {
            // An instance of its own, with cells of its own.
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), x->tempPath(QStringLiteral("other-runtime")));
            env.insert(QStringLiteral("XDG_DATA_HOME"), x->tempPath(QStringLiteral("other-data")));
        });
        QString second;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(second = QString::fromLatin1(
                  x->run(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--name"),
                          QStringLiteral("^コルバーンメタル改$")})
                      .out.replace(first.toLatin1(), "")
                      .trimmed()))
                 .isEmpty(),
            10000);
        const QPoint offset(500, 400);
        xdotool({QStringLiteral("windowmove"), second, QString::number(offset.x()),
                 QString::number(offset.y())});
        QTRY_COMPARE_WITH_TIMEOUT(other.state()[QStringLiteral("cont")].toObject()[QStringLiteral("x")].toInt(),
                                  offset.x(), 3000);

        const QImage picture = testing::patternImage(64, 48, 9);
        const QJsonObject item{{QStringLiteral("picture"), pngFile(QStringLiteral("other.png"), picture)}};
        QVERIFY(other.ask("put " + QJsonDocument(item).toJson(QJsonDocument::Compact))
                    [QStringLiteral("put")]
                        .toBool());
        clickAt(store2Button + offset);
        QTRY_COMPARE_WITH_TIMEOUT(other.slot(2)[QStringLiteral("picture")]
                                      .toObject()[QStringLiteral("digest")]
                                      .toString(),
                                  digestOf(picture), 3000);

        const QPoint from = data2Picture + offset;
        xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                 QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                 QStringLiteral("0.1"), QStringLiteral("mousemove"),
                 QString::number(from.x() - 20), QString::number(from.y() - 20),
                 QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mousemove"),
                 QString::number(data2Picture.x() + 3), QString::number(data2Picture.y() + 3),
                 QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mousemove"),
                 QString::number(data2Picture.x()), QString::number(data2Picture.y()),
                 QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mouseup"),
                 QStringLiteral("1")});
        QTRY_COMPARE_WITH_TIMEOUT(slotDigest(2), digestOf(picture), 5000);
        // A copy: the source keeps its picture.
        QCOMPARE(other.slot(2)[QStringLiteral("picture")].toObject()[QStringLiteral("digest")].toString(),
                 digestOf(picture));
        QCOMPARE(korvane->state()[QStringLiteral("notices")].toInt(), 0);
    }

    // Pressed and moved less than a drag's distance, a click stays a click:
    // with a second one it opens the viewer.
    void aPressThatBarelyMovesStillDoubleClicks()
    {
        fillCell(2, QString(), testing::patternImage(50, 40, 6));
        xdotool({QStringLiteral("mousemove"), QString::number(data2Picture.x()),
                 QString::number(data2Picture.y()), QStringLiteral("mousedown"),
                 QStringLiteral("1"), QStringLiteral("mousemove"),
                 QString::number(data2Picture.x() + 3), QString::number(data2Picture.y() + 2),
                 QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("click"),
                 QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(viewerVisible(), 3000);
    }

    // On the viewer's canvas a dropped picture is pasted; a send then
    // carries it to data2.
    void dropOnTheCanvasPastes()
    {
        openViewer();

        const QImage picture = testing::patternImage(90, 60, 8);
        const Drag drag = dragIn(windowId(QStringLiteral("コルバーン・ビュー")), viewerCanvas,
                                 {{QStringLiteral("image/png"),
                                   pngFile(QStringLiteral("pasted.png"), picture)}});
        QVERIFY2(drag.accepted && drag.taken, drag.output.constData());
        clickAt(viewerSend2Button);
        QTRY_COMPARE_WITH_TIMEOUT(slotDigest(2), digestOf(picture), 3000);
    }

    // A source that never hands its data over: the window goes on, the
    // drop is refused after the reading's deadline and said so, and the
    // next drop is taken.
    void aSilentSourceNeverHoldsTheWindow()
    {
        const QString png = pngFile(QStringLiteral("silent.png"), testing::patternImage(30, 20, 1));
        korvane->maxLatenessMs(); // from here on
        const Drag silent =
            dragIn(mainWindow(), data2Picture, {{QStringLiteral("image/png"), png}},
                   {QStringLiteral("--silent")});
        QVERIFY2(silent.accepted && silent.finished && !silent.taken, silent.output.constData());
        QVERIFY2(silent.ms >= 2900 && silent.ms < 10000, silent.output.constData());
        const qint64 late = korvane->maxLatenessMs();
        qInfo("longest the window went without events: %lld ms", static_cast<long long>(late));
        QVERIFY2(late < 1000, qPrintable(QString::number(late)));
        QVERIFY(slot(2)[QStringLiteral("picture")].isNull());
        QCOMPARE(korvane->state()[QStringLiteral("notices")].toInt(), 1);

        const QImage picture = testing::patternImage(30, 20, 5);
        const Drag next = dragIn(mainWindow(), data2Picture,
                                 {{QStringLiteral("image/png"),
                                   pngFile(QStringLiteral("next.png"), picture)}});
        QVERIFY2(next.taken, next.output.constData());
        QTRY_COMPARE_WITH_TIMEOUT(slotDigest(2), digestOf(picture), 3000);
    }

    // What a place does not take is refused while dragging, with nothing
    // asked of the source.
    void refusesWhatItCannotTake_data()
    {
        QTest::addColumn<bool>("onViewer");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("a PDF on a data cell")
            << false << data2Picture << QStringLiteral("application/pdf") << QStringList();
        QTest::newRow("a picture offered only as a move")
            << false << data2Picture << QStringLiteral("image/png")
            << QStringList{QStringLiteral("--move-only")};
        QTest::newRow("a text on the clipboard cell")
            << false << clipboardText << QStringLiteral("UTF8_STRING") << QStringList();
        QTest::newRow("a text on the viewer's canvas")
            << true << viewerCanvas << QStringLiteral("UTF8_STRING") << QStringList();
    }

    void refusesWhatItCannotTake()
    {
        QFETCH(bool, onViewer);
        QFETCH(QPoint, at);
        QFETCH(QString, type);
        QFETCH(QStringList, options);
        if (onViewer) {
            openViewer();
        }
        const QJsonArray before = korvane->state()[QStringLiteral("slots")].toArray();
        const QString file = x->writeTempFile(QStringLiteral("data"), testing::validPng());
        const Drag drag =
            dragIn(onViewer ? windowId(QStringLiteral("コルバーン・ビュー")) : mainWindow(), at,
                   {{type, file}}, options);
        QVERIFY2(!drag.accepted, drag.output.constData());
        QVERIFY(drag.requests.isEmpty());
        QCOMPARE(korvane->state()[QStringLiteral("slots")].toArray(), before);
        QCOMPARE(korvane->state()[QStringLiteral("notices")].toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(EndToEndDragDropTest)
#include "test_e2e_drag_drop.moc"
