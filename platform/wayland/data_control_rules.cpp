#include "platform/wayland/data_control_rules.h"

namespace korvane::platform::wayland {

namespace {

// The highest version of each manager whose requests korvane knows.
constexpr quint32 knownExtVersion = 1;
constexpr quint32 knownWlrVersion = 2; // 2 added the primary selection

// "text/plain;charset=utf-8", also spelt "text/plain; charset=UTF-8".
bool isUtf8PlainText(const QByteArray &mimeType)
{
    const QList<QByteArray> parts = mimeType.split(';');
    if (parts.size() != 2 || parts[0].trimmed() != "text/plain")
        return false;
    const QByteArray parameter = parts[1].trimmed().toLower();
    return parameter == "charset=utf-8" || parameter == "charset=\"utf-8\"";
}

// Text mime types in the order korvane prefers them when reading: those
// that say UTF-8, then plain text (UTF-8 on Wayland in practice), then the
// X names that XWayland passes on.
int textRank(const QByteArray &mimeType)
{
    if (isUtf8PlainText(mimeType))
        return 0;
    if (mimeType == "UTF8_STRING")
        return 1;
    if (mimeType == "text/plain")
        return 2;
    if (mimeType == "TEXT")
        return 3;
    if (mimeType == "STRING")
        return 4;
    return -1;
}

} // namespace

ManagerChoice chooseManager(const QList<Global> &globals)
{
    ManagerChoice wlr;
    for (const Global &global : globals) {
        if (global.version == 0)
            continue;
        if (global.interface == "ext_data_control_manager_v1")
            return {DataControlKind::Ext, qMin(global.version, knownExtVersion)};
        if (global.interface == "zwlr_data_control_manager_v1")
            wlr = {DataControlKind::Wlr, qMin(global.version, knownWlrVersion)};
    }
    return wlr;
}

const QList<QByteArray> &pictureMimeTypes()
{
    // PNG keeps every pixel and alpha; BMP is what Windows-minded programs ask.
    static const QList<QByteArray> types{"image/png", "image/bmp"};
    return types;
}

bool isTextMimeType(const QByteArray &mimeType) { return textRank(mimeType) >= 0; }

bool isPictureMimeType(const QByteArray &mimeType) { return mimeType.startsWith("image/"); }

QByteArray pickTextMimeType(const QList<QByteArray> &offered)
{
    QByteArray best;
    int bestRank = -1;
    for (const QByteArray &mimeType : offered) {
        const int rank = textRank(mimeType);
        if (rank >= 0 && (bestRank < 0 || rank < bestRank)) {
            best = mimeType;
            bestRank = rank;
        }
    }
    return best;
}

QByteArray pickPictureMimeType(const QList<QByteArray> &offered, const QList<QByteArray> &decodable)
{
    for (const QByteArray &mimeType : pictureMimeTypes()) {
        if (offered.contains(mimeType) && decodable.contains(mimeType))
            return mimeType;
    }
    for (const QByteArray &mimeType : offered) {
        if (isPictureMimeType(mimeType) && decodable.contains(mimeType))
            return mimeType;
    }
    return {};
}

QString decodeText(const QByteArray &mimeType, const QByteArray &bytes)
{
    // STRING is Latin-1 by definition; everything else korvane reads is UTF-8.
    if (mimeType == "STRING")
        return QString::fromLatin1(bytes);
    return QString::fromUtf8(bytes);
}

} // namespace korvane::platform::wayland
