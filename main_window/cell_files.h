#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// How the data cells lie on disk, in the folder korvane/ under the user's
// data folder ($XDG_DATA_HOME, by default ~/.local/share):
//
//   settings.json     {"format": "korvane-settings", "version": 1, "keepCells": true}
//   data1.json        the record of Data1: which files hold its text and
//                     picture; no record, an empty cell
//   data1-7.txt       Data1's text, UTF-8, exactly as held
//   data1-7.png       Data1's picture
//   data2.json …      the same for Data2 to Data4
//
// A record names the files of one generation (the 7 above). A write puts a
// new generation's files beside the old ones, then replaces the record in
// one rename, then removes the old files: whenever korvane stops, the record
// names a complete text and picture, so a cell's two halves change together.
// Files of a generation that no record names are what a stopped write left,
// and go at the next start. Files that cannot be read are renamed to
// "<name>.damaged" and kept.

inline constexpr int cellRecordVersion = 1;
inline constexpr int settingsVersion = 1;

// The part of a cell on disk; what a record names.
struct CellRecord {
    QString textFile;    // empty: no text
    QString pictureFile; // empty: no picture
    // The picture's size and pixel format: a picture comes back in the
    // format it had, and a file that decodes to another size is not it.
    QSize pictureSize;
    QImage::Format pictureFormat = QImage::Format_Invalid;
    qint64 textBytes = 0, pictureBytes = 0; // a shorter file was cut off

    friend bool operator==(const CellRecord &, const CellRecord &) = default;
};

// "data1" to "data4".
QString cellName(int n);
QString cellRecordFile(int n); // "data1.json"
// The file names of cell n's generation g: "data1-7.txt", "data1-7.png".
QString cellTextFile(int n, quint64 generation);
QString cellPictureFile(int n, quint64 generation);
// The generation a cell file's name carries, if it is one: 7 for
// "data1-7.png" with n = 1.
std::optional<quint64> cellFileGeneration(const QString &fileName, int n);

QByteArray cellRecordJson(int n, const CellRecord &record);

// What reading a record found: the record, or why it cannot be used.
struct RecordReading {
    std::optional<CellRecord> record;
    QString problem; // in Japanese; empty when the record is fine
};
// Checks what a later version or another program may have written: the
// format's name, the version, file names of this cell only (never a path),
// sizes that fit a picture.
RecordReading readCellRecord(int n, const QByteArray &json);

struct Settings {
    bool keepCells = true;
};
QByteArray settingsJson(const Settings &settings);
std::optional<Settings> readSettings(const QByteArray &json);

// The text of a text file, or nothing when the bytes are not UTF-8.
std::optional<QString> decodeCellText(const QByteArray &bytes);

// The name a damaged file is kept under: "<name>.damaged", or with "-2",
// "-3"… when that is taken.
QString asideName(const QString &name, const QStringList &existing);

// Files of the folder that an earlier write left unfinished: generation
// files of cell n that its record does not name, and records never
// renamed into place ("data1.json.new"). `record` is the cell's record,
// or nothing when the cell has none.
QStringList cellLeftovers(int n, const std::optional<CellRecord> &record,
                          const QStringList &folderFiles);

} // namespace korvane
