// The data cells kept across a close and a crash, the switch that stops
// keeping them, one korvane per session, and a password manager's secret.
#include "tests/support/fake_services.h"
#include "tests/support/x_session.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

using namespace korvane;
using testing::digestOf;
using testing::KorvaneProcess;
using testing::XSession;

namespace {

// Gives the permission bits of `path` (mode masked with 07777), or -1 when stat fails, so a
// missing file or folder never matches 0700 or 0600.
int modeOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                     : -1;
}

// A slot with no picture object yields an empty string, which can never equal a real digest.
QString digestIn(const QJsonObject &slot)
{
    return slot[QStringLiteral("picture")].toObject()[QStringLiteral("digest")].toString();
}

// Every pixel with its own alpha: what a kept picture must not lose.
QImage translucentPicture()
{
    // Non-premultiplied ARGB32 keeps each pixel's colour apart from its alpha. Red (x*4 up to 252)
    // and green (y*5 up to 235) stay in range, and the other two channels are masked to 0..255.
    // For example, (3, 2) becomes qRgba(12, 10, 6, 17).
    QImage image(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 4, y * 5, (x * y) & 0xff, (x + y * 7) & 0xff));
    return image;
}

// Where the main window's buttons are (the window opens at the origin).
const QPoint storeButton[] = {{11, 113}, {32, 113}, {53, 113}};
// Indexed like storeButton: restoreButton[n - 1] is the "<" of cell n.
const QPoint restoreButton[] = {{106, 111}, {140, 111}, {174, 111}};

} // namespace

// init starts a fresh session before each test and cleanup stops it. `x` and `korvane` are
// references into that session, so replacing `korvane` replaces the session's own process.
class EndToEndCellsTest : public QObject {
    Q_OBJECT

    testing::KorvaneSession session;
    // These bind to members of `session`, which must stay declared above them to be built first.
    std::unique_ptr<XSession> &x = session.x;
    std::unique_ptr<KorvaneProcess> &korvane = session.korvane;

    // Moves the pointer to an absolute screen position and left-clicks; xdotool must exit with 0.
    void click(QPoint at)
    {
        QCOMPARE(x->run(QStringLiteral("xdotool"),
                        {QStringLiteral("mousemove"), QString::number(at.x()),
                         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")})
                     .exitCode,
                 0);
    }

    // The new process is made before the old KorvaneProcess object is released, so callers close
    // or kill the old one first. Ready means the "cont" window reports visible within 10 s.
    void restart()
    {
        korvane = std::make_unique<KorvaneProcess>(*x);
        QTRY_VERIFY_WITH_TIMEOUT(
            korvane->state()[QStringLiteral("cont")].toObject()[QStringLiteral("visible")].toBool(),
            10000);
    }

    // Copies a text in another program and stores it with "n>".
    void storeText(int n, const QString &text)
    {
        // The store button copies what slot 0 holds, so the click waits until the offered text
        // shows there. `n` runs 1 to 3.
        x->offerText(text);
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(), text, 3000);
        click(storeButton[n - 1]);
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(n)[QStringLiteral("text")].toString(), text, 3000);
    }

    QStringList keptFiles() const
    {
        // Hidden files are included, and sorting by name makes whole-list comparisons such as
        // {"settings.json"} exact.
        return QDir(x->keptCellsFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private Q_SLOTS:
    void init() { session.start(); }
    void cleanup() { session.stop(); }

    // Checks the kept cells across a clean close, a restart, a restore, and finally a kill.
    void cellsComeBackAfterACloseAndAfterAKill()
    {
        const QImage picture = translucentPicture();
        // A CRLF and a character outside the BMP check that line ends and surrogate pairs survive
        // the round trip.
        const QString text = QStringLiteral("改行も\r\nそのまま 🍣");
        x->offerTextAndPicture(text, picture);
        QTRY_COMPARE_WITH_TIMEOUT(digestIn(korvane->slot(0)), digestOf(picture), 3000);
        click(storeButton[0]);
        QTRY_COMPARE_WITH_TIMEOUT(digestIn(korvane->slot(1)), digestOf(picture), 3000);
        storeText(2, QStringLiteral("二つ目"));
        QVERIFY(korvane->closeAndWait());

        // The folder must be 0700 and every file in it 0600.
        QCOMPARE(modeOf(x->keptCellsFolder()), 0700);
        const QStringList files = keptFiles();
        // Cell 1 holds both text and a picture, so exactly two "data1-<digits>" files are
        // expected. Cell 2, holding only text, is checked just through its json.
        QCOMPARE(
            files.filter(QRegularExpression(QStringLiteral("^data1-\\d+\\.(png|txt)$"))).size(), 2);
        QVERIFY(files.contains(QStringLiteral("data1.json")));
        QVERIFY(files.contains(QStringLiteral("data2.json")));
        for (const QString &file : files)
            QCOMPARE(modeOf(x->keptCellsFolder() + QLatin1Char('/') + file), 0600);

        restart();
        QCOMPARE(korvane->slot(1)[QStringLiteral("text")].toString(), text);
        QCOMPARE(digestIn(korvane->slot(1)), digestOf(picture));
        QCOMPARE(korvane->slot(2)[QStringLiteral("text")].toString(), QStringLiteral("二つ目"));
        QVERIFY(korvane->slot(2)[QStringLiteral("picture")].isNull());
        // The undo history does not come back with the cells.
        QCOMPARE(korvane->state()[QStringLiteral("canUndo")].toBool(), false);

        click(restoreButton[0]); // "<" puts back the very same text and pixels
        // Restoring empties cell 1, and the wait for that shows the restore has happened.
        QTRY_VERIFY_WITH_TIMEOUT(korvane->slot(1)[QStringLiteral("text")].toString().isEmpty(),
                                 3000);
        // An exit code of 0 means korvane served the PNG target. The digest then proves the alpha
        // survived disk and clipboard.
        const XSession::Result png = x->readClipboard(QStringLiteral("image/png"));
        QCOMPARE(png.exitCode, 0);
        QCOMPARE(digestOf(QImage::fromData(png.out, "PNG")), digestOf(picture));
        QCOMPARE(QString::fromUtf8(x->readClipboard(QStringLiteral("UTF8_STRING")).out), text);

        // Killed 1.5 s after its last change, korvane has it all on disk, and
        // its socket left behind does not stop the next start.
        storeText(3, QStringLiteral("強制終了の前"));
        QTest::qWait(1500);
        korvane->kill();
        restart();
        QCOMPARE(korvane->slot(3)[QStringLiteral("text")].toString(),
                 QStringLiteral("強制終了の前"));
        QCOMPARE(korvane->slot(2)[QStringLiteral("text")].toString(), QStringLiteral("二つ目"));
        // The emptying done by the restore was kept too.
        QVERIFY(korvane->slot(1)[QStringLiteral("text")].toString().isEmpty());
        // No notice is raised about the stale socket or the unclean end.
        QCOMPARE(korvane->state()[QStringLiteral("notices")].toInt(), 0);
    }

    void theOffSwitchDeletesTheKeptCells()
    {
        storeText(1, QStringLiteral("消える"));
        // Writing is not immediate, so the test waits up to 2 s for data1.json.
        QTRY_VERIFY_WITH_TIMEOUT(keptFiles().contains(QStringLiteral("data1.json")), 2000);
        QVERIFY(korvane->state()[QStringLiteral("keepCells")].toBool());

        QVERIFY(korvane->ask("menu keepCellsItem")[QStringLiteral("chosen")].toBool());
        // Turning the switch off deletes every cell file. Only settings.json stays, and it holds
        // the switch itself.
        QTRY_COMPARE_WITH_TIMEOUT(keptFiles(), QStringList{QStringLiteral("settings.json")}, 2000);
        QVERIFY(!korvane->state()[QStringLiteral("keepCells")].toBool());
        storeText(2, QStringLiteral("保持しない"));
        QVERIFY(korvane->closeAndWait());
        QCOMPARE(keptFiles(), QStringList{QStringLiteral("settings.json")});

        restart();
        // The off state comes back from settings.json.
        QVERIFY(!korvane->state()[QStringLiteral("keepCells")].toBool());
        QVERIFY(korvane->slot(1)[QStringLiteral("text")].toString().isEmpty());
        QVERIFY(korvane->slot(2)[QStringLiteral("text")].toString().isEmpty());

        // This cell is stored while the switch is off. Turning it on must then write data3.json,
        // so switching on saves the cells already held.
        storeText(3, QStringLiteral("また保持"));
        QVERIFY(korvane->ask("menu keepCellsItem")[QStringLiteral("chosen")].toBool());
        QTRY_VERIFY_WITH_TIMEOUT(keptFiles().contains(QStringLiteral("data3.json")), 2000);
        QVERIFY(korvane->state()[QStringLiteral("keepCells")].toBool());
    }

    // A password manager's copy is masked, never stored, never written and
    // never served by korvane once the password manager lets it go.
    void aSecretIsNeverKept()
    {
        // This cell is checked after the final restart, to show the secret episode left kept cells
        // alone.
        storeText(1, QStringLiteral("前から"));
        const QString secret = QStringLiteral("pa55-秘密の言葉");
        // The helper takes the clipboard with the secret, and start returns once it prints
        // "ready".
        QProcess *owner = x->start(XSession::helper(QStringLiteral("korvane_secret_owner")),
                                   {secret}, {}, "ready");
        // Six marks for this ten-character secret, so the mask does not follow the secret's
        // length.
        QTRY_COMPARE_WITH_TIMEOUT(korvane->slot(0)[QStringLiteral("text")].toString(),
                                  QStringLiteral("●●●●●●"), 3000);
        QCOMPARE(korvane->state()[QStringLiteral("clipboardTip")].toString(),
                 QStringLiteral("パスワードは表示・保管しません"));
        QVERIFY(korvane->slot(0)[QStringLiteral("picture")].isNull());

        // Storing is refused with exactly one notice, and cell 2 stays empty.
        click(storeButton[1]); // "2>"
        QTRY_COMPARE_WITH_TIMEOUT(korvane->state()[QStringLiteral("notices")].toInt(), 1, 3000);
        QVERIFY(korvane->slot(2)[QStringLiteral("text")].toString().isEmpty());
        QCOMPARE(QString::fromUtf8(x->readClipboard().out), secret); // still the password manager's
        QVERIFY(korvane->closeAndWait());

        // Walks every file under the data home, subfolders included, and fails naming any file
        // that holds the secret's UTF-8 bytes.
        QDirIterator kept(x->dataHome(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (kept.hasNext()) {
            QFile file(kept.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(secret.toUtf8()), qPrintable(file.fileName()));
        }
        // Once the owner ends, the clipboard read must answer within 3 s without the secret, so
        // korvane does not go on serving it.
        owner->terminate();
        QVERIFY(owner->waitForFinished(5000));
        const XSession::Result after = x->readClipboard(QStringLiteral("UTF8_STRING"), 3000);
        QVERIFY(!after.timedOut);
        QVERIFY(!after.out.contains(secret.toUtf8()));
        restart();
        QCOMPARE(korvane->slot(1)[QStringLiteral("text")].toString(), QStringLiteral("前から"));
    }

    // A second start in the same session shows the first korvane's window
    // over the others and ends.
    void aSecondStartRaisesTheFirst()
    {
        // A double-click at (105, 43) on the main window opens the "dorp" window.
        storeText(1, QStringLiteral("ビューアで開く"));
        QCOMPARE(x->run(QStringLiteral("xdotool"),
                        {QStringLiteral("mousemove"), QStringLiteral("105"), QStringLiteral("43"),
                         QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")})
                     .exitCode,
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            korvane->state()[QStringLiteral("dorp")].toObject()[QStringLiteral("visible")].toBool(),
            3000);
        // Reports whichever of the two titles appears first in xwininfo's listing. It gives an
        // empty string when neither appears.
        auto topWindow = [this] {
            // Without a window manager, the root's children, which xwininfo
            // lists from the top of the stack down.
            const QByteArray tree = x->run(QStringLiteral("xwininfo"),
                                           {QStringLiteral("-root"), QStringLiteral("-children")})
                                        .out;
            for (const QByteArray &line : tree.split('\n')) {
                const QString text = QString::fromUtf8(line);
                if (text.contains(QStringLiteral("コルバーンメタル改")))
                    return QStringLiteral("cont");
                if (text.contains(QStringLiteral("コルバーン・ビュー")))
                    return QStringLiteral("dorp");
            }
            return QString();
        };
        // The viewer, opened last, starts above the main window.
        QCOMPARE(topWindow(), QStringLiteral("dorp"));

        // Starts the binary named by KORVANE_BINARY again in the same X session. It must end by
        // itself with 0 within 10 s while the first keeps running.
        const XSession::Result second =
            x->run(qEnvironmentVariable("KORVANE_BINARY"), {}, {}, 10000);
        QVERIFY(!second.timedOut);
        QCOMPARE(second.exitCode, 0);
        QVERIFY(korvane->isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(topWindow(), QStringLiteral("cont"), 3000);
        // The first instance's cells are untouched by the second start.
        QCOMPARE(korvane->slot(1)[QStringLiteral("text")].toString(),
                 QStringLiteral("ビューアで開く"));
    }
};

// No QApplication is needed here: korvane's windows belong to the separate process.
QTEST_GUILESS_MAIN(EndToEndCellsTest)
#include "test_e2e_cells.moc"
