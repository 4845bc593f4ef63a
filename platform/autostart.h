#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane::platform {

// Starting korvane with the user's session: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<desktop file name> (by default
// ~/.config/autostart/io.github.korvane.korvane.desktop), which desktops run
// at login. On Windows a value of the user's Run key,
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run\korvane.

// Where the entry lives, for messages and tests.
QString autostartPath();
// Whether the entry is there and not switched off by the desktop's own
// settings (Hidden=true; on Windows, Task Manager's start-up list).
bool startsAtLogin();
// Writes or removes the entry; throws PlatformError when it cannot.
void setStartsAtLogin(bool on);

// The entry's content: the installed desktop entry as it is, or, when
// korvane runs from where it was built, a small entry that starts `program`.
QByteArray autostartEntry(const std::optional<QByteArray> &installedEntry, const QString &program);
// `program` as the Exec key of a desktop entry wants it: quoted when it
// holds anything but plain path characters.
QString desktopExec(const QString &program);
// Whether an entry's content leaves it switched on.
bool entryStartsAtLogin(const QByteArray &entry);

// Windows: the Run value that starts `program`, and whether Task Manager's
// mark for the value (StartupApproved\Run, empty when it has none) leaves
// it switched on.
QString windowsRunCommand(const QString &program);
bool approvalStartsAtLogin(const QByteArray &approval);

} // namespace korvane::platform
