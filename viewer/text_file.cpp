#include "viewer/text_file.h"

#include "platform/code_page.h"

namespace korvane {

QString withCrLf(const QString &text)
{
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    lines.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return lines;
}

EncodedText encodeTextFile(const QString &text, const QByteArray &codePage)
{
    const QString content = withCrLf(text) + QLatin1String("\r\n");
    platform::CodePageEncoder encoder(codePage);
    if (!encoder.isValid())
        encoder = platform::CodePageEncoder("UTF-8");
    EncodedText result;
    if (std::optional<QByteArray> bytes = encoder.encode(content)) {
        result.bytes = std::move(*bytes);
        return result;
    }
    // Find the first character that failed, to name it to the user.
    for (qsizetype i = 0; i < content.size();) {
        const qsizetype length = content.at(i).isHighSurrogate() && i + 1 < content.size() ? 2 : 1;
        const QString character = content.mid(i, length);
        if (!encoder.encode(character)) {
            result.unrepresentable = character;
            break;
        }
        i += length;
    }
    if (result.unrepresentable.isEmpty())
        result.unrepresentable = QStringLiteral("?");
    return result;
}

} // namespace korvane
