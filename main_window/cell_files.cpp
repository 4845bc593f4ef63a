/*
 * Maps the data cells' on-disk layout to file names and JSON, and back. The name builders give
 * cell n its record file and, for each generation, a text file and a picture file.
 * cellFileGeneration reads the generation back out of a name, and both readCellRecord and
 * cellLeftovers rely on it to decide which files belong to cell n. Records and settings are
 * written as indented JSON carrying a format name and a version. They are read back only after
 * every field is checked, so anything else yields a reason rather than a value. asideName and
 * cellLeftovers only compute over a folder listing the caller passes in.
 */
#include "main_window/cell_files.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace korvane {

namespace {

// The format names written into each JSON file and demanded back from it; a file whose "format"
// differs is refused.
const QString cellFormat = QStringLiteral("korvane-cell");
const QString settingsFormat = QStringLiteral("korvane-settings");

// A picture korvane could hold at all: QImage refuses 2 GB and more, at 4
// bytes a pixel or more.
constexpr qint64 maxPixels = std::numeric_limits<int>::max() / 4;

} // namespace

// There is no range check on n here, so any int yields a name; "data1" for n = 1.
QString cellName(int n) { return QStringLiteral("data%1").arg(n); }
QString cellRecordFile(int n) { return cellName(n) + QStringLiteral(".json"); }

// The generation is written in plain decimal with no padding, which is the form cellFileGeneration
// parses back.
QString cellTextFile(int n, quint64 generation)
{
    return QStringLiteral("%1-%2.txt").arg(cellName(n)).arg(generation);
}

QString cellPictureFile(int n, quint64 generation)
{
    return QStringLiteral("%1-%2.png").arg(cellName(n)).arg(generation);
}

std::optional<quint64> cellFileGeneration(const QString &fileName, int n)
{
    // dataN-<1 to 19 digits>.txt or .png. Parsed by hand, not with a
    // QRegularExpression: the store's writing thread asks this, and on
    // Windows the per-thread data a regular expression leaves behind faults
    // as the thread ends (an access violation, then a hang or a crash at
    // exit, seen under Wine).
    const QString prefix = cellName(n) + u'-';
    // The dash after the cell name keeps "data12-3.txt" from matching cell 1. Both suffixes are
    // four characters long, which the slice below relies on when it cuts them off.
    if (!fileName.startsWith(prefix)
        || !(fileName.endsWith(QLatin1String(".txt")) || fileName.endsWith(QLatin1String(".png"))))
        return std::nullopt;
    // Takes the characters between the prefix and the suffix. For "data1-7.png" with n = 1, the
    // prefix is 6 long and the name 11, so mid(6, 1) gives "7". A name like "data1-.txt" gives an
    // empty view and is refused below.
    const QStringView digits =
        QStringView(fileName).mid(prefix.size(), fileName.size() - prefix.size() - 4);
    // Only ASCII digits pass, and only 1 to 19 of them. Nineteen digits stay below 10^19, which
    // fits a quint64, so toULongLong cannot overflow on anything that gets through. A sign, a
    // space or a '+' is refused here.
    if (digits.isEmpty() || digits.size() > 19
        || !std::all_of(digits.begin(), digits.end(),
                        [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const quint64 generation = digits.toULongLong(&ok);
    return ok ? std::optional<quint64>(generation) : std::nullopt;
}

// Each part is written only when its file name is set, so an empty cell's record holds just
// format, version and cell; the reader treats a missing part as no text or no picture.
QByteArray cellRecordJson(int n, const CellRecord &record)
{
    QJsonObject json{{QStringLiteral("format"), cellFormat},
                     {QStringLiteral("version"), cellRecordVersion},
                     {QStringLiteral("cell"), cellName(n)}};
    if (!record.textFile.isEmpty())
        json[QStringLiteral("text")] = QJsonObject{{QStringLiteral("file"), record.textFile},
                                                   {QStringLiteral("bytes"), record.textBytes}};
    // The pixel format is stored as the enum's integer value, which readCellRecord bounds between
    // Format_Invalid and NImageFormats.
    if (!record.pictureFile.isEmpty())
        json[QStringLiteral("picture")] =
            QJsonObject{{QStringLiteral("file"), record.pictureFile},
                        {QStringLiteral("bytes"), record.pictureBytes},
                        {QStringLiteral("width"), record.pictureSize.width()},
                        {QStringLiteral("height"), record.pictureSize.height()},
                        {QStringLiteral("pixelFormat"), int(record.pictureFormat)}};
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

// Checks run from the outside in: JSON syntax, then format and cell name, then version, then each
// part. The first failure returns its reason with no record.
RecordReading readCellRecord(int n, const QByteArray &json)
{
    auto problem = [](const char *why) {
        return RecordReading{std::nullopt, QString::fromUtf8(why)};
    };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Any parse error is refused, and so is valid JSON that is an array or a scalar.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return problem("korvane の記録ではないか、壊れています");
    const QJsonObject root = document.object();
    // The cell name must equal n's, so a data2 record copied over data1.json is refused.
    if (root[QStringLiteral("format")].toString() != cellFormat
        || root[QStringLiteral("cell")].toString() != cellName(n))
        return problem("korvane の記録ではありません");
    const QJsonValue version = root[QStringLiteral("version")];
    // The version must be a whole number from 1 up. A fraction, or a number outside int, makes
    // toInt() differ from the double value and fails here.
    if (!version.isDouble() || version.toDouble() != double(version.toInt()) || version.toInt() < 1)
        return problem("記録の版が読み取れません");
    if (version.toInt() > cellRecordVersion)
        return problem("新しい版の korvane が書いた記録です");

    // A name of this cell's own files: a record never points elsewhere.
    auto fileOf = [n](const QJsonObject &part, const char *extension) -> std::optional<QString> {
        // A missing or non-string "file" reads as empty and fails cellFileGeneration. A path such
        // as "../x/data1-3.txt" fails its prefix test, and the extension check keeps a .png name
        // out of the text part.
        const QString file = part[QStringLiteral("file")].toString();
        if (!cellFileGeneration(file, n) || !file.endsWith(QLatin1String(extension)))
            return std::nullopt;
        return file;
    };
    auto bytesOf = [](const QJsonObject &part) {
        // A missing or non-numeric "bytes" reads as -1. Negative values and values beyond qint64
        // also map to -1, which the callers treat as a broken part.
        const double bytes = part[QStringLiteral("bytes")].toDouble(-1);
        return bytes >= 0 && bytes <= double(std::numeric_limits<qint64>::max()) ? qint64(bytes)
                                                                                 : qint64(-1);
    };

    CellRecord record;
    // A "text" entry that is not an object becomes an empty object and then fails on its file
    // name.
    if (root.contains(QStringLiteral("text"))) {
        const QJsonObject text = root[QStringLiteral("text")].toObject();
        const auto file = fileOf(text, ".txt");
        record.textBytes = bytesOf(text);
        if (!file || record.textBytes < 0)
            return problem("テキストの記録が壊れています");
        record.textFile = *file;
    }
    if (root.contains(QStringLiteral("picture"))) {
        const QJsonObject picture = root[QStringLiteral("picture")].toObject();
        const auto file = fileOf(picture, ".png");
        record.pictureBytes = bytesOf(picture);
        const int width = picture[QStringLiteral("width")].toInt(-1);
        const int height = picture[QStringLiteral("height")].toInt(-1);
        const int format = picture[QStringLiteral("pixelFormat")].toInt(-1);
        // The product is taken in 64 bits so two large ints cannot overflow. For example, 50000 x
        // 50000 is 2.5e9 pixels, which is over maxPixels (536870911), so it is refused.
        const bool sizeFits = width > 0 && height > 0 && qint64(width) * height <= maxPixels;
        // Format_Invalid is 0 and NImageFormats lies one past the last format, so only real
        // formats pass.
        if (!file || record.pictureBytes < 0 || !sizeFits || format <= int(QImage::Format_Invalid)
            || format >= int(QImage::NImageFormats))
            return problem("画像の記録が壊れています");
        record.pictureFile = *file;
        record.pictureSize = QSize(width, height);
        record.pictureFormat = QImage::Format(format);
    }
    return {record, QString()};
}

QByteArray settingsJson(const Settings &settings)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("format"), settingsFormat},
                                     {QStringLiteral("version"), settingsVersion},
                                     {QStringLiteral("keepCells"), settings.keepCells}})
        .toJson(QJsonDocument::Indented);
}

// Unlike readCellRecord, this gives no reason. A document that is not an object yields an empty
// root, and its missing format refuses it.
std::optional<Settings> readSettings(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(json, &error).object();
    const QJsonValue version = root[QStringLiteral("version")];
    const QJsonValue keep = root[QStringLiteral("keepCells")];
    if (error.error != QJsonParseError::NoError
        || root[QStringLiteral("format")].toString() != settingsFormat || !version.isDouble()
        || version.toInt() < 1 || version.toInt() > settingsVersion || !keep.isBool())
        return std::nullopt;
    return Settings{keep.toBool()};
}

std::optional<QString> decodeCellText(const QByteArray &bytes)
{
    // Stateless: each call decodes the given bytes as a whole, with no state carried over to a
    // later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Invalid bytes fail the whole text rather than being replaced, so a file that is not UTF-8 is
    // reported instead of being silently altered.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Counting starts at 2: with "a.damaged" and "a.damaged-2" taken, "a.damaged-3" is returned.
// existing must list every name in the folder for the result to be free.
QString asideName(const QString &name, const QStringList &existing)
{
    const QString base = name + QStringLiteral(".damaged");
    QString candidate = base;
    for (int n = 2; existing.contains(candidate); ++n)
        candidate = base + QStringLiteral("-%1").arg(n);
    return candidate;
}

QStringList cellLeftovers(int n, const std::optional<CellRecord> &record,
                          const QStringList &folderFiles)
{
    QStringList leftovers;
    for (const QString &file : folderFiles) {
        // Without a record, named is false, so every generation file of cell n counts as a
        // leftover.
        const bool named = record && (file == record->textFile || file == record->pictureFile);
        // A "dataN.json.new" is always a leftover, because a finished write has already renamed it
        // into place.
        if ((cellFileGeneration(file, n) && !named)
            || file == cellRecordFile(n) + QStringLiteral(".new"))
            leftovers << file;
    }
    return leftovers;
}

} // namespace korvane
