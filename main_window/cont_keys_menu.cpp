// Slot keys and the pop-up menu of the main window.
#include "main_window/cont.h"

#include "app/forms.h"
#include "controls/button_keys.h"
#include "controls/picture_box.h"
#include "controls/text_box.h"
#include "main_window/mouse_settings.h"
#include "main_window/slot_keys.h"
#include "platform/clipboard.h"
#include "platform/guard.h"
#include "platform/launcher.h"
#include "platform/platform_error.h"
#include "platform/services.h"
#include "thumbnails/sdorp.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

#include <utility>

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

void cont::setUpKeyboard()
{
    openItem = new QAction(QStringLiteral("ビューアで開く"), menu1);
    openItem->setObjectName(QStringLiteral("openItem"));
    menu1->insertAction(samuneiru, openItem);
    bar0 = menu1->insertSeparator(samuneiru);
    bar0->setObjectName(QStringLiteral("bar0"));
    for (QAction *action : {openItem, bar0})
        action->setVisible(false);
    connect(openItem, &QAction::triggered, this, &cont::openItem_Click);
}

void cont::OpenMenuAt(QWidget *control)
{
    if (!control)
        control = this;
    const bool onCell = control->parentWidget() == this
                        && (qobject_cast<controls::PictureBox *>(control)
                            || qobject_cast<controls::TextBox *>(control));
    m_menuCell = onCell ? control : nullptr;
    for (QAction *action : {openItem, bar0})
        action->setVisible(onCell);
    // At the control, not at the pointer, which may be anywhere.
    const QPointer<cont> alive(this);
    menu1->exec(control->mapToGlobal(control->rect().center()));
    if (!alive)
        return; // the window went while the menu was open
    m_menuCell = nullptr;
    for (QAction *action : {openItem, bar0})
        action->setVisible(false);
}

void cont::openItem_Click()
{
    QWidget *cell = m_menuCell;
    m_menuCell = nullptr;
    const std::pair<QWidget *, void (cont::*)()> openers[] = {
        {Picture1, &cont::Picture1_DblClick}, {Picture2, &cont::Picture2_DblClick},
        {Picture3, &cont::Picture3_DblClick}, {Picture4, &cont::Picture4_DblClick},
        {Picture5, &cont::Picture5_DblClick}, {Text1, &cont::Text1_DblClick},
        {Text2, &cont::Text2_DblClick},       {Text3, &cont::Text3_DblClick},
        {Text4, &cont::Text4_DblClick},       {Text5, &cont::Text5_DblClick}};
    for (const auto &[control, open] : openers)
        if (control == cell)
            (this->*open)();
}

bool cont::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The cell wants these keys before any shortcut: they arrive below.
        auto *key = static_cast<QKeyEvent *>(event);
        const SlotKey what = slotKeyEffect(key->key(), key->modifiers());
        if (what == SlotKey::Undo || what == SlotKey::Redo)
            event->accept();
        return false;
    }
    case QEvent::KeyPress:
        return FilterCellKey(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event));
    case QEvent::ContextMenu:
        // X11 turns the Menu key into a request of its own besides the key,
        // which opens the window's menu (below); a text box would show its
        // editing menu for it. The right button still shows that one.
        return static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

bool cont::FilterCellKey(QWidget *cell, QKeyEvent *event)
{
    const SlotKey what = slotKeyEffect(event->key(), event->modifiers());
    switch (what) {
    case SlotKey::Undo:
        undoItem_Click();
        return true;
    case SlotKey::Redo:
        redoItem_Click();
        return true;
    case SlotKey::NextControl:
    case SlotKey::PreviousControl:
        // Moved here rather than by Qt, which hands the key on to the cell
        // when there is nowhere to move.
        focusNextPrevChild(what == SlotKey::NextControl);
        return true;
    case SlotKey::OpensMenu:
        OpenMenuAt(cell);
        return true;
    case SlotKey::Nothing:
        return true;
    case SlotKey::Empties:
        return false; // the cell's KeyDown handler empties it
    }
    return false;
}

void cont::keyPressEvent(QKeyEvent *event)
{
    // Keys that a button or the check box let through.
    switch (slotKeyEffect(event->key(), event->modifiers())) {
    case SlotKey::Undo:
        undoItem_Click();
        return;
    case SlotKey::Redo:
        redoItem_Click();
        return;
    case SlotKey::OpensMenu:
        OpenMenuAt(focusWidget());
        return;
    default:
        break;
    }
    if (!controls::clickFocusedButton(this, event))
        QWidget::keyPressEvent(event);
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
// the item back. The keys that do something else never get here
// (slotKeyEffect, FilterCellKey).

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
