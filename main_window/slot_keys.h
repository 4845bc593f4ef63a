#pragma once

#include <Qt>

namespace korvane {

// What a key pressed on one of the main window's cells does.
//
// Any key empties that half of the cell, and in the clipboard cell the
// clipboard too, except:
// - Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo the last change of the cells;
// - Tab and Shift+Tab move the focus on and back, as in any window, so that
//   a keyboard user can walk through the cells without emptying them;
// - the Menu key and Shift+F10 open the window's menu at the cell;
// - a modifier pressed alone does nothing: it begins a combination, or
//   changes what the next key types. These are the keys X11 counts as
//   modifiers (Shift, Ctrl, Alt, AltGr, Meta, Super, Hyper, the group
//   switch, Caps Lock, Num Lock) and the kana and alphanumeric shift and
//   lock keys of Japanese keyboards. Scroll Lock and the input method's
//   on/off keys are ordinary keys.
enum class SlotKey { Empties, Undo, Redo, NextControl, PreviousControl, OpensMenu, Nothing };

SlotKey slotKeyEffect(int key, Qt::KeyboardModifiers modifiers);

} // namespace korvane
