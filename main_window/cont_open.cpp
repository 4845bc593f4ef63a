// Double-clicking a slot's picture or text opens it in the viewer.
#include "main_window/cont.h"

#include "app/forms.h"
#include "controls/picture_box.h"
#include "controls/selection_shape.h"
#include "controls/text_box.h"
#include "platform/clipboard.h"
#include "platform/guard.h"
#include "platform/services.h"
#include "viewer/dorp.h"

#include <QPlainTextEdit>

namespace korvane {

namespace {
// Brings the viewer forward in three steps: show it, raise it above other windows, then make it
// the active window.
void showViewer(dorp &viewer)
{
    viewer.show();
    viewer.raise();
    viewer.activateWindow();
}
} // namespace

// Hides Shape1 and shows Picture1 in place of Text1, so only the picture half is visible;
// slotPicture is called only after the viewer is shown, so the picture is read at that moment.
void cont::OpenPicture(const std::function<QImage()> &slotPicture)
{
    dorp &viewer = app::viewer();
    viewer.Shape1->hide();
    viewer.setWindowTitle(dorp::plainCaption);
    showViewer(viewer);
    viewer.Text1->hide();
    viewer.Picture1->show();
    viewer.Picture1->setPicture(slotPicture());
}

// Shows Text1 in place of Picture1 and copies the box's text into it; unlike OpenPicture, this
// leaves Shape1 as it is.
void cont::OpenText(const controls::TextBox *slotText)
{
    dorp &viewer = app::viewer();
    viewer.setWindowTitle(dorp::plainCaption);
    showViewer(viewer);
    viewer.Picture1->hide();
    viewer.Text1->show();
    viewer.Text1->setPlainText(slotText->content());
}

void cont::Picture1_DblClick()
{
    // The clipboard decides, not the slot, which may lag behind it.
    platform::runHandler(this, [this] {
        if (platform::clipboard().isSecret())
            return; // the cell shows a placeholder, not the secret
        OpenPicture([this] {
            // If the clipboard no longer holds a picture, the viewer gets an empty image, even
            // when Picture1 still shows an older one.
            return platform::clipboard().hasPicture() ? Picture1->picture() : QImage();
        });
    });
}

// Pictures 2 to 5 open whatever their box holds, with no clipboard or secret check.
void cont::Picture2_DblClick()
{
    platform::runHandler(this, [this] { OpenPicture([this] { return Picture2->picture(); }); });
}

void cont::Picture3_DblClick()
{
    platform::runHandler(this, [this] { OpenPicture([this] { return Picture3->picture(); }); });
}

void cont::Picture4_DblClick()
{
    platform::runHandler(this, [this] { OpenPicture([this] { return Picture4->picture(); }); });
}

void cont::Picture5_DblClick()
{
    platform::runHandler(this, [this] { OpenPicture([this] { return Picture5->picture(); }); });
}

void cont::Text1_DblClick()
{
    platform::runHandler(this, [this] {
        // The clipboard is asked rather than Text1, so the placeholder text is never opened.
        if (platform::clipboard().isSecret())
            return; // the cell shows a placeholder, not the secret
        OpenText(Text1);
    });
}

// Texts 2 to 5 open their box's content as it is.
void cont::Text2_DblClick()
{
    platform::runHandler(this, [this] { OpenText(Text2); });
}

void cont::Text3_DblClick()
{
    platform::runHandler(this, [this] { OpenText(Text3); });
}

void cont::Text4_DblClick()
{
    platform::runHandler(this, [this] { OpenText(Text4); });
}

void cont::Text5_DblClick()
{
    platform::runHandler(this, [this] { OpenText(Text5); });
}

} // namespace korvane
