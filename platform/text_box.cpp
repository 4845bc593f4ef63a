/*
 * A line edit that keeps the whole text in m_content but shows at most previewLength characters of
 * it. User edits replace the content, and setContent ignores text equal to what is held.
 */
#include "platform/text_box.h"

#include <limits>

namespace korvane::platform {

namespace {
bool sameText(const QString &a, const QString &b)
{
    // Comparing sizes first, then shared data pointers, spares a full comparison when both strings
    // share their data.
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}
} // namespace

TextBox::TextBox(QWidget *parent) : QLineEdit(parent)
{
    // Without this, QLineEdit would cut off longer text at its default limit of 32767 characters.
    setMaxLength(std::numeric_limits<int>::max());
    connect(this, &QLineEdit::textEdited, this, [this](const QString &edited) {
        m_content = edited;
        Q_EMIT contentChanged();
    });
}

void TextBox::setContent(const QString &text)
{
    if (sameText(text, m_content))
        return;
    m_content = text;
    setText(text.size() > previewLength ? text.left(previewLength) : text);
    setCursorPosition(0);
    Q_EMIT contentChanged();
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    Q_EMIT keyPressed(event);
    QLineEdit::keyPressEvent(event);
}

void TextBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked();
}

} // namespace korvane::platform
