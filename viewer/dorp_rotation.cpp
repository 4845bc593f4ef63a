// Turning the picture a quarter turn.
#include "viewer/dorp.h"

#include "controls/picture_box.h"
#include "controls/selection_shape.h"
#include "platform/guard.h"
#include "viewer/rotation.h"

namespace korvane {

void dorp::TurnPicture(QImage (*turn)(const QImage &))
{
    if (Picture1->isHidden())
        return;
    // The whole drawing surface turns: an empty canvas becomes one of
    // exchanged size in the background colour.
    const QImage turned = turn(Picture1->image());
    EditPicture([&] { Picture1->setPicture(turned); }); // the window fitting follows
    Picture2->setPicture(QImage());
    Shape1->hide();
    setWindowTitle(plainCaption);
}

void dorp::Command7_Click()
{
    platform::runHandler(this, [this] { TurnPicture(turnedRight); });
}

void dorp::Command8_Click()
{
    platform::runHandler(this, [this] { TurnPicture(turnedLeft); });
}

} // namespace korvane
