#include "viewer/text_file.h"

#include "platform/code_page.h"

#include <algorithm>

namespace korvane {

namespace {

// The text is converted and encoded a block at a time: no copy of a long
// text is made on the way, and a refused character is searched for only in
// the block that failed.
constexpr qsizetype blockLength = 1 << 16;

bool breaksLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

// The block's text with every line break as CR LF. A CR LF split by the
// block's end is taken whole by the caller.
QString withCrLf(QStringView block)
{
    QString lines;
    lines.reserve(block.size() + 64);
    qsizetype run = 0;
    for (qsizetype i = 0; i < block.size(); ++i) {
        const QChar c = block[i];
        if (!breaksLine(c))
            continue;
        lines.append(block.mid(run, i - run));
        lines.append(QLatin1String("\r\n"));
        if (c == u'\r' && i + 1 < block.size() && block[i + 1] == u'\n')
            ++i;
        run = i + 1;
    }
    lines.append(block.mid(run));
    return lines;
}

QString firstUnrepresentable(const QString &text, const platform::CodePageEncoder &encoder)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        if (!encoder.encode(QStringView(text).mid(i, length)))
            return text.mid(i, length);
        i += length;
    }
    return QStringLiteral("?");
}

} // namespace

EncodedText encodeTextFile(const QString &text, const QByteArray &codePage)
{
    platform::CodePageEncoder encoder(codePage);
    if (!encoder.isValid())
        encoder = platform::CodePageEncoder("UTF-8");
    EncodedText result;
    result.bytes.reserve(text.size() + text.size() / 8 + 2);
    auto add = [&](const QString &lines) {
        if (std::optional<QByteArray> bytes = encoder.encode(lines)) {
            result.bytes += *bytes;
            return true;
        }
        result.unrepresentable = firstUnrepresentable(lines, encoder);
        result.bytes.clear();
        return false;
    };
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = std::min(text.size(), from + blockLength);
        // Neither a surrogate pair nor a CR LF is cut in two.
        if (to < text.size() && (text.at(to - 1).isHighSurrogate() || text.at(to - 1) == u'\r'))
            ++to;
        if (!add(withCrLf(QStringView(text).mid(from, to - from))))
            return result;
        from = to;
    }
    add(QStringLiteral("\r\n"));
    return result;
}

} // namespace korvane
