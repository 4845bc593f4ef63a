/*
 * Builds a font whose family list starts with the given face and falls back through fixed Japanese
 * faces, each named once.
 */
#include "controls/japanese_font.h"

#include <QStringList>

namespace korvane::controls {

QFont japaneseFont(const QString &designedFace, qreal pointSize)
{
    QStringList faces = {designedFace};
    // Skipping duplicates keeps the designed face in first place when it is also one of the
    // fallbacks.
    for (const QString &face : {QStringLiteral("MS UI Gothic"), QStringLiteral("Noto Sans CJK JP"),
                                QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic"),
                                QStringLiteral("TakaoGothic")})
        if (!faces.contains(face))
            faces << face;
    QFont font;
    font.setFamilies(faces);
    font.setPointSizeF(pointSize);
    return font;
}

} // namespace korvane::controls
