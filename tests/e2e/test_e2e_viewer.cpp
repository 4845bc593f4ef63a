// The viewer in a real X server: where its window lies, what comes back
// from it through the real clipboard.
#include "app/inspection.h"
#include "tests/support/fake_services.h"
#include "tests/support/x_session.h"

#include <QTest>

using namespace korvane;
using testing::KorvaneProcess;
using testing::XSession;

namespace {
QString digestOf(const QImage &image) { return QString::fromLatin1(app::imageDigest(image)); }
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
};

QTEST_GUILESS_MAIN(EndToEndViewerTest)
#include "test_e2e_viewer.moc"
