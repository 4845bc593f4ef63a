/*
 * Starts programs through QProcess and looks them up on the search path; a failed start becomes a
 * PlatformError that names the program.
 */
#include "platform/launcher.h"

#include "platform/platform_error.h"

#include <QProcess>
#include <QStandardPaths>

namespace korvane::platform {

void ProcessLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    if (!QProcess::startDetached(program, arguments))
        throw PlatformError(QStringLiteral("「%1」を起動できませんでした。").arg(program));
}

bool ProcessLauncher::isInstalled(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace korvane::platform
