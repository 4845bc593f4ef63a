// Slot keys and the pop-up menu of the main window.
#include "main_window/cont.h"

#include "app/forms.h"
#include "controls/picture_box.h"
#include "controls/text_box.h"
#include "main_window/mouse_settings.h"
#include "platform/clipboard.h"
#include "platform/guard.h"
#include "platform/launcher.h"
#include "platform/platform_error.h"
#include "platform/services.h"
#include "thumbnails/sdorp.h"

#include <QMenu>
#include <QMouseEvent>

namespace korvane {

void cont::mousePressEvent(QMouseEvent *event)
{
    // Presses that a control let through (labels, picture boxes) belong to
    // that control, not to the window's surface.
    const QPoint at = event->position().toPoint();
    if (childAt(at)) {
        event->ignore();
        return;
    }
    Form_MouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

void cont::Form_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int, int)
{
    if (button == Qt::RightButton)
        menu1->exec(QCursor::pos());
}

void cont::samuneiru_Click()
{
    platform::runHandler(this, [] {
        sdorp &thumbnails = app::thumbnails(); // loads it, with a snapshot of the slots
        thumbnails.show();
        thumbnails.raise();
        thumbnails.activateWindow();
    });
}

void cont::mus_Click()
{
    platform::runHandler(this, [] {
        platform::Launcher &launcher = platform::launcher();
        const auto command = mouseSettingsCommand(
            [&launcher](const QString &program) { return launcher.isInstalled(program); });
        if (!command)
            throw platform::PlatformError(
                QStringLiteral("マウスの設定を開くプログラムが見つかりませんでした。"));
        launcher.startDetached(command->program, command->arguments);
    });
}

// Any key in a slot's box empties that half of the slot; in the clipboard
// slot it empties the system clipboard too, so the monitor does not bring
// the item back. The undo and redo keys never get here (cont_cells.cpp).

void cont::Picture1_KeyDown()
{
    platform::runHandler(this, [this] {
        const SlotItem held = ClipboardItemForUndo();
        platform::clipboard().clear();
        Picture1->setPicture(platform::clipboard().picture());
        RecordCells(ClipboardChange{held, {}});
    });
}

void cont::Picture2_KeyDown() { Picture2->setPicture(QImage()); }
void cont::Picture3_KeyDown() { Picture3->setPicture(QImage()); }
void cont::Picture4_KeyDown() { Picture4->setPicture(QImage()); }
void cont::Picture5_KeyDown() { Picture5->setPicture(QImage()); }

void cont::Text1_KeyDown()
{
    platform::runHandler(this, [this] {
        const SlotItem held = ClipboardItemForUndo();
        platform::clipboard().clear();
        Text1->setContent(QString());
        RecordCells(ClipboardChange{held, {}});
    });
}

void cont::Text2_KeyDown() { Text2->setContent(QString()); }
void cont::Text3_KeyDown() { Text3->setContent(QString()); }
void cont::Text4_KeyDown() { Text4->setContent(QString()); }
void cont::Text5_KeyDown() { Text5->setContent(QString()); }

} // namespace korvane
