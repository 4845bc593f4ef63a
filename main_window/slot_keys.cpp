/*
 * Maps a key press and its modifiers to its effect on a cell. Modifier keys are sorted out first,
 * then the menu, focus and undo shortcuts; every other key empties the cell.
 */
#include "main_window/slot_keys.h"

namespace korvane {

namespace {

// True for keys that only begin a combination or change what the next key types.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Kana_Lock:
    case Qt::Key_Kana_Shift:
    case Qt::Key_Eisu_Shift:
    case Qt::Key_Eisu_toggle:
        return true;
    default:
        return false;
    }
}

} // namespace

SlotKey slotKeyEffect(int key, Qt::KeyboardModifiers modifiers)
{
    // Checked before any modifier test: Shift pressed alone arrives with ShiftModifier held, and
    // must not reach the emptying default.
    if (isModifierKey(key))
        return SlotKey::Nothing;
    if (key == Qt::Key_Menu)
        return SlotKey::OpensMenu;
    // A key of the number pad is the same key.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    // The comparisons are exact: Ctrl+Shift+F10 or Alt+Tab match nothing here and empty the cell.
    if (key == Qt::Key_F10 && held == Qt::ShiftModifier)
        return SlotKey::OpensMenu;
    // X11 reports Shift+Tab as Backtab, with Shift still held.
    if (key == Qt::Key_Backtab && (held == Qt::NoModifier || held == Qt::ShiftModifier))
        return SlotKey::PreviousControl;
    if (key == Qt::Key_Tab && held == Qt::ShiftModifier)
        return SlotKey::PreviousControl;
    if (key == Qt::Key_Tab && held == Qt::NoModifier)
        return SlotKey::NextControl;
    if (key == Qt::Key_Z && held == Qt::ControlModifier)
        return SlotKey::Undo;
    // Ctrl+Shift+Y matches neither test and empties.
    if ((key == Qt::Key_Y && held == Qt::ControlModifier)
        || (key == Qt::Key_Z && held == (Qt::ControlModifier | Qt::ShiftModifier)))
        return SlotKey::Redo;
    return SlotKey::Empties;
}

} // namespace korvane
