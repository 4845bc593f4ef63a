#include "platform/file_output.h"

#include "platform/platform_error.h"

#include <QDir>
#include <QImage>
#include <QSaveFile>

#include <functional>

namespace korvane::platform {

namespace {

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw PlatformError(QStringLiteral("ファイル「%1」を保存できませんでした。\n%2")
                            .arg(QDir::toNativeSeparators(path), reason));
}

// QSaveFile writes beside the target and renames on commit, so a failure
// never leaves a partial file in place of the old one.
void writeAtomically(const QString &path, const std::function<bool(QSaveFile &)> &write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
    if (!write(file)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(path, reason.isEmpty() ? QStringLiteral("書き込みに失敗しました。") : reason);
    }
    if (!file.commit())
        fail(path, file.errorString());
}

} // namespace

void DiskFileOutput::writeBytes(const QString &path, const QByteArray &bytes)
{
    writeAtomically(path, [&](QSaveFile &file) { return file.write(bytes) == bytes.size(); });
}

void DiskFileOutput::writeImage(const QString &path, const QImage &image, const char *format)
{
    writeAtomically(path, [&](QSaveFile &file) { return image.save(&file, format); });
}

} // namespace korvane::platform
