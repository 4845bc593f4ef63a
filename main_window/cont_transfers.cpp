// Moving items between the clipboard and the data slots. Both directions are
// moves: a store empties the clipboard, a restore empties the data slot.
#include "main_window/cont.h"

#include "controls/picture_box.h"
#include "controls/text_box.h"
#include "platform/clipboard.h"
#include "platform/guard.h"
#include "platform/services.h"

namespace korvane {

void cont::StoreItem(controls::TextBox *dataText, controls::PictureBox *dataPicture)
{
    // With the monitor off the clipboard slot may show an older item than the
    // clipboard holds; emptying the clipboard would lose the newer one.
    RefreshClipboardSlot();
    platform::Clipboard &clipboard = platform::clipboard();
    const bool hasPicture = clipboard.hasPicture();
    if (Text1->content().isEmpty() && !hasPicture)
        return; // nothing to move: the data slot keeps its item

    dataText->setContent(Text1->content());
    if (hasPicture)
        dataPicture->setPicture(Picture1->picture());
    clipboard.clear();
    Picture1->setPicture(QImage());
    Text1->setContent(QString());
}

void cont::RestoreItem(controls::TextBox *dataText, controls::PictureBox *dataPicture)
{
    const QString text = dataText->content();
    const QImage picture = dataPicture->picture();
    if (text.isEmpty() && picture.isNull())
        return; // nothing to move: the clipboard keeps its content

    // One item offering both formats, so that neither replaces the other.
    platform::clipboard().put(text, picture);
    Text1->setContent(text);
    Picture1->setPicture(picture);
    dataText->setContent(QString());
    dataPicture->setPicture(QImage());
}

void cont::Command1_Click()
{
    platform::runHandler(this, [this] { StoreItem(Text2, Picture2); });
}

void cont::Command2_Click()
{
    platform::runHandler(this, [this] { StoreItem(Text3, Picture3); });
}

void cont::Command3_Click()
{
    platform::runHandler(this, [this] { StoreItem(Text4, Picture4); });
}

void cont::Command10_Click()
{
    platform::runHandler(this, [this] { StoreItem(Text5, Picture5); });
}

void cont::Command4_Click()
{
    platform::runHandler(this, [this] { RestoreItem(Text2, Picture2); });
}

void cont::Command5_Click()
{
    platform::runHandler(this, [this] { RestoreItem(Text3, Picture3); });
}

void cont::Command6_Click()
{
    platform::runHandler(this, [this] { RestoreItem(Text4, Picture4); });
}

void cont::Command9_Click()
{
    platform::runHandler(this, [this] { RestoreItem(Text5, Picture5); });
}

} // namespace korvane
