#pragma once

#include <QByteArray>
#include <QString>

class QImage;

namespace korvane::platform {

// Files written at the user's request. A write either replaces the file by
// the complete new content or leaves the old file as it was; on failure it
// throws PlatformError naming the file and the reason.
class FileOutput {
public:
    virtual ~FileOutput() = default;
    virtual void writeBytes(const QString &path, const QByteArray &bytes) = 0;
    virtual void writeImage(const QString &path, const QImage &image, const char *format) = 0;
};

class DiskFileOutput final : public FileOutput {
public:
    void writeBytes(const QString &path, const QByteArray &bytes) override;
    void writeImage(const QString &path, const QImage &image, const char *format) override;
};

} // namespace korvane::platform
