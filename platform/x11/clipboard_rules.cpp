#include "platform/x11/clipboard_rules.h"

#include <algorithm>

namespace korvane::platform::x11 {

qint64 readTimeLeft(qint64 sinceStartMs, qint64 sinceProgressMs)
{
    return std::min(readStepTimeoutMs - sinceProgressMs, readTotalTimeoutMs - sinceStartMs);
}

qint64 settleTimeLeft(qint64 sinceFirstChangeMs, qint64 sinceLastChangeMs)
{
    return std::min(changeSettleMs - sinceLastChangeMs, changeSettleMaxMs - sinceFirstChangeMs);
}

qsizetype chunkBytes(qsizetype maxRequestBytes)
{
    constexpr qsizetype cap = 16 * 1024 * 1024;
    constexpr qsizetype requestHeader = 64; // ChangeProperty's fields, with room to spare
    return std::clamp<qsizetype>(maxRequestBytes - requestHeader, 1024, cap);
}

bool sendIncrementally(qsizetype size, qsizetype maxRequestBytes)
{
    return size > chunkBytes(maxRequestBytes);
}

bool transferStalled(qint64 sinceProgressMs) { return sinceProgressMs >= transferStallTimeoutMs; }

bool requestIsCurrent(std::uint32_t requestTime, std::uint32_t ownedSince)
{
    if (requestTime == 0)
        return true;
    return std::int32_t(requestTime - ownedSince) >= 0;
}

const QList<QByteArray> &textTargets()
{
    static const QList<QByteArray> targets{"UTF8_STRING", "text/plain;charset=utf-8",
                                           "text/plain", "STRING", "TEXT"};
    return targets;
}

const QList<QByteArray> &pictureTargets()
{
    // PNG keeps every pixel and alpha; BMP is what Windows-minded programs ask.
    static const QList<QByteArray> targets{"image/png", "image/bmp"};
    return targets;
}

bool isTextTarget(const QByteArray &target) { return textTargets().contains(target); }

bool isPictureTarget(const QByteArray &target) { return target.startsWith("image/"); }

const QList<QByteArray> &readableTextTargets()
{
    // COMPOUND_TEXT holds any script, so it comes before what may be only
    // Latin-1 (STRING) or of no stated encoding (text/plain); TEXT last, as
    // the owner chooses its encoding.
    static const QList<QByteArray> targets{"UTF8_STRING", "text/plain;charset=utf-8",
                                           "COMPOUND_TEXT", "text/plain", "STRING", "TEXT"};
    return targets;
}

QByteArray pickTextTarget(const QList<QByteArray> &offered)
{
    for (const QByteArray &target : readableTextTargets()) {
        if (offered.contains(target))
            return target;
    }
    return {};
}

QByteArray pickPictureTarget(const QList<QByteArray> &offered, const QList<QByteArray> &decodable)
{
    for (const QByteArray &target : pictureTargets()) {
        if (offered.contains(target) && decodable.contains(target))
            return target;
    }
    for (const QByteArray &target : offered) {
        if (isPictureTarget(target) && decodable.contains(target))
            return target;
    }
    return {};
}

QString dataRefusal(const QString &subject, qint64 bytes)
{
    constexpr qint64 mebibyte = 1024 * 1024;
    return QStringLiteral("%1が大きすぎるため、読み込めません。%2 MB 以上あり、"
                          "読み込めるのは %3 MB までです。")
        .arg(subject)
        .arg(std::max(bytes, maxTransferBytes + 1) / mebibyte)
        .arg(maxTransferBytes / mebibyte);
}

QString decodeText(const QByteArray &type, const QByteArray &bytes)
{
    // STRING is Latin-1 by definition; what else comes (UTF8_STRING,
    // text/plain, a type of no known encoding) is read as UTF-8.
    if (type == "STRING")
        return QString::fromLatin1(bytes);
    return QString::fromUtf8(bytes);
}

QByteArray encodeText(const QByteArray &target, const QString &text)
{
    // STRING cannot carry what lies outside Latin-1; it becomes '?'.
    return target == "STRING" ? text.toLatin1() : text.toUtf8();
}

QByteArray textReplyType(const QByteArray &target)
{
    return target == "TEXT" ? QByteArray("UTF8_STRING") : target;
}

} // namespace korvane::platform::x11
