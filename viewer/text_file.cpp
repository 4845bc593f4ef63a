#include "viewer/text_file.h"

#include <QStringEncoder>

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
    QStringEncoder encoder(codePage.constData(), QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        encoder = QStringEncoder(QStringConverter::Utf8);
    EncodedText result;
    result.bytes = encoder.encode(content);
    if (!encoder.hasError())
        return result;
    // Find the first character that failed, to name it to the user.
    for (qsizetype i = 0; i < content.size();) {
        const qsizetype length = content.at(i).isHighSurrogate() && i + 1 < content.size() ? 2 : 1;
        const QString character = content.mid(i, length);
        QStringEncoder single(codePage.constData(), QStringConverter::Flag::Stateless);
        const QByteArray ignored = single.encode(character);
        if (single.hasError()) {
            result.unrepresentable = character;
            break;
        }
        i += length;
    }
    if (result.unrepresentable.isEmpty())
        result.unrepresentable = QStringLiteral("?");
    result.bytes.clear();
    return result;
}

} // namespace korvane
