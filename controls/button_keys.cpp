/*
 * Turns Enter or Return, with no modifier but the keypad flag, into a click on the window's
 * focused, enabled push button.
 */
#include "controls/button_keys.h"

#include <QKeyEvent>
#include <QPushButton>

namespace korvane::controls {

bool clickFocusedButton(QWidget *window, const QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto *button = qobject_cast<QPushButton *>(window->focusWidget());
    if (!button || !button->isEnabled())
        return false;
    // An auto-repeat is still taken, so a held key clicks once and reaches no other handler.
    if (!event->isAutoRepeat())
        button->click();
    return true;
}

} // namespace korvane::controls
