#pragma once

#include <QImage>
#include <QString>

namespace korvane {

// What one of the main window's cells holds: a text, a picture, both or
// neither. Transfers, the viewer's sends, the thumbnails and the inspection
// hook pass cells around as this value, with no widget in it, so that code
// that only moves or keeps items (a store on disk among them) needs no
// controls. It lives beside the main window, whose cells it describes:
// controls/ holds widgets and platform/ the system, neither of which this is.
struct SlotItem {
    QString text;
    QImage picture; // the null image is no picture

    bool isEmpty() const { return text.isEmpty() && picture.isNull(); }

    // Pictures compare by size, format and pixels, not by buffer: two reads
    // of the same picture are the same item.
    friend bool operator==(const SlotItem &, const SlotItem &) = default;
};

} // namespace korvane
