// The viewer in a real X server: where its window lies, what comes back
// from it through the real clipboard.
#include "tests/support/fake_services.h"
#include "tests/support/x_session.h"

#include <QFile>
#include <QImageReader>
#include <QTest>

using namespace korvane;
using testing::digestOf;
using testing::KorvaneProcess;
using testing::XSession;

namespace {
const QRect screen(0, 0, 1280, 1024); // the session's Xvfb
} // namespace

class EndToEndViewerTest : public QObject {
    Q_OBJECT

    testing::KorvaneSession session;
    std::unique_ptr<XSession> &x = session.x;
    std::unique_ptr<KorvaneProcess> &korvane = session.korvane;

    void xdotool(const QStringList &arguments)
    {
        QCOMPARE(x->run(QStringLiteral("xdotool"), arguments).exitCode, 0);
    }

    void clickAt(int x_, int y_)
    {
        xdotool({QStringLiteral("mousemove"), QString::number(x_), QString::number(y_),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    QJsonObject viewer() { return korvane->state()[QStringLiteral("dorp")].toObject(); }

    // The viewer's window as the X server has it (no window manager: no frame).
    QRect viewerWindow()
    {
        const XSession::Result found = x->run(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^コルバーン・ビュー$"),
             QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")});
        QRect window;
        for (const QByteArray &line : found.out.split('\n')) {
            const QList<QByteArray> pair = line.split('=');
            if (pair.size() != 2)
                continue;
            const int value = pair[1].toInt();
            if (pair[0] == "X")
                window.moveLeft(value);
            else if (pair[0] == "Y")
                window.moveTop(value);
            else if (pair[0] == "WIDTH")
                window.setWidth(value);
            else if (pair[0] == "HEIGHT")
                window.setHeight(value);
        }
        return window;
    }

    // Stores a picture in data1 through the clipboard and opens it.
    void openInTheViewer(const QImage &picture)
    {
        x->offerPng(picture);
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("picture")]
                                      .toObject()[QStringLiteral("digest")]
                                      .toString(),
                                  digestOf(picture), 3000);
        clickAt(11, 113); // "1>"
        QTRY_VERIFY_WITH_TIMEOUT(!korvane->slot(1)[QStringLiteral("picture")].isNull(), 3000);
        xdotool({QStringLiteral("mousemove"), QStringLiteral("105"), QStringLiteral("78"),
                 QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(viewer()[QStringLiteral("visible")].toBool(), 3000);
    }

    QString viewerTitle() { return viewer()[QStringLiteral("title")].toString(); }

    // Types a path into Qt's own save dialog once it shows with this title.
    void answerTheSaveDialog(const QString &title, const QString &path)
    {
        QTRY_COMPARE_WITH_TIMEOUT(
            x->run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), title})
                .exitCode,
            0, 5000);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        xdotool({QStringLiteral("type"), path});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }

private Q_SLOTS:
    void init() { session.start(); }
    void cleanup() { session.stop(); }

    // Moved towards the screen's corner, the viewer grows for a large pasted
    // picture: its whole window stays on the screen, scroll bars included.
    void theViewerStaysOnTheScreenWhenItGrows()
    {
        openInTheViewer(testing::patternImage(60, 40, 1));
        const XSession::Result ids = x->run(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^コルバーン・ビュー$")});
        QCOMPARE(ids.exitCode, 0);
        xdotool({QStringLiteral("windowmove"), QString::fromLatin1(ids.out.trimmed()),
                 QStringLiteral("600"), QStringLiteral("500")});
        QTRY_COMPARE_WITH_TIMEOUT(viewer()[QStringLiteral("x")].toInt(), 600, 3000);

        for (const QSize size : {QSize(900, 700), QSize(1600, 1300)}) {
            const QImage large = testing::patternImage(size.width(), size.height(), 2);
            x->offerPng(large);
            QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("picture")]
                                          .toObject()[QStringLiteral("digest")]
                                          .toString(),
                                      digestOf(large), 5000);
            const QRect before = viewerWindow();
            clickAt(before.x() + 157, before.y() + 9); // paste
            QTRY_VERIFY_WITH_TIMEOUT(viewerWindow().width() > 379, 5000);
            QTest::qWait(200); // the move follows the resize
            const QRect window = viewerWindow();
            QVERIFY2(screen.contains(window),
                     qPrintable(QStringLiteral("%1,%2 %3 x %4")
                                    .arg(window.x())
                                    .arg(window.y())
                                    .arg(window.width())
                                    .arg(window.height())));
            if (size.width() < screen.width())
                QCOMPARE(window.size(), size + QSize(5, 25)); // fitted as designed
        }
    }

    // Qt's own dialog, the typed extension choosing PNG: the file holds the
    // picture's every pixel.
    void aPictureSavedAsPngThroughTheDialog()
    {
        const QImage picture = testing::patternImage(90, 70, 3);
        openInTheViewer(picture);
        clickAt(123, 9); // save
        const QString path = x->tempPath(QStringLiteral("saved.png"));
        answerTheSaveDialog(QStringLiteral("名前を付けて画像を保存"), path);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(QImageReader(path).format(), QByteArray("png"), 5000);
        QCOMPARE(digestOf(QImage(path)), digestOf(picture));
    }

    // A text opened in the viewer and copied: another program pastes the
    // same characters, line breaks as they were.
    void aTextCopiedFromTheViewerComesBackExactly()
    {
        const QString text = QStringLiteral("a\u00a0b\u2028c\r\nd\te 日本語");
        x->offerText(text);
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(), text, 3000);
        clickAt(11, 113); // "1>": the clipboard is emptied
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(1)[QStringLiteral("text")].toString(), text, 3000);
        xdotool({QStringLiteral("mousemove"), QStringLiteral("105"), QStringLiteral("43"),
                 QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(viewer()[QStringLiteral("visible")].toBool(), 3000);
        clickAt(180, 9); // copy
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(x->readClipboard().out), text, 5000);
    }
};

QTEST_GUILESS_MAIN(EndToEndViewerTest)
#include "test_e2e_viewer.moc"
