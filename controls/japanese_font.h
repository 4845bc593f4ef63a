#pragma once

#include <QFont>
#include <QString>

namespace korvane::controls {

// The windows are designed for "MS UI Gothic" at 8.25 points. Where that face
// is missing, the first installed of the Japanese faces common on Linux
// desktops takes its place.
inline constexpr qreal designedPointSize = 8.25;

// `designedFace` first, then the common Japanese faces.
QFont japaneseFont(const QString &designedFace = QStringLiteral("MS UI Gothic"),
                   qreal pointSize = designedPointSize);

} // namespace korvane::controls
