#include "controls/accessibility.h"

#include "controls/accessible_text_editor.h"
#include "controls/image_box.h"
#include "controls/picture_box.h"
#include "controls/text_editor.h"

#include <QAccessibleWidget>
#include <QImage>

namespace korvane::controls {

namespace {

// A box that shows a picture: a picture to a screen reader, whose
// description says first whether it holds one and its size, then what the
// control's own description adds (what its keys do). The focus reaches the
// main window's boxes; their state says so.
template <typename Box>
class AccessiblePicture : public QAccessibleWidget {
public:
    explicit AccessiblePicture(Box *box) : QAccessibleWidget(box, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Description)
            return QAccessibleWidget::text(t);
        const QString held = pictureDescription(static_cast<const Box *>(widget())->picture());
        const QString more = widget()->accessibleDescription();
        return more.isEmpty() ? held : held + QStringLiteral("。") + more;
    }
};

QAccessibleInterface *korvaneAccessible(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("korvane::controls::PictureBox"))
        return new AccessiblePicture<PictureBox>(static_cast<PictureBox *>(widget));
    if (className == QLatin1String("korvane::controls::ImageBox"))
        return new AccessiblePicture<ImageBox>(static_cast<ImageBox *>(widget));
    if (className == QLatin1String("korvane::controls::TextEditor"))
        return new AccessibleTextEditor(static_cast<TextEditor *>(widget));
    // Qt makes a plain widget a pane; the main window, the viewer and the
    // thumbnail window are windows, whose activation a screen reader
    // announces with the title.
    if (className.startsWith(QLatin1String("korvane::")) && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(korvaneAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void describe(QWidget *control, const QString &name, const QString &description)
{
    installAccessibility();
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
}

void announceDescription(QWidget *control)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(control, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

QString pictureDescription(const QImage &picture)
{
    if (picture.isNull())
        return QStringLiteral("画像なし");
    return QStringLiteral("画像あり: %1 × %2 ピクセル").arg(picture.width()).arg(picture.height());
}

} // namespace korvane::controls
