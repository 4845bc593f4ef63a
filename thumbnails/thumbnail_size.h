#pragma once

#include <QSize>

namespace korvane {

// The size a picture is shown at in a thumbnail box: its own size when it
// fits inside the box, otherwise scaled down to fit, keeping its proportions.
// An empty picture shows nothing (an empty size).
QSize thumbnailSize(QSize picture, QSize box);

} // namespace korvane
