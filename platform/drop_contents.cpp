/*
 * Turns one drop into a DroppedItem by following a read plan. takeDrop fetches each planned format
 * through the caller's callback, and stops the drop at the first fetch failure. Depending on the
 * step, it decodes a picture, reads local picture files through pictureFromFiles, or takes text. A
 * format that yields nothing usable is skipped. Once the plan runs out, an undecodable picture is
 * reported before a source refusal; otherwise the result is Nothing.
 */
#include "platform/drop_contents.h"

#include "imaging/picture_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvane::platform {

namespace {

QString tooLargeMessage(const imaging::PictureRead &read)
{
    // The refusal names the size and byte count the picture reader refused.
    return imaging::pictureRefusal(QStringLiteral("ドロップした画像"), read.refusedSize,
                                   read.refusedBytes);
}

// A file's name as the user knows it (backslashes on Windows).
QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

// The first picture among local files. Only regular files are opened: a
// list may name a pipe or a device, whose reading would never end.
DroppedItem pictureFromFiles(const QStringList &files)
{
    // Only the first path of each kind of failure is kept, for the message given when no file
    // yields a picture.
    QString notPicture, unreadable;
    for (const QString &path : files) {
        const QFileInfo info(path);
        QFile file(path);
        // A directory, pipe, device, missing or unopenable file is noted and skipped, and the
        // later files are still tried.
        if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
            if (unreadable.isEmpty())
                unreadable = path;
            continue;
        }
        // Checked before reading. One oversized file ends the whole drop, even when a later file
        // is a picture.
        if (file.size() > maxDroppedFileBytes)
            return DroppedItem::refused(
                QStringLiteral("ドロップしたファイルが大きすぎるため、取り込めませんでした。\n")
                + shown(path));
        const imaging::PictureRead read = imaging::readPicture(file.read(maxDroppedFileBytes));
        // The first decodable picture wins. A picture beyond the reader's limits ends the drop
        // instead of moving on to the next file.
        if (!read.picture.isNull())
            return DroppedItem::ofPicture(read.picture);
        if (read.refused())
            return DroppedItem::refused(tooLargeMessage(read) + u'\n' + shown(path));
        if (notPicture.isEmpty())
            notPicture = path;
    }
    // "Not a picture" outranks "unreadable". takeDrop never passes an empty list, so one of the
    // two paths is always set here.
    if (!notPicture.isEmpty())
        return DroppedItem::refused(
            QStringLiteral("ドロップしたファイルは画像ではないため、取り込めませんでした。\n")
            + shown(notPicture));
    return DroppedItem::refused(
        QStringLiteral("ドロップしたファイルを読み込めませんでした。\n") + shown(unreadable));
}

} // namespace

DroppedItem takeDrop(const QList<DropRead> &plan, const FetchFormat &fetch, const QString &hostName)
{
    // Holds the message for a picture that came but did not decode. It is used only if no later
    // format yields an item.
    QString undecodable;
    bool sourceRefused = false;
    for (const DropRead &read : plan) {
        const FetchedData data = fetch(read.format);
        // Any status but Done ends the drop. Stopped returns Nothing with no message, since
        // korvane itself gave up the read.
        switch (data.status) {
        case FetchedData::Status::Done:
            break;
        case FetchedData::Status::Missed:
            return DroppedItem::refused(QStringLiteral(
                "ドラッグ元のプログラムが応答しないため、ドロップした内容を取り込めませんでした。"));
        case FetchedData::Status::TooLarge:
            return DroppedItem::refused(
                QStringLiteral("ドロップした内容が大きすぎるため、取り込めませんでした。"));
        case FetchedData::Status::Broken:
            return DroppedItem::refused(QStringLiteral(
                "ドラッグ元の画面との接続が切れたため、ドロップした内容を取り込めませんでした。"));
        case FetchedData::Status::Stopped:
            return {};
        }
        // Done with no type means the source refused this format; it is noted, and the next format
        // is tried.
        if (data.type.isEmpty()) {
            sourceRefused = true;
            continue;
        }
        switch (read.step) {
        case DropStep::PictureData: {
            const imaging::PictureRead picture = imaging::readPicture(data.bytes);
            if (!picture.picture.isNull())
                return DroppedItem::ofPicture(picture.picture);
            if (picture.refused())
                return DroppedItem::refused(tooLargeMessage(picture));
            undecodable = QStringLiteral("ドロップした画像を読み込めませんでした。");
            continue; // the source may offer the picture otherwise
        }
        case DropStep::PictureFiles: {
            const QStringList files = localFiles(data.bytes, hostName);
            if (files.isEmpty())
                continue; // addresses, not files: a text may follow
            // Once any files come back from the list, they decide the drop, and no later format is
            // tried.
            return pictureFromFiles(files);
        }
        case DropStep::Text: {
            const QString text = droppedText(read.format, data.type, data.bytes);
            if (text.isEmpty())
                continue; // nothing to put in a cell
            return DroppedItem::ofText(text);
        }
        }
    }
    // An undecodable picture is reported before a source refusal.
    if (!undecodable.isEmpty())
        return DroppedItem::refused(undecodable);
    if (sourceRefused)
        return DroppedItem::refused(QStringLiteral(
            "ドラッグ元のプログラムがデータを渡さなかったため、ドロップした内容を取り込めませんでした。"));
    // An empty plan, or only empty texts and file lists, gives Nothing.
    return {};
}

} // namespace korvane::platform
