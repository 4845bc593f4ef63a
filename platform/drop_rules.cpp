#include "platform/drop_rules.h"

#include <QDir>
#include <QImageReader>
#include <QUrl>

#include <algorithm>

namespace korvane::platform {

namespace {

// Formats by name: MIME types are compared without case or spaces ("text/
// plain; charset=UTF-8"), X target names as they are.
QByteArray normalised(const QByteArray &format)
{
    QByteArray name = format.toLower();
    name.replace(' ', QByteArray());
    return name;
}

// Text formats, best first: UTF-8 by name, then by X's name for it, then
// plain text (UTF-8 in practice), then Latin-1, then X's TEXT, which the
// source answers in a type of its choosing.
const QList<QByteArray> &textFormats()
{
    static const QList<QByteArray> formats = {"text/plain;charset=utf-8", "utf8_string",
                                              "text/plain", "string", "text"};
    return formats;
}

} // namespace

const QList<QByteArray> &decodablePictureTypes()
{
    static const QList<QByteArray> types = [] {
        QList<QByteArray> names;
        for (const QByteArray &type : QImageReader::supportedMimeTypes())
            names.append(normalised(type));
        return names;
    }();
    return types;
}

QList<DropRead> dropPlan(DropPlace place, const QList<QByteArray> &offered,
                         const QList<QByteArray> &decodable)
{
    QList<DropRead> plan;
    const auto find = [&](const QByteArray &wanted) {
        return std::find_if(offered.cbegin(), offered.cend(), [&](const QByteArray &format) {
            return normalised(format) == wanted;
        });
    };

    const auto readable = [&](const QByteArray &format) {
        const QByteArray name = normalised(format);
        return name.startsWith("image/") && decodable.contains(name);
    };
    auto picture = std::find_if(offered.cbegin(), offered.cend(), [&](const QByteArray &format) {
        return normalised(format) == "image/png" && readable(format);
    });
    if (picture == offered.cend())
        picture = std::find_if(offered.cbegin(), offered.cend(), readable);
    if (picture != offered.cend())
        plan.append({DropStep::PictureData, *picture});

    if (const auto files = find("text/uri-list"); files != offered.cend())
        plan.append({DropStep::PictureFiles, *files});

    if (place == DropPlace::DataCell) {
        for (const QByteArray &wanted : textFormats()) {
            if (const auto text = find(wanted); text != offered.cend()) {
                plan.append({DropStep::Text, *text});
                break;
            }
        }
    }
    return plan;
}

Qt::DropAction dropAction(Qt::DropActions possible)
{
    return possible.testFlag(Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction;
}

QStringList localFiles(const QByteArray &uriList, const QString &hostName)
{
    QStringList files;
    for (const QByteArray &rawLine : uriList.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
            continue;
        const QString host = url.host();
        if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0
            && host.compare(hostName, Qt::CaseInsensitive) != 0)
            continue; // another machine's file
        // The system's own path: on Windows "file:///C:/a.png" is C:/a.png,
        // not the URL's path /C:/a.png, which names no file there.
        QUrl local = url;
        local.setHost(QString());
        const QString path = local.toLocalFile();
        if (!QDir::isAbsolutePath(path))
            continue;
        files.append(path);
        if (files.size() == maxDroppedFiles)
            break;
    }
    return files;
}

QString droppedText(const QByteArray &format, const QByteArray &type, const QByteArray &bytes)
{
    qsizetype end = bytes.size();
    while (end > 0 && bytes[end - 1] == '\0')
        --end;
    const QByteArrayView text(bytes.constData(), end);
    const bool latin1 = type.isEmpty() ? normalised(format) == "string" : type == "STRING";
    return latin1 ? QString::fromLatin1(text) : QString::fromUtf8(text);
}

bool dragDistanceReached(QPoint from, QPoint to, int startDragDistance)
{
    return (to - from).manhattanLength() >= startDragDistance;
}

} // namespace korvane::platform
