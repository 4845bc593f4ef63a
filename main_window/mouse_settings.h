#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvane {

// What tells which desktop is running.
struct DesktopSession {
    QString currentDesktop; // XDG_CURRENT_DESKTOP, names separated by ':'
    QString sessionName;    // DESKTOP_SESSION
    QString kdeVersion;     // KDE_SESSION_VERSION
};

struct Command {
    QString program;
    QStringList arguments;
    friend bool operator==(const Command &, const Command &) = default;
};

// The mouse settings of the running desktop: the tool of the desktop the
// session names, and failing that any installed one. Nothing when no tool is
// installed. `installed` tells whether a program is on the search path.
std::optional<Command> linuxMouseSettings(const DesktopSession &session,
                                          const std::function<bool(const QString &)> &installed);

// The command for this system, or nothing when it has none.
std::optional<Command> mouseSettingsCommand(const std::function<bool(const QString &)> &installed);

} // namespace korvane
