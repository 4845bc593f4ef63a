// The Debian package: built with CPack, its control data, and the program it
// installs started from a fresh root in a private X server.
#include "tests/support/x_session.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using korvane::testing::XSession;

namespace {

// Result of one child run. The defaults, exit code -1 and no output, are what a run that timed out
// returns, so a hung tool fails every check that wants exit code 0.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and keeps its exit code and both output streams, read only after it
// finished. A program still running after timeoutMs (two minutes by default, room for CPack) is
// killed and the default Run comes back.
Run run(const QString &program, const QStringList &arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waiting again after the kill reaps the child before the QProcess is destroyed.
        process.waitForFinished();
        return {};
    }
    // A crash gives -1 instead of Qt's exit code, which has no meaning for an abnormal exit, so a
    // crash can never pass as 0.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// "a (>= 1), b | c" -> {a, b, c}
QStringList packageNames(const QString &relation)
{
    QStringList names;
    // Alternatives are treated like any other dependency. A name with an architecture qualifier
    // such as "a:any" stays whole, since only the text from "(" on is cut.
    for (const QString &alternative :
         relation.split(QRegularExpression(QStringLiteral("[,|]")), Qt::SkipEmptyParts))
        names << alternative.section(QLatin1Char('('), 0, 0).trimmed();
    return names;
}

} // namespace

// initTestCase builds and unpacks the package once. Every later test reads the shared deb, root
// and program, so each of them relies on initTestCase having passed.
class PackageTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    // Full path of the single .deb that CPack wrote into work.
    QString deb;
    QString root; // the package unpacked
    // The unpacked executable. Tests run this copy, not the one in the build tree.
    QString program;

    // Reads one control field with dpkg-deb -f. A missing field or a failed run gives an empty
    // string, since only standard output is kept, and a multi-line field keeps its line breaks.
    QString field(const QString &name)
    {
        const Run r = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, name});
        return QString::fromUtf8(r.out).trimmed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        // KORVANE_CPACK and KORVANE_BUILD_DIR come from the compiler's definitions. -B puts the
        // package in the temporary directory, so packages already in the build tree are not
        // counted.
        const Run cpack = run(QStringLiteral(KORVANE_CPACK),
                              {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"),
                               work.path(), QStringLiteral("--config"),
                               QStringLiteral(KORVANE_BUILD_DIR "/CPackConfig.cmake")});
        QVERIFY2(cpack.exitCode == 0, (cpack.out + cpack.err).constData());
        const QStringList debs =
            QDir(work.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // Exactly one .deb is required, so deb names it without ambiguity.
        QCOMPARE(debs.size(), 1);
        deb = work.filePath(debs.first());

        root = work.filePath(QStringLiteral("root"));
        // dpkg-deb -x only extracts the files under root; it installs nothing and needs no root
        // rights.
        const Run unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root});
        QVERIFY2(unpack.exitCode == 0, unpack.err.constData());
        program = root + QStringLiteral("/usr/bin/korvane");
        QVERIFY(QFileInfo(program).isExecutable());
    }

    void control()
    {
        QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("korvane"));
        QCOMPARE(field(QStringLiteral("Version")), QStringLiteral("1.00"));
        QCOMPARE(field(QStringLiteral("Section")), QStringLiteral("utils"));
        // The Architecture field must equal the host's dpkg architecture.
        QCOMPARE(field(QStringLiteral("Architecture")),
                 QString::fromUtf8(run(QStringLiteral("dpkg"),
                                       {QStringLiteral("--print-architecture")})
                                       .out.trimmed()));
        // The Maintainer field must be "Name <local@domain>": a non-blank start, then an address
        // with exactly one @ and no spaces, ending the line.
        QVERIFY(QRegularExpression(QStringLiteral("^\\S.* <[^@\\s]+@[^@\\s]+>$"))
                    .match(field(QStringLiteral("Maintainer")))
                    .hasMatch());
        // dpkg-deb prints the synopsis on the first line and the long description after it, so a
        // single line means the long description is missing.
        const QStringList description = field(QStringLiteral("Description")).split(u'\n');
        QVERIFY2(description.size() > 1, "a synopsis and a long description");
        QVERIFY2(description.at(1).trimmed() != description.at(0), "the synopsis said twice");
        const QStringList depends = packageNames(field(QStringLiteral("Depends")));
        QVERIFY(depends.contains(QStringLiteral("fonts-noto-cjk")));
        QVERIFY(depends.contains(QStringLiteral("qt6-translations-l10n")));
        QVERIFY(depends.contains(QStringLiteral("qt6-image-formats-plugins"))); // WebP saves
    }

    // Every library the installed program links comes from a package the
    // package depends on, so apt brings in the Qt runtime.
    void dependsOnTheLinkedLibraries()
    {
        // readelf -d lists the dynamic section; each NEEDED entry names a shared library the
        // loader must find.
        const Run elf = run(QStringLiteral("readelf"), {QStringLiteral("-d"), program});
        QCOMPARE(elf.exitCode, 0);
        QStringList patterns;
        const QRegularExpression needed(QStringLiteral("\\(NEEDED\\).*\\[(.+)\\]"));
        for (auto it = needed.globalMatch(QString::fromUtf8(elf.out)); it.hasNext();)
            patterns << QStringLiteral("*/") + it.next().captured(1);
        QVERIFY(patterns.contains(QStringLiteral("*/libQt6Widgets.so.6")));
        // Built for the system's own libraries, not the build tree's.
        QVERIFY(!elf.out.contains("RPATH") && !elf.out.contains("RUNPATH"));

        // dpkg-query -S exits nonzero when a pattern matches no installed file, so a library that
        // no package owns fails here.
        const Run owners = run(QStringLiteral("dpkg-query"), QStringList{QStringLiteral("-S")}
                                                                 + patterns);
        QCOMPARE(owners.exitCode, 0);
        // A library may come in several architectures from several packages;
        // one of them must be a dependency.
        const QStringList depends = packageNames(field(QStringLiteral("Depends")));
        QMap<QString, QStringList> ownersOf; // library -> packages holding a copy
        // Each line reads "pkgs: path", for example "libfoo1:amd64, libfoo1:i386:
        // /usr/lib/libfoo.so.1". That line gives key libfoo.so.1 and the package libfoo1 twice,
        // once for each architecture. Lines starting with "diversion" describe diverted files and
        // are skipped.
        for (const QString &line : QString::fromUtf8(owners.out).split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("diversion")))
                continue;
            const QString library = line.section(QStringLiteral(": "), 1).section(u'/', -1);
            for (const QString &package : line.section(QStringLiteral(": "), 0, 0).split(u','))
                ownersOf[library] << package.trimmed().section(u':', 0, 0);
        }
        // Only the file name is kept, so copies of one library in several architectures share one
        // key. One key is expected for each NEEDED soname.
        QCOMPARE(ownersOf.size(), patterns.size());
        for (auto it = ownersOf.cbegin(); it != ownersOf.cend(); ++it) {
            bool listed = false;
            // One owner listed in Depends is enough.
            for (const QString &package : it.value())
                listed = listed || depends.contains(package);
            QVERIFY2(listed, qPrintable(it.key() + QStringLiteral(" comes from ")
                                        + it.value().join(QStringLiteral(", "))
                                        + QStringLiteral(", none in Depends: ")
                                        + depends.join(QStringLiteral(", "))));
        }
    }

    void holdsTheDesktopFiles()
    {
        // Paths are relative to the unpacked root.
        for (const QString &path :
             {QStringLiteral("usr/share/applications/io.github.korvane.korvane.desktop"),
              QStringLiteral("usr/share/metainfo/io.github.korvane.korvane.metainfo.xml"),
              QStringLiteral("usr/share/icons/hicolor/32x32/apps/korvane.png"),
              QStringLiteral("usr/share/icons/hicolor/256x256/apps/korvane.png")})
            QVERIFY2(QFileInfo::exists(QDir(root).filePath(path)), qPrintable(path));
    }

    // The installed program starts, shows its window with its title under
    // the class the desktop entry names (so the desktop matches window and
    // launcher), has no test hook, and ends cleanly when its window closes.
    void installedProgramRuns()
    {
        // XSession runs a private X server, so the window checks do not touch the user's display.
        XSession x;
        QVERIFY2(x.isRunning(), "Xvfb is needed for the package test");

        QFile entry(root + QStringLiteral("/usr/share/applications/io.github.korvane.korvane.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // StartupWMClass is read from the shipped desktop entry, so the window search checks the
        // class that launchers will match against.
        const QRegularExpressionMatch wmClass =
            QRegularExpression(QStringLiteral("^StartupWMClass=(.+)$"),
                               QRegularExpression::MultilineOption)
                .match(QString::fromUtf8(entry.readAll()));
        QVERIFY(wmClass.hasMatch());

        QProcess korvane;
        QProcessEnvironment env = x.environment();
        // The hook is asked for on purpose, so that the check on standard input below can show the
        // shipped build ignores it.
        env.insert(QStringLiteral("KORVANE_TEST_INSPECT"), QStringLiteral("1"));
        korvane.setProcessEnvironment(env);
        korvane.start(program, {});
        QVERIFY(korvane.waitForStarted(5000));

        XSession::Result windows;
        // xdotool exits 0 only once a visible window's class matches. The ^ and $ anchors rule out
        // partial matches, and the search is retried for up to 10 s while the window maps.
        QTRY_VERIFY_WITH_TIMEOUT(
            (windows = x.run(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--class"),
                              QLatin1Char('^') + wmClass.captured(1) + QLatin1Char('$')}))
                    .exitCode
                == 0,
            10000);
        const QList<QByteArray> ids = windows.out.trimmed().split('\n');
        QCOMPARE(ids.size(), 1);
        const QString id = QString::fromLatin1(ids.first());

        QProcess xprop; // prints a UTF-8 title as it is only in a UTF-8 locale
        QProcessEnvironment xpropEnv = x.environment();
        xpropEnv.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        xprop.setProcessEnvironment(xpropEnv);
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), id, QStringLiteral("-notype"), QStringLiteral("_NET_WM_NAME")});
        QVERIFY(xprop.waitForFinished(5000));
        // The title must match exactly, quotes included, as xprop prints it with -notype.
        QCOMPARE(QString::fromUtf8(xprop.readAllStandardOutput()).trimmed(),
                 QStringLiteral("_NET_WM_NAME = \"コルバーンメタル改\""));

        // The inspection hook would answer on standard output; the program
        // as shipped must not even read the question.
        korvane.write("state\n");
        // One second of silence on standard output is taken as the hook being absent.
        QVERIFY(!korvane.waitForReadyRead(1000));
        QVERIFY(korvane.readAllStandardOutput().isEmpty());

        // The helper closes the window through the X server. The run must then end normally with
        // exit code 0, as a user's close would.
        QCOMPARE(x.run(XSession::helper(QStringLiteral("korvane_close_window")), {id}).exitCode, 0);
        QVERIFY(korvane.waitForFinished(10000));
        QCOMPARE(korvane.exitStatus(), QProcess::NormalExit);
        QCOMPARE(korvane.exitCode(), 0);
    }
};

// No QApplication is made in the test itself; the GUI runs only in the child process.
QTEST_GUILESS_MAIN(PackageTest)
#include "test_e2e_package.moc"
