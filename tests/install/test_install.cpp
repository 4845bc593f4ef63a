// `cmake --install` into a temporary DESTDIR: the files a desktop needs, in
// their standard places, accepted by the freedesktop and AppStream validators.
#include "app/icon.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The AppStream id: once published it must never change, or software
// centres and users' favourites lose the application.
const QString appId = QStringLiteral("io.github.korvane.korvane");
// The hicolor sizes installed. layout, icons and desktopEntryNamesInstalledFiles all loop over
// this list, so adding a size here makes each of them expect one more PNG.
const QList<int> iconSizes{32, 64, 128, 256};

// exitCode stays -1 when the process timed out or failed to start, and is also -1 when it crashed.
struct Run {
    int exitCode = -1;
    QByteArray output;
};

// Merges standard output and error into one buffer, so a failed check prints both. It waits at
// most 60 seconds; on timeout it kills the process and returns a default Run with exit code -1 and
// no output.
Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    Run result{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
               process.readAll()};
    return result;
}

// The keys of the [Desktop Entry] group, as written.
QMap<QString, QString> desktopEntry(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty map, so later value() lookups return empty strings and the
    // checks fail rather than crash.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QMap<QString, QString> keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Each group header sets inEntry, so keys under any other group are ignored. A line splits
        // at its first '=': "Exec=korvane %U" gives Exec mapped to "korvane %U". A later duplicate
        // key overwrites the earlier one.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0).trimmed(),
                        line.section(QLatin1Char('='), 1).trimmed());
    }
    return keys;
}

} // namespace

class InstallTest : public QObject {
    Q_OBJECT

    QTemporaryDir destdir;
    // The install's /usr inside DESTDIR, and the absolute paths of the two files under it, all set
    // by initTestCase before any other slot runs.
    QString usr;
    QString desktopFile;
    QString metainfoFile;

private Q_SLOTS:
    // Installs the build with --prefix /usr and DESTDIR set, so the tree lands inside the
    // temporary directory. If the install fails, its output becomes the failure message.
    void initTestCase()
    {
        QVERIFY(destdir.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), destdir.path());
        const Run install = run(QStringLiteral(KORVANE_CMAKE),
                                {QStringLiteral("--install"), QStringLiteral(KORVANE_BUILD_DIR),
                                 QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                environment);
        QVERIFY2(install.exitCode == 0, install.output.constData());
        usr = destdir.filePath(QStringLiteral("usr"));
        desktopFile = usr + QStringLiteral("/share/applications/") + appId
                    + QStringLiteral(".desktop");
        metainfoFile = usr + QStringLiteral("/share/metainfo/") + appId
                     + QStringLiteral(".metainfo.xml");
    }

    // Exactly these files: nothing missing, no test program or build file.
    void layout()
    {
        QStringList expected{QStringLiteral("bin/korvane"),
                             QStringLiteral("bin/korvane-clipboard-holder"),
                             QStringLiteral("bin/korvane-clipboard-holder-wayland"),
                             QStringLiteral("share/applications/") + appId
                                 + QStringLiteral(".desktop"),
                             QStringLiteral("share/metainfo/") + appId
                                 + QStringLiteral(".metainfo.xml")};
        for (const int size : iconSizes)
            expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/korvane.png").arg(size);
        expected.sort();

        QStringList installed;
        // Walks all of DESTDIR, not just usr. A file installed outside /usr shows up as a path
        // starting with "../", which fails the comparison. Hidden files are included so that stray
        // dotfiles count as well.
        QDirIterator it(destdir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            installed << QDir(usr).relativeFilePath(it.next());
        installed.sort();
        QCOMPARE(installed, expected);

        QVERIFY(QFileInfo(usr + QStringLiteral("/bin/korvane")).isExecutable());
    }

    // Every size shows the window icon's own pixels, each repeated.
    void icons()
    {
        const QImage design = korvane::app::iconImage().convertToFormat(QImage::Format_ARGB32);
        for (const int size : iconSizes) {
            const QString path =
                usr + QStringLiteral("/share/icons/hicolor/%1x%1/apps/korvane.png").arg(size);
            const QImage icon = QImage(path).convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(icon.size(), QSize(size, size));
            // Integer scale from the design to this size. A design 16 pixels wide gives factor 4
            // at size 64, so icon pixel (5, 9) must equal design pixel (1, 2).
            const int factor = size / design.width();
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    // Stops at the first differing pixel and names its file and coordinates.
                    if (icon.pixel(x, y) != design.pixel(x / factor, y / factor))
                        QFAIL(qPrintable(QStringLiteral("%1: pixel (%2, %3) differs")
                                             .arg(path)
                                             .arg(x)
                                             .arg(y)));
                }
            }
        }
    }

    void desktopEntryIsValid()
    {
        const Run validation = run(QStringLiteral("desktop-file-validate"), {desktopFile});
        // A non-zero exit fails here, with the validator's output as the message.
        QVERIFY2(validation.exitCode == 0, validation.output.constData());
        // Warnings and hints as well.
        QVERIFY2(validation.output.isEmpty(), validation.output.constData());
    }

    // What the menu shows and what it starts refer to installed files.
    void desktopEntryNamesInstalledFiles()
    {
        const QMap<QString, QString> entry = desktopEntry(desktopFile);
        // The displayed name is compared exactly, character for character.
        QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("コルバーンメタル改"));
        QVERIFY(!entry.value(QStringLiteral("GenericName")).isEmpty());
        QVERIFY(!entry.value(QStringLiteral("Comment")).isEmpty());
        QVERIFY(entry.value(QStringLiteral("Categories")).split(QLatin1Char(';')).contains(
            QStringLiteral("Utility")));

        // Only the first word of Exec is the program; field codes after it are dropped. The
        // program is looked up in the installed bin directory.
        const QString program = entry.value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
        QVERIFY2(QFileInfo(usr + QStringLiteral("/bin/") + program).isExecutable(),
                 qPrintable(program));
        // Icon is a theme name without an extension, and every listed size must have a PNG of that
        // name.
        const QString icon = entry.value(QStringLiteral("Icon"));
        for (const int size : iconSizes)
            QVERIFY(QFileInfo::exists(
                usr + QStringLiteral("/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon)));
    }

    void metainfoIsValid()
    {
        // --no-net keeps validation offline, and --pedantic asks appstreamcli for its strictest
        // level of checks.
        const Run file = run(QStringLiteral("appstreamcli"),
                             {QStringLiteral("validate"), QStringLiteral("--no-net"),
                              QStringLiteral("--pedantic"), metainfoFile});
        QVERIFY2(file.exitCode == 0, file.output.constData());
        // The tree: the metainfo's launchable is the installed desktop entry.
        const Run tree = run(QStringLiteral("appstreamcli"),
                             {QStringLiteral("validate-tree"), QStringLiteral("--no-net"),
                              QStringLiteral("--pedantic"), destdir.path()});
        QVERIFY2(tree.exitCode == 0, tree.output.constData());
    }
};

// Runs the test slots in declaration order under a QCoreApplication.
QTEST_GUILESS_MAIN(InstallTest)
#include "test_install.moc"
