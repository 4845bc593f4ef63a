#pragma once

// What a drop may bring, and what korvane asks a drag source for: rules
// apart from any window or connection, so that they can be tested alone.

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <Qt>

namespace korvane::platform {

// Where a drop lands. A data cell takes a picture or a text; the viewer's
// canvas takes a picture, which it pastes.
enum class DropPlace { DataCell, Canvas };

// One way of taking what a drag offers.
enum class DropStep {
    PictureData,  // picture data in a format Qt's image reader reads
    PictureFiles, // a list of files (text/uri-list), of which a picture
    Text,
};

struct DropRead {
    DropStep step;
    QByteArray format; // what the source is asked for
    friend bool operator==(const DropRead &, const DropRead &) = default;
};

// What to ask a drag source for, in this order, when it offers `offered`
// (MIME types, or X target names such as UTF8_STRING) over `place`; the
// first that gives a picture or a text is the drop. `decodable` are the
// picture types korvane reads. A picture goes before a text (a browser
// offers a picture with its address as text), PNG before other pictures
// (it keeps every pixel). Empty: the place refuses the drop.
QList<DropRead> dropPlan(DropPlace place, const QList<QByteArray> &offered,
                         const QList<QByteArray> &decodable);
// The picture MIME types Qt's image reader reads here. Any thread.
const QList<QByteArray> &decodablePictureTypes();

// The action korvane takes a drop with: always a copy, so that the source
// never deletes what was dragged (a file manager would delete a moved
// file, even when korvane then fails to read it). IgnoreAction when the
// source allows no copy.
Qt::DropAction dropAction(Qt::DropActions possible);

// The local files a text/uri-list names, in its order: file: URIs without
// a host, with "localhost" or with `hostName`, percent-decoded; comment
// lines and other URIs are left out. At most maxDroppedFiles.
inline constexpr int maxDroppedFiles = 16;
QStringList localFiles(const QByteArray &uriList, const QString &hostName);

// A dropped text: the bytes a source gave for `format`, which came as the
// X property type `type` (empty where there is none). Latin-1 for the X
// type STRING, UTF-8 otherwise; the NULs some sources end a text with are
// dropped.
QString droppedText(const QByteArray &format, const QByteArray &type, const QByteArray &bytes);

// Whether a press at `from` that moved to `to` starts a drag: Qt's own
// rule, so that a click, and a double-click, with a hand that shakes a
// little stays one.
bool dragDistanceReached(QPoint from, QPoint to, int startDragDistance);

} // namespace korvane::platform
