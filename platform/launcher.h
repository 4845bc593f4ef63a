#pragma once

#include <QString>
#include <QStringList>

namespace korvane::platform {

// Starts other programs.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts the program on its own, without waiting; throws PlatformError
    // when it cannot be started.
    virtual void startDetached(const QString &program, const QStringList &arguments) = 0;
    // Whether `program` can be found on the search path.
    virtual bool isInstalled(const QString &program) = 0;
};

class ProcessLauncher final : public Launcher {
public:
    void startDetached(const QString &program, const QStringList &arguments) override;
    bool isInstalled(const QString &program) override;
};

} // namespace korvane::platform
