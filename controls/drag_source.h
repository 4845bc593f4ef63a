#pragma once

#include "platform/drop_contents.h"

#include <QEvent>
#include <QImage>
#include <QMimeData>
#include <QObject>
#include <QPointF>

#include <functional>
#include <future>
#include <optional>

class QMouseEvent;
class QWidget;

namespace korvane::controls {

// What korvane drags out: a picture (a cell's, or the viewer's) or a text.
//
// A picture is offered as image/png and, for browsers and file managers
// that take files, as text/uri-list naming a PNG file in dragFolder(). Its
// PNG is made once, on a worker thread, as soon as the drag starts (a 4K
// picture takes a tenth to a quarter of a second): a program that asks for
// it on the drop finds it ready, or waits only for what is left. The file
// is written when first asked for. Nothing else is offered: QMimeData's
// own image data would make Qt offer every image format it writes, each
// encoded by Qt's writer on the window's thread when asked for.
//
// Dropped on korvane itself, the item is taken as it is (dropped()), with
// no encoding and no file.
class DragItem final : public QMimeData {
    Q_OBJECT
public:
    static DragItem *ofPicture(const QImage &picture);
    static DragItem *ofText(const QString &text);

    platform::DroppedItem dropped() const;

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    DragItem() = default;
    QString pictureFile() const;

    QImage m_picture;
    std::shared_future<QByteArray> m_png;
    mutable QString m_file;
};

// Drags `item` out of `source`, which it belongs to from now on (Qt lets it
// go once the drop is over), and returns once it is dropped or given up.
// Only a copy is offered: a target never takes korvane's item away.
void dragOut(QWidget *source, DragItem *item);

// The folder dragged pictures are written to: the user's alone (0700),
// created at the first drag and removed with everything in it when korvane
// ends. It keeps the files of the last few drags, for programs that read
// a dropped file some time after the drop.
QString dragFolder();
inline constexpr int keptDragFiles = 4;

// Starts a drag from a widget when the left button, pressed where the
// widget allows it, moves Qt's drag distance: a click, or a click with a
// shaking hand, stays a click, and two of them a double-click.
class DragStarter : public QObject {
public:
    struct Rules {
        // Whether a left press may begin a drag (on a picture, on the
        // selected text…).
        std::function<bool(const QMouseEvent &)> mayStart;
        // Such a press reaches the widget only once it turns out to be a
        // click (with its release); the widget would act on it otherwise
        // (move the caret, start a selection).
        bool holdBack = false;
        // Makes the drag; returns once it is over.
        std::function<void()> start;
    };

    DragStarter(QWidget *widget, Rules rules);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Press {
        QPointF at, global;
        Qt::KeyboardModifiers modifiers;
    };
    // The press held back, then what ended it.
    void replayPress(const Press &press);
    void send(QEvent::Type type, QPointF at, QPointF global, Qt::MouseButton button,
              Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

    QWidget *m_widget;
    Rules m_rules;
    std::optional<Press> m_press;
    bool m_replaying = false;
};

} // namespace korvane::controls
