#pragma once

// The numbers and choices of the X clipboard, apart from any connection so
// that they can be tested alone.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace korvane::platform::x11 {

// Reading. An owner must answer each step of a read (the format list, a
// format's data, each piece of an incremental transfer) within
// readStepTimeoutMs; a whole read ends after readTotalTimeoutMs however the
// owner trickles. A Qt program holding a 4K picture takes 1.3 s to encode
// the first answer, so a step gets more than that.
inline constexpr qint64 readStepTimeoutMs = 3000;
inline constexpr qint64 readTotalTimeoutMs = 60000;
// More data than this in one format is refused: a clipboard is no way to
// move a disk image, and a hostile owner must not exhaust memory.
inline constexpr qint64 maxTransferBytes = qint64(256) * 1024 * 1024;
// At most this many formats of one owner are looked at.
inline constexpr int maxTargets = 256;

// Milliseconds a read may still wait, given the time since it started and
// since the owner last answered; zero or less: the deadline has passed.
qint64 readTimeLeft(qint64 sinceStartMs, qint64 sinceProgressMs);

// A change is read once the clipboard has been quiet for changeSettleMs, or
// changeSettleMaxMs after the first change not read yet: a program changing
// the clipboard a hundred times a second is then read a few times a second,
// not a hundred. Returns how long to wait still; zero or less: read now.
inline constexpr qint64 changeSettleMs = 20;
inline constexpr qint64 changeSettleMaxMs = 200;
qint64 settleTimeLeft(qint64 sinceFirstChangeMs, qint64 sinceLastChangeMs);

// Serving. The largest piece written in one request: what fits the server's
// request size, at most 16 MiB (the most a server with BIG-REQUESTS takes;
// fewer, larger pieces make a 33 MB picture arrive in a tenth of a second).
qsizetype chunkBytes(qsizetype maxRequestBytes);
// Whether data of `size` bytes goes in pieces (the protocol's INCR mode).
bool sendIncrementally(qsizetype size, qsizetype maxRequestBytes);
// A requestor that has not taken a piece for this long has gone away.
inline constexpr qint64 transferStallTimeoutMs = 10000;
bool transferStalled(qint64 sinceProgressMs);
// Whether a request stamped `requestTime` is for the ownership that began at
// `ownedSince` (X times wrap around; 0 is "now").
bool requestIsCurrent(std::uint32_t requestTime, std::uint32_t ownedSince);

// Formats. Names of the targets korvane offers for a text and a picture, in
// the order it prefers them when reading.
const QList<QByteArray> &textTargets();
const QList<QByteArray> &pictureTargets();
bool isTextTarget(const QByteArray &target);
bool isPictureTarget(const QByteArray &target); // any image/*
// The targets a text is read from, best first: those korvane offers, and
// COMPOUND_TEXT, which older X programs offer alone.
const QList<QByteArray> &readableTextTargets();
// The offered target to read a text from; empty when there is none.
QByteArray pickTextTarget(const QList<QByteArray> &offered);
// The offered target to read a picture from, among those `decodable`;
// empty when there is none.
QByteArray pickPictureTarget(const QList<QByteArray> &offered,
                             const QList<QByteArray> &decodable);
// The user's words for data refused for its size: `subject` (say,
// "クリップボードのテキスト") had at least `bytes`, more than
// maxTransferBytes.
QString dataRefusal(const QString &subject, qint64 bytes);
// A text received with the property type `type`, unless that is
// COMPOUND_TEXT (see TextDecoder).
QString decodeText(const QByteArray &type, const QByteArray &bytes);
// A text as served for `target`, and the type it is served with.
QByteArray encodeText(const QByteArray &target, const QString &text);
QByteArray textReplyType(const QByteArray &target);

// Handing the content over at exit.
inline constexpr qint64 managerTimeoutMs = 10000;  // a manager fetching everything
inline constexpr qint64 holderStartTimeoutMs = 5000; // our holder owning the clipboard

} // namespace korvane::platform::x11
