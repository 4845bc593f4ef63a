/*
 * Picks the command that opens the running system's mouse settings. On Windows it is a fixed
 * Control Panel call, with no check of what is installed. Elsewhere, the session's desktop names
 * come from three environment variables and are matched against a static table of desktops. The
 * first installed tool of the first matching desktop wins; failing that, the first installed tool
 * anywhere in the table. The `installed` predicate is the only probe of the system, so a caller
 * can supply any answer it likes.
 */
#include "main_window/mouse_settings.h"

#include <QtGlobal>

namespace korvane {

namespace {

// One table row: the lower-case names that select it, and its tools in order of preference.
struct DesktopTools {
    QStringList names; // as desktops call themselves, lower case
    QList<Command> tools;
};

// Arguments default to none and are moved into the Command; the program name is read as Latin-1.
Command command(const char *program, QStringList arguments = {})
{
    return {QString::fromLatin1(program), std::move(arguments)};
}

// Each desktop's own mouse settings, the newest tool first.
const QList<DesktopTools> &desktops()
{
    // Built once, on the first call, and handed out by reference. Row order matters beyond
    // matching: the fallback scan in linuxMouseSettings takes the first row that has any installed
    // tool.
    static const QList<DesktopTools> table = {
        {{QStringLiteral("kde"), QStringLiteral("plasma")},
         {command("systemsettings", {QStringLiteral("kcm_mouse")}),
          command("kcmshell6", {QStringLiteral("kcm_mouse")}),
          command("kcmshell5", {QStringLiteral("kcm_mouse")}),
          command("systemsettings5", {QStringLiteral("kcm_mouse")})}},
        {{QStringLiteral("gnome"), QStringLiteral("gnome-classic"), QStringLiteral("gnome-flashback"),
          QStringLiteral("ubuntu"), QStringLiteral("pop"), QStringLiteral("pantheon")},
         {command("gnome-control-center", {QStringLiteral("mouse")})}},
        {{QStringLiteral("x-cinnamon"), QStringLiteral("cinnamon")},
         {command("cinnamon-settings", {QStringLiteral("mouse")})}},
        {{QStringLiteral("mate")}, {command("mate-mouse-properties")}},
        {{QStringLiteral("xfce")}, {command("xfce4-mouse-settings")}},
        {{QStringLiteral("lxqt")}, {command("lxqt-config-input")}},
        {{QStringLiteral("lxde")}, {command("lxinput")}},
        {{QStringLiteral("budgie"), QStringLiteral("budgie-desktop")},
         {command("budgie-control-center", {QStringLiteral("mouse")})}},
        {{QStringLiteral("unity")}, {command("unity-control-center", {QStringLiteral("mouse")})}},
    };
    return table;
}

// Scans in list order and returns a copy of the first tool `installed` accepts; an empty list or
// no match gives nullopt.
std::optional<Command> firstInstalled(const QList<Command> &tools,
                                      const std::function<bool(const QString &)> &installed)
{
    for (const Command &tool : tools)
        if (installed(tool.program))
            return tool;
    return std::nullopt;
}

QStringList sessionNames(const DesktopSession &session)
{
    // XDG_CURRENT_DESKTOP may list several names: "ubuntu:GNOME" gives "ubuntu" then "gnome".
    // Lowering makes them match the table's lower-case names, and SkipEmptyParts drops the empty
    // pieces of "" or "a::b".
    QStringList names = session.currentDesktop.toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Appended even when empty; an empty name matches no row, as no table name is empty.
    names << session.sessionName.toLower();
    // Any value at all, even "5" or "6", adds "kde", and it comes last, after the names the
    // desktop gives itself.
    if (!session.kdeVersion.isEmpty())
        names << QStringLiteral("kde");
    return names;
}

} // namespace

std::optional<Command> linuxMouseSettings(const DesktopSession &session,
                                          const std::function<bool(const QString &)> &installed)
{
    // A matching row with no installed tool does not end the search: the next row or name is
    // tried. With "ubuntu:GNOME" and no gnome-control-center installed, both names match the gnome
    // row and fail. Then DESKTOP_SESSION is tried, and finally the fallback below.
    for (const QString &name : sessionNames(session))
        for (const DesktopTools &desktop : desktops())
            if (desktop.names.contains(name))
                if (auto tool = firstInstalled(desktop.tools, installed))
                    return tool;
    // An unnamed or unknown desktop: whatever settings tool is there.
    for (const DesktopTools &desktop : desktops())
        if (auto tool = firstInstalled(desktop.tools, installed))
            return tool;
    // Reached only when no tool of any row is installed.
    return std::nullopt;
}

std::optional<Command> mouseSettingsCommand(const std::function<bool(const QString &)> &installed)
{
#ifdef Q_OS_WIN
    // The predicate is not consulted here: the Windows command is returned as it is.
    Q_UNUSED(installed);
    return Command{QStringLiteral("rundll32.exe"),
                   {QStringLiteral("shell32.dll,Control_RunDLL"), QStringLiteral("Main.cpl,@0")}};
#else
    // Unset variables read as empty strings, which match no table name.
    const DesktopSession session{qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                                 qEnvironmentVariable("DESKTOP_SESSION"),
                                 qEnvironmentVariable("KDE_SESSION_VERSION")};
    return linuxMouseSettings(session, installed);
#endif
}

} // namespace korvane
