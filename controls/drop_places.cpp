/*
 * A single object filters drag events for the whole application. Widgets registered with add()
 * accept drags whose formats their kind of place can use. Any other widget refuses a drag from
 * another program as it enters. A drop of korvane's own DragItem is delivered directly. On X11
 * with a DropReader, the reader reads the data itself and reports back by id to the widget that
 * was under the pointer. Elsewhere Qt reads the formats on the window's thread, and a one-thread
 * pool decodes them and delivers on this object's thread. m_over tracks the place that last took
 * the drag.
 */
#include "controls/drop_places.h"

#include "controls/drag_source.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QSysInfo>
#include <QWidget>

#ifdef KORVANE_HAVE_X11
#include "platform/x11/drop_reader.h"
#else
// No X11 (Windows): no reader, and its pointer stays empty.
namespace korvane::platform::x11 {
class DropReader {};
} // namespace korvane::platform::x11
#endif

namespace korvane::controls {

using platform::DroppedItem;

namespace {

DropPlaces *instance = nullptr;

QList<QByteArray> formatsOf(const QMimeData &data)
{
    QList<QByteArray> formats;
    // MIME type names are ASCII, so Latin-1 keeps them whole.
    for (const QString &format : data.formats())
        formats.append(format.toLatin1());
    return formats;
}

const DragItem *ownItem(const QDropEvent &event)
{
    return qobject_cast<const DragItem *>(event.mimeData());
}

} // namespace

DropPlaces &dropPlaces()
{
    if (!instance) {
        instance = new DropPlaces;
        // Should nobody release it, it goes with the application.
        instance->setParent(QCoreApplication::instance());
    }
    return *instance;
}

void releaseDropPlaces()
{
    // The destructor clears `instance` as well; the next line leaves it null either way.
    delete instance;
    instance = nullptr;
}

DropPlaces::DropPlaces()
{
    // A single thread decodes drops one after another, in the order they came.
    m_decoding.setMaxThreadCount(1);
    m_onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
#ifdef KORVANE_HAVE_X11
    if (m_onX11) {
        // The first callback ties a read's id to the place under the pointer and its deliver, and
        // answers with its kind; with no such place it refuses. The second hands the read item
        // over once, if that widget still lives.
        m_reader = platform::x11::DropReader::create(
            [this](quint32 id) -> std::optional<platform::DropPlace> {
                const auto place = m_places.constFind(m_over.data());
                if (!m_over || place == m_places.cend())
                    return std::nullopt;
                m_reading.insert(id, {m_over, place->deliver});
                return place->kind;
            },
            [this](quint32 id, const DroppedItem &item) {
                const auto reading = m_reading.take(id);
                if (reading.first)
                    reading.second(item);
            });
    }
#endif
    // An application-wide filter sees the drag events of every object.
    QCoreApplication::instance()->installEventFilter(this);
}

DropPlaces::~DropPlaces()
{
    if (instance == this)
        instance = nullptr;
    m_reader.reset(); // its threads end first: they report here
    // Waits for the decodings, whose deliveries are queued on this object.
    m_decoding.waitForDone();
}

void DropPlaces::add(QWidget *widget, platform::DropPlace place, const QObject *group,
                     Deliver deliver)
{
    // A second add() for a widget replaces its place.
    m_places.insert(widget, {place, group, std::move(deliver)});
    widget->setAcceptDrops(true);
    connect(widget, &QObject::destroyed, this, [this](QObject *gone) { m_places.remove(gone); });
}

bool DropPlaces::takes(const Place &place, const QDropEvent &event) const
{
    if (platform::dropAction(event.possibleActions()) == Qt::IgnoreAction)
        return false;
    if (const QObject *source = event.source()) {
        const auto from = m_places.constFind(source);
        // A source that is not a place counts as its own group, so places that share a group never
        // take each other's items.
        if ((from != m_places.cend() ? from->group : source) == place.group)
            return false; // a place does not take its own item
    }
    // On X11 without a reader of ours, Qt alone could read the data.
    if (!ownItem(event) && m_onX11 && !m_reader)
        return false;
    return !platform::dropPlan(place.kind, formatsOf(*event.mimeData()),
                               platform::decodablePictureTypes())
                .isEmpty();
}

bool DropPlaces::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave
        && type != QEvent::Drop)
        return false;
    const auto place = m_places.constFind(watched);
    if (place == m_places.cend()) {
        // Any other widget: a drag from another program is refused before
        // Qt could read its data. A drag of korvane's own holds its data.
        if (type == QEvent::DragEnter && watched->isWidgetType()
            && !static_cast<QDropEvent *>(event)->source()) {
            event->ignore();
            return true;
        }
        return false;
    }
    auto *widget = static_cast<QWidget *>(watched);
    switch (type) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // Every move checks again, so m_over follows the last place that took the drag.
        if (takes(*place, *drag)) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            m_over = widget;
        } else {
            drag->ignore();
            if (m_over == widget)
                m_over = nullptr;
        }
        // Returning true keeps the widget's own drag handlers from seeing the event.
        return true;
    }
    case QEvent::DragLeave:
        if (m_over == widget)
            m_over = nullptr;
        return true;
    default:
        // The remaining type is Drop.
        m_over = nullptr;
        drop(widget, *place, *static_cast<QDropEvent *>(event));
        return true;
    }
}

void DropPlaces::drop(QWidget *widget, const Place &place, QDropEvent &event)
{
    const auto accept = [&event](bool taken) {
        if (taken) {
            event.setDropAction(Qt::CopyAction);
            event.accept();
        } else {
            event.ignore();
        }
    };
    if (const DragItem *own = ownItem(event)) {
        const bool taken = takes(place, event);
        accept(taken);
        if (taken)
            place.deliver(own->dropped());
        return;
    }
#ifdef KORVANE_HAVE_X11
    if (m_reader) {
        // Read already (or refused): its data is never asked for here.
        accept(m_reader->readDropTaken().value_or(false));
        return;
    }
#endif
    // On X11 data is never read through Qt.
    if (m_onX11 || !takes(place, event)) {
        accept(false);
        return;
    }
    accept(true);
    readThroughQt(widget, place, event);
}

void DropPlaces::readThroughQt(QWidget *widget, const Place &place, QDropEvent &event)
{
    const QList<platform::DropRead> plan = platform::dropPlan(
        place.kind, formatsOf(*event.mimeData()), platform::decodablePictureTypes());
    // Qt waits here for each format until the source has been silent 1 s:
    // once a format took half of that and gave nothing, the source is not
    // answering, and no more is asked of it.
    QHash<QByteArray, QByteArray> data;
    // If the first format comes back empty after 600 ms, no later format is asked for; those
    // formats are missing from `data` and read as empty.
    for (const platform::DropRead &read : plan) {
        QElapsedTimer asked;
        asked.start();
        const QByteArray bytes = event.mimeData()->data(QString::fromLatin1(read.format));
        data.insert(read.format, bytes);
        if (bytes.isEmpty() && asked.elapsed() >= 500)
            break;
    }
    // Delivery is skipped if the widget goes; deliver is copied in case the place is removed.
    const QPointer<QWidget> target(widget);
    const Deliver deliver = place.deliver;
    const QString host = QSysInfo::machineHostName();
    m_decoding.start([this, plan, data, target, deliver, host] {
        DroppedItem item;
        try {
            item = platform::takeDrop(
                plan,
                [&data](const QByteArray &format) {
                    const QByteArray bytes = data.value(format);
                    // Each format is reported Done; an empty one gets an empty second field.
                    return platform::FetchedData{platform::FetchedData::Status::Done,
                                                 bytes.isEmpty() ? QByteArray() : "data", bytes};
                },
                host);
        } catch (...) {
            // Running out of memory while decoding gives a refused item with a message for the
            // user.
            item = DroppedItem::refused(QStringLiteral(
                "メモリが不足しているため、ドロップした内容を取り込めませんでした。"));
        }
        // Queued to this object's thread, so deliver never runs on the pool thread.
        QMetaObject::invokeMethod(
            this,
            [target, deliver, item] {
                if (target)
                    deliver(item);
            },
            Qt::QueuedConnection);
    });
}

} // namespace korvane::controls
