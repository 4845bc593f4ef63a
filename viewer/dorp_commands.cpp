// The viewer's clipboard and slot commands: copy, paste, erase and send.
// Each works on the picture in picture mode and on the text in text mode.
#include "viewer/dorp.h"

#include "app/forms.h"
#include "controls/picture_box.h"
#include "controls/selection_shape.h"
#include "main_window/cont.h"
#include "platform/clipboard.h"
#include "platform/guard.h"
#include "platform/platform_error.h"
#include "platform/services.h"
#include "viewer/window_fit.h"


namespace korvane {

void dorp::Command1_Click()
{
    platform::runHandler(this, [this] {
        if (!Text1->isHidden())
            CopyText();
        else if (!Shape1->isHidden())
            CopySelection();
        else
            CopyPicture();
    });
}

void dorp::CopyText()
{
    const QString text = Text1->toPlainText();
    if (text.isEmpty())
        return; // nothing to copy: the clipboard keeps its content
    // The text joins the clipboard's picture rather than replacing it, as far
    // as that picture can be read.
    platform::Clipboard &clipboard = platform::clipboard();
    QImage picture;
    try {
        if (clipboard.hasPicture())
            picture = clipboard.picture();
    } catch (const platform::PlatformError &) {
    }
    clipboard.put(text, picture);
}

void dorp::CopySelection()
{
    if (HasUsableSelection())
        platform::clipboard().put(QString(), SelectedPixels());
}

void dorp::CopyPicture()
{
    if (!Picture1->picture().isNull())
        platform::clipboard().put(QString(), Picture1->picture());
}

void dorp::Command11_Click()
{
    platform::runHandler(this, [this] {
        platform::Clipboard &clipboard = platform::clipboard();
        if (!Picture1->isHidden()) {
            if (!clipboard.hasPicture())
                return; // nothing to paste: the viewer keeps its picture
            const QImage picture = clipboard.picture();
            if (picture.isNull())
                throw platform::PlatformError(
                    QStringLiteral("クリップボードの画像を読み込めませんでした。"));
            EditPicture([&] { Picture1->setPicture(picture); });
            KeepSelectionOnCanvas();
            return;
        }
        if (!clipboard.hasText())
            return;
        Text1->replaceAll(clipboard.text());
    });
}

void dorp::Command9_Click()
{
    platform::runHandler(this, [this] {
        if (Picture1->isHidden()) {
            Text1->replaceAll(QString());
            return;
        }
        EditPicture([this] {
            Picture1->setPicture(QImage());
            Picture2->setPicture(QImage());
            Shape1->hide();
            setWindowTitle(plainCaption);
            // The empty canvas takes its designed size again: what a turn or
            // a save of it then works on is what the window shows.
            Picture1->resize(designedCanvasArea().size());
            ResizeWindow(viewerClientSize(fittedViewerOuterSize(QSize())));
        });
    });
}

void dorp::SendItem(const SlotControls &data)
{
    // The item leaves the viewer: its edits are the slot's now.
    ForgetHistory();
    // The viewer's item replaces its half of the slot; the other half stays.
    SlotItem item = data.item();
    if (Text1->isHidden()) {
        if (Picture1->picture().isNull())
            return; // an empty viewer leaves the slot's picture alone
        item.picture = Picture1->picture();
        data.setItem(item);
        Picture1->setPicture(QImage());
        return;
    }
    const QString text = Text1->toPlainText();
    if (text.isEmpty())
        return;
    item.text = text;
    data.setItem(item);
    Text1->setPlainText(QString());
}

void dorp::Command2_Click()
{
    platform::runHandler(this, [this] { SendItem(app::mainWindow().dataSlot(1)); });
}

void dorp::Command3_Click()
{
    platform::runHandler(this, [this] { SendItem(app::mainWindow().dataSlot(2)); });
}

void dorp::Command4_Click()
{
    platform::runHandler(this, [this] { SendItem(app::mainWindow().dataSlot(3)); });
}

void dorp::Command10_Click()
{
    platform::runHandler(this, [this] { SendItem(app::mainWindow().dataSlot(4)); });
}

} // namespace korvane
