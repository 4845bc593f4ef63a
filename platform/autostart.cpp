/*
 * Builds and applies the start-at-login setting. The helpers at the top are pure: they turn a
 * program path into desktop-entry or Run-key text, and read the on/off marks from an entry or a
 * Task Manager approval value. On non-Windows systems, the rest finds, reads, writes or deletes
 * the XDG autostart file using those helpers. Switching on prefers a byte-for-byte copy of the
 * installed desktop entry, and otherwise writes a generated one for the running executable.
 * Failures are thrown as PlatformError.
 */
#include "platform/autostart.h"

#include "platform/platform_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace korvane::platform {

QString desktopExec(const QString &program)
{
    // Path characters alone need no quoting: "/usr/bin/korvane" comes back unchanged.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    if (plain.match(program).hasMatch())
        return program;
    // Inside double quotes ", `, $ and \ take a backslash; the value as a
    // whole then doubles every backslash, and % is written %%.
    QString quoted;
    // First escape level, the quoting rules of the Exec key.
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Second level, the desktop file's string escape, applied after the first so that its added
    // backslashes double too. Trace for a"b: the loop gives a\"b, this line gives a\\"b, and the
    // result is "a\\"b" with the outer quotes. A plain "my app" just gets quotes.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // % introduces field codes in Exec, so a literal one is doubled.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray autostartEntry(const std::optional<QByteArray> &installedEntry, const QString &program)
{
    // The installed entry keeps its own Exec line; `program` matters only for the generated entry.
    if (installedEntry)
        return *installedEntry;
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=コルバーンメタル改\n"
                          "Exec=%1\n"
                          "Icon=korvane\n"
                          "Terminal=false\n")
        .arg(desktopExec(program))
        .toUtf8();
}

bool entryStartsAtLogin(const QByteArray &entry)
{
    // MultilineOption lets ^ and $ match at each line, so a Hidden=true line anywhere switches the
    // entry off. Spaces around = are allowed. The match is case-sensitive, so "Hidden=True" or
    // "Hidden=false" leave the entry on.
    static const QRegularExpression hidden(QStringLiteral("^\\s*Hidden\\s*=\\s*true\\s*$"),
                                           QRegularExpression::MultilineOption);
    return !hidden.match(QString::fromUtf8(entry)).hasMatch();
}

// "C:/Program Files/k.exe" becomes "C:\Program Files\k.exe" inside double quotes.
QString windowsRunCommand(const QString &program)
{
    // Quoted: the program may lie under a folder whose name has spaces.
    return QLatin1Char('"') + QString(program).replace(QLatin1Char('/'), QLatin1Char('\\'))
        + QLatin1Char('"');
}

bool approvalStartsAtLogin(const QByteArray &approval)
{
    // Task Manager writes 12 bytes: a state, then when it was switched off.
    // An odd state (03) is off; 02 and 06 are on.
    return approval.isEmpty() || (quint8(approval[0]) & 1) == 0;
}

#ifndef Q_OS_WIN
namespace {

QString desktopFileName()
{
    // The same file name as the installed desktop entry. When no desktop file name is set, the
    // application name is used instead.
    const QString name = QGuiApplication::desktopFileName();
    return (name.isEmpty() ? QCoreApplication::applicationName() : name)
        + QStringLiteral(".desktop");
}

} // namespace

QString autostartPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/") + desktopFileName();
}

bool startsAtLogin()
{
    QFile entry(autostartPath());
    // A missing or unreadable file counts as off.
    return entry.open(QIODevice::ReadOnly) && entryStartsAtLogin(entry.readAll());
}

void setStartsAtLogin(bool on)
{
    const QString path = autostartPath();
    if (!on) {
        // An entry that is already gone counts as removed, so switching off twice is not an error.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            throw PlatformError(
                QStringLiteral(
                    "ログイン時の起動を取りやめられませんでした。\n%1 を削除できません。")
                    .arg(QDir::toNativeSeparators(path)));
        return;
    }
    std::optional<QByteArray> installed;
    const QString desktopEntry =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopFileName());
    // locate gives an empty path when no installed entry is found. Then `installed` stays empty,
    // and the generated entry is written instead.
    if (QFile file(desktopEntry); !desktopEntry.isEmpty() && file.open(QIODevice::ReadOnly))
        installed = file.readAll();
    const QByteArray entry = autostartEntry(installed, QCoreApplication::applicationFilePath());

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier entry as it was.
    QSaveFile file(path);
    // The chain stops at its first failure. A short write never reaches commit, and the
    // uncommitted temporary file is discarded.
    const bool written = QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.write(entry) == entry.size() && file.commit();
    if (!written)
        throw PlatformError(QStringLiteral("ログイン時に起動するよう設定できませんでした。\n%1: %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
}

#endif

} // namespace korvane::platform
