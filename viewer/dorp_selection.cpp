// Drawing a selection on the canvas, its size in the caption, its pixels, and crop.
#include "viewer/dorp.h"

#include "controls/picture_box.h"
#include "controls/selection_shape.h"
#include "platform/guard.h"
#include "viewer/selection.h"

#include <QScrollArea>

namespace korvane {

namespace {
constexpr int edgeMargin = 16; // pixels
}

void dorp::Picture1_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    // A press on a shown selection only removes it; the next one starts anew.
    if (!Shape1->isHidden()) {
        Shape1->hide();
        return;
    }
    if (button != Qt::LeftButton || dragging)
        return;
    dragging = true;
    Shape1->show();
    Shape1->setSelection(selectionRect(QPoint(x, y), QPoint(x, y), Picture1->size()));
    anchorX = x;
    anchorY = y;
}

void dorp::Picture1_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y)
{
    if (dragging) {
        Shape1->setSelection(selectionRect(QPoint(anchorX, anchorY), QPoint(x, y), Picture1->size()));
        // Near or past the edge of what shows, a large canvas scrolls along.
        canvasArea->ensureVisible(x, y, edgeMargin, edgeMargin);
    }
    setWindowTitle(!Shape1->isHidden() ? selectionReadout(Shape1->selection().size())
                                                  : plainCaption);
}

void dorp::Picture1_MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    dragging = false;
}

void dorp::KeepSelectionOnCanvas()
{
    if (Shape1->isHidden())
        return;
    if (const auto kept = selectionOnCanvas(Shape1->selection(), Picture1->size()))
        Shape1->setSelection(*kept);
    else
        Shape1->hide();
}

bool dorp::HasUsableSelection() const
{
    return !Shape1->isHidden() && !Shape1->selection().isEmpty();
}

QImage dorp::SelectedPixels()
{
    // Only the selected pixels pass through the buffer: the cost follows the
    // selection, not the picture.
    const QRect selection = Shape1->selection();
    Picture2->resize(selection.size());
    Picture2->copyPixels(QPoint(0, 0), selection.size(), *Picture1, selection.topLeft());
    const QImage pixels = Picture2->image();
    Picture2->setPicture(QImage());
    return pixels;
}

void dorp::Command6_Click()
{
    platform::runHandler(this, [this] {
        if (Picture1->isHidden() || !HasUsableSelection())
            return;
        const QImage selected = SelectedPixels();
        EditPicture([&] { Picture1->setPicture(selected); }); // the canvas takes its size
        Shape1->hide();
        setWindowTitle(plainCaption);
    });
}

} // namespace korvane
