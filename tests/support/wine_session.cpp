#include "tests/support/wine_session.h"

#include <QDir>
#include <QProcess>

namespace korvane::testing {

WinePrefix::WinePrefix()
{
    if (!m_dir.isValid())
        return;
    QProcess boot;
    boot.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
    boot.start(QStringLiteral("wineboot"), {QStringLiteral("--init")});
    if (!boot.waitForFinished(120000)) {
        qWarning("wineboot did not finish: %s", boot.readAllStandardError().constData());
        boot.kill();
        boot.waitForFinished(3000);
        endPrograms();
        return;
    }
    m_ready = boot.exitStatus() == QProcess::NormalExit && boot.exitCode() == 0;
    if (!m_ready)
        qWarning("wineboot failed: %s", boot.readAllStandardError().constData());
    // Wine's windows are left to a window manager by default, and Wine
    // waits up to 2 s for one to withdraw each window that closes. The
    // tests' X servers have none, so Wine manages the windows itself.
    QProcess setting;
    setting.setProcessEnvironment(boot.processEnvironment());
    setting.start(QStringLiteral("wine"),
                  {QStringLiteral("reg"), QStringLiteral("add"),
                   QStringLiteral("HKCU\\Software\\Wine\\X11 Driver"), QStringLiteral("/v"),
                   QStringLiteral("Managed"), QStringLiteral("/d"), QStringLiteral("N"),
                   QStringLiteral("/f")});
    m_ready = m_ready && setting.waitForFinished(60000) && setting.exitCode() == 0;
    endPrograms();
}

WinePrefix::~WinePrefix() { endPrograms(); }

void WinePrefix::apply(QProcessEnvironment &env) const
{
    env.insert(QStringLiteral("WINEPREFIX"), m_dir.path());
    env.insert(QStringLiteral("WINEARCH"), QStringLiteral("win64"));
    // KORVANE_WINEDEBUG turns Wine's own tracing on when a case needs looking into.
    env.insert(QStringLiteral("WINEDEBUG"),
               qEnvironmentVariable("KORVANE_WINEDEBUG", QStringLiteral("-all")));
    // No installer dialogs for Wine's .NET and HTML engines.
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    // Qt on Windows has no xcb; the test's Linux environment chose it.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
}

QProcessEnvironment WinePrefix::environment(const QProcessEnvironment &base) const
{
    QProcessEnvironment env = base;
    apply(env);
    return env;
}

void WinePrefix::endPrograms() const
{
    if (!m_dir.isValid())
        return;
    QProcess server;
    server.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
    server.start(QStringLiteral("wineserver"), {QStringLiteral("--kill")});
    server.waitForFinished(10000);
    // --kill only asks; --wait returns once the server has gone.
    server.start(QStringLiteral("wineserver"), {QStringLiteral("--wait")});
    server.waitForFinished(10000);
}

QString WinePrefix::windowsPath(const QString &path)
{
    return QStringLiteral("Z:") + QDir::toNativeSeparators(QDir(path).absolutePath()).replace(
                                      QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace korvane::testing
