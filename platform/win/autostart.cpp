// Starting with the user's session on Windows: a value of the user's Run
// key, which Explorer reads at login.
#include "platform/autostart.h"

#include "platform/platform_error.h"

#include <QCoreApplication>

#include <qt_windows.h>

#include <string>

namespace korvane::platform {

namespace {

const wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Where Task Manager's start-up list keeps its switch for each Run value.
const wchar_t approvalKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::wstring valueName() { return QCoreApplication::applicationName().toStdWString(); }

// The value's bytes, or nothing when it is missing or of another type.
std::optional<QByteArray> readValue(const wchar_t *key, DWORD types)
{
    const std::wstring name = valueName();
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), types, nullptr, nullptr, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    QByteArray data(qsizetype(size), '\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), types, nullptr, data.data(), &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    data.truncate(qsizetype(size));
    return data;
}

LSTATUS deleteValue(const wchar_t *key)
{
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, key, valueName().c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

QString describe(LSTATUS status) { return qt_error_string(int(status)).trimmed(); }

} // namespace

QString autostartPath()
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromWCharArray(runKey)
        + QLatin1Char('\\') + QCoreApplication::applicationName();
}

bool startsAtLogin()
{
    if (!readValue(runKey, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND))
        return false;
    return approvalStartsAtLogin(readValue(approvalKey, RRF_RT_REG_BINARY).value_or(QByteArray()));
}

void setStartsAtLogin(bool on)
{
    if (!on) {
        if (const LSTATUS status = deleteValue(runKey); status != ERROR_SUCCESS)
            throw PlatformError(
                QStringLiteral("ログイン時の起動を取りやめられませんでした。\n%1: %2")
                    .arg(autostartPath(), describe(status)));
        return;
    }
    const std::wstring command =
        windowsRunCommand(QCoreApplication::applicationFilePath()).toStdWString();
    LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, runKey, valueName().c_str(), REG_SZ,
                                     command.c_str(), DWORD((command.size() + 1) * sizeof(wchar_t)));
    // Switched off in Task Manager before, the value would stay off.
    if (status == ERROR_SUCCESS)
        status = deleteValue(approvalKey);
    if (status != ERROR_SUCCESS)
        throw PlatformError(QStringLiteral("ログイン時に起動するよう設定できませんでした。\n%1: %2")
                                .arg(autostartPath(), describe(status)));
}

} // namespace korvane::platform
