/*
 * Makes what korvane drags out and starts the drag. A DragItem holds a picture or a text; for a
 * picture, its PNG is encoded on Qt's global thread pool into a shared future, and retrieveData
 * hands out those bytes, or a file URI whose file pictureFile writes on first request into a
 * private temporary folder. dragOut runs the drag itself. DragStarter filters a widget's mouse
 * events: it keeps a left press pending until the pointer travels the drag distance, and with
 * holdBack it withholds that press and replays it, its move and its release as a click. The replay
 * sets m_replaying so its own events pass the filter.
 */
#include "controls/drag_source.h"

#include "imaging/png_writer.h"
#include "platform/drop_rules.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace korvane::controls {

namespace {

const QString pngType = QStringLiteral("image/png");
const QString uriListType = QStringLiteral("text/uri-list");

// The drag's picture under the pointer: the item shrunk to fit 64 pixels,
// sharp at the screen's scale.
QPixmap dragPixmap(const QImage &picture, qreal scale)
{
    // The side is in device pixels: at scale 1.5 it is 96, at scale 2 it is 128.
    const int side = qRound(64 * scale);
    QImage small = picture;
    // Halving by sampling first: a smooth scaling of a 4K picture costs the
    // window tens of milliseconds, of a few times the size it ends at little.
    if (small.width() > 4 * side || small.height() > 4 * side)
        small = small.scaled(4 * side, 4 * side, Qt::KeepAspectRatio, Qt::FastTransformation);
    if (small.width() > side || small.height() > side)
        small = small.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(small);
    // The ratio makes a 128-pixel map show as 64 logical pixels.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

// Built once, on the first call; the static keeps it for the whole run.
QTemporaryDir *dragDirectory()
{
    // Removed, with the files in it, when the program ends.
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        auto made = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                                    + QStringLiteral("/korvane-drag-XXXXXX"));
        // Owner-only permissions are set before any file goes into the folder.
        if (made->isValid())
            QFile::setPermissions(made->path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return made;
    }();
    // A folder that could not be made stays unusable for the run: the static is never built again.
    return folder->isValid() ? folder.get() : nullptr;
}

} // namespace

QString dragFolder()
{
    const QTemporaryDir *folder = dragDirectory();
    return folder ? folder->path() : QString();
}

DragItem *DragItem::ofPicture(const QImage &picture)
{
    auto *item = new DragItem;
    item->m_picture = picture;
    // The shared future lets retrieveData and pictureFile both wait on the one encoding; get()
    // blocks until the worker sets a value.
    auto promise = std::make_shared<std::promise<QByteArray>>();
    item->m_png = promise->get_future().share();
    // The global pool: the application waits for its work before it ends.
    QThreadPool::globalInstance()->start([promise, picture] {
        try {
            promise->set_value(imaging::encodePng(picture));
        } catch (...) {
            promise->set_value({}); // no memory: the format gives nothing
        }
    });
    return item;
}

DragItem *DragItem::ofText(const QString &text)
{
    auto *item = new DragItem;
    item->setText(text);
    return item;
}

platform::DroppedItem DragItem::dropped() const
{
    // A picture comes first; a text item with empty text gives a default DroppedItem.
    if (!m_picture.isNull())
        return platform::DroppedItem::ofPicture(m_picture);
    const QString content = text();
    return content.isEmpty() ? platform::DroppedItem{} : platform::DroppedItem::ofText(content);
}

QStringList DragItem::formats() const
{
    // A text item answers with what QMimeData's setText gave it.
    if (m_picture.isNull())
        return QMimeData::formats();
    return {pngType, uriListType};
}

bool DragItem::hasFormat(const QString &mimeType) const { return formats().contains(mimeType); }

QVariant DragItem::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (m_picture.isNull())
        return QMimeData::retrieveData(mimeType, type);
    // Blocks the asking program until encoding ends; an encoding that failed gives an empty array.
    if (mimeType == pngType)
        return m_png.get();
    if (mimeType == uriListType) {
        const QString file = pictureFile();
        if (file.isEmpty())
            return {};
        // text/uri-list lines end in CRLF.
        return QByteArray(QUrl::fromLocalFile(file).toEncoded() + "\r\n");
    }
    return {};
}

QString DragItem::pictureFile() const
{
    // The file is written once per item; every later request returns the same path.
    if (!m_file.isEmpty())
        return m_file;
    const QTemporaryDir *folder = dragDirectory();
    const QByteArray png = m_png.get();
    if (!folder || png.isEmpty())
        return {};
    // The count is shared by all items and never reset. At the seventh write, korvane-3.png is
    // removed, which leaves files 4 to 7: keptDragFiles of them. In the first writes the name
    // given to remove has a number of zero or less.
    static int written = 0;
    const int number = ++written;
    QFile::remove(folder->filePath(QStringLiteral("korvane-%1.png").arg(number - keptDragFiles)));
    const QString path = folder->filePath(QStringLiteral("korvane-%1.png").arg(number));
    QFile file(path);
    // A failed or short write removes the file; an empty result means no uri-list data.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
        file.remove();
        return {};
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // m_file is mutable because pictureFile is const.
    m_file = path;
    return m_file;
}

void dragOut(QWidget *source, DragItem *item)
{
    auto *drag = new QDrag(source);
    drag->setMimeData(item);
    // Only a picture gets a pixmap of ours; a text drag shows Qt's default.
    const platform::DroppedItem content = item->dropped();
    if (!content.picture.isNull()) {
        const QPixmap pixmap = dragPixmap(content.picture, source->devicePixelRatioF());
        drag->setPixmap(pixmap);
        // The hot spot is in logical pixels: a 128×72 map at ratio 2 gives (32, 18), the picture's
        // centre.
        drag->setHotSpot(QPoint(qRound(pixmap.width() / pixmap.devicePixelRatio() / 2),
                                qRound(pixmap.height() / pixmap.devicePixelRatio() / 2)));
    }
    // exec runs its own event loop until the drop or the cancel.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

DragStarter::DragStarter(QWidget *widget, Rules rules)
    : QObject(widget), m_widget(widget), m_rules(std::move(rules))
{
    widget->installEventFilter(this);
}

bool DragStarter::eventFilter(QObject *watched, QEvent *event)
{
    // Events sent by send() while m_replaying is set reach the widget untouched.
    if (watched != m_widget || m_replaying)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        // Any press drops the one still pending.
        m_press.reset();
        if (press->button() != Qt::LeftButton || !m_rules.mayStart(*press))
            return false;
        m_press = Press{press->position(), press->globalPosition(), press->modifiers()};
        // With holdBack the widget does not see the press for now.
        return m_rules.holdBack;
    }
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        if (!m_press)
            return false;
        if (!(move->buttons() & Qt::LeftButton)) { // the release went elsewhere
            m_press.reset();
            return false;
        }
        // Moves shorter than the drag distance are kept from the widget under holdBack.
        if (!platform::dragDistanceReached(m_press->at.toPoint(), move->position().toPoint(),
                                           QApplication::startDragDistance()))
            return m_rules.holdBack;
        // Cleared before start(), so events during the drag's loop find no pending press.
        m_press.reset();
        m_rules.start();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *release = static_cast<QMouseEvent *>(event);
        if (!m_press || release->button() != Qt::LeftButton)
            return false;
        const Press press = *m_press;
        m_press.reset();
        // Without holdBack the widget already had the press, and it gets this release too.
        if (!m_rules.holdBack)
            return false;
        // A click after all: the widget gets its press, the pointer's move
        // and the release, in that order.
        replayPress(press);
        if (release->position() != press.at)
            send(QEvent::MouseMove, release->position(), release->globalPosition(), Qt::NoButton,
                 Qt::LeftButton, release->modifiers());
        send(QEvent::MouseButtonRelease, release->position(), release->globalPosition(),
             Qt::LeftButton, Qt::NoButton, release->modifiers());
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // The second press of a double-click was held back: it goes first.
        if (m_press && m_rules.holdBack) {
            const Press press = *m_press;
            m_press.reset();
            replayPress(press);
        }
        m_press.reset();
        return false;
    default:
        return false;
    }
}

void DragStarter::replayPress(const Press &press)
{
    send(QEvent::MouseButtonPress, press.at, press.global, Qt::LeftButton, Qt::LeftButton,
         press.modifiers);
}

void DragStarter::send(QEvent::Type type, QPointF at, QPointF global, Qt::MouseButton button,
                       Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(type, at, global, button, buttons, modifiers);
    // The starter is the widget's child: if handling the event destroys the widget, this object
    // goes with it, so its member is reset only while the widget lives.
    const QPointer<QWidget> widget(m_widget);
    m_replaying = true;
    QCoreApplication::sendEvent(m_widget, &event);
    if (widget)
        m_replaying = false;
}

} // namespace korvane::controls
