#pragma once

#include "platform/drop_rules.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

namespace korvane::platform {

// What a drop brought: a picture, a text, nothing (a read given up on, or
// an empty text), or a refusal with the user's words for why.
struct DroppedItem {
    enum class Kind { Nothing, Picture, Text, Refused };
    Kind kind = Kind::Nothing;
    QImage picture;
    QString text;
    QString refusal;

    static DroppedItem ofPicture(const QImage &picture) { return {Kind::Picture, picture, {}, {}}; }
    static DroppedItem ofText(const QString &text) { return {Kind::Text, {}, text, {}}; }
    static DroppedItem refused(const QString &why) { return {Kind::Refused, {}, {}, why}; }
};

// One format's data as the drag source gave it, or why it did not.
struct FetchedData {
    enum class Status {
        Done,     // `bytes` came; none at all when `type` is empty: the source refused the format
        Missed,   // the source did not answer in time
        TooLarge, // more than a format may bring
        Broken,   // the connection to the source's display is gone
        Stopped,  // korvane gave the read up (another drop came, or it is ending)
    };
    Status status = Status::Done;
    QByteArray type; // the data's type as it came (the X property type), or "data"
    QByteArray bytes;
};
using FetchFormat = std::function<FetchedData(const QByteArray &format)>;

// Takes a drop as `plan` says: asks `fetch` for each format in turn until
// one gives a picture (data, or a local picture file the list names) or a
// text. A source that stops answering or sends too much ends the drop at
// once, refused. A list of local files none of which is a picture refuses
// the drop: a file is not its name as text. Pictures are decoded and files
// read here, so this runs off the window's thread. Any thread.
DroppedItem takeDrop(const QList<DropRead> &plan, const FetchFormat &fetch,
                     const QString &hostName);

// The largest picture file a drop takes: what a drag source may send as
// data (the X clipboard's own limit), so that a list naming a huge file
// costs no more than a source sending that much.
inline constexpr qint64 maxDroppedFileBytes = qint64(256) * 1024 * 1024;

} // namespace korvane::platform
