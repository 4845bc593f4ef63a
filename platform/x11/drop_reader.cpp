#include "platform/x11/drop_reader.h"

#include "platform/x11/clipboard_rules.h"
#include "platform/x11/selection_reader.h"

#include <QGuiApplication>
#include <QSysInfo>

#include <cstring>

namespace korvane::platform::x11 {

namespace {

// Marks an XdndDrop korvane sends its own window after reading the drop:
// the fourth word of the message, which XDND leaves reserved (zero); the
// fifth carries the drop's number.
constexpr uint32_t readDropMark = 0x4b56524b; // "KVRK"

xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// The formats the source offers: the three of XdndEnter, or its whole list
// in the XdndTypeList property of its window, which the server answers.
QList<QByteArray> offeredFormats(XLink &link, xcb_window_t source, bool moreTypes,
                                 const std::array<xcb_atom_t, 3> &inlineTypes)
{
    QList<xcb_atom_t> atoms;
    if (moreTypes) {
        xcb_connection_t *c = link.connection();
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, source, link.atom("XdndTypeList"), XCB_ATOM_ATOM, 0,
                             uint32_t(maxTargets)),
            nullptr));
        if (reply && reply->format == 32) {
            const int count = xcb_get_property_value_length(reply.get()) / 4;
            const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
            for (int i = 0; i < count; ++i)
                atoms.append(values[i]);
        }
    } else {
        for (const xcb_atom_t atom : inlineTypes)
            if (atom != XCB_NONE)
                atoms.append(atom);
    }
    QList<QByteArray> names = link.atomNames(atoms);
    names.removeAll(QByteArray());
    return names;
}

FetchedData fetched(SelectionReader::Outcome outcome, SelectionReader::Data data)
{
    using Outcome = SelectionReader::Outcome;
    switch (outcome) {
    case Outcome::Done:
        if (data.type == "NONE")
            data.type.clear(); // answered with nothing
        return {FetchedData::Status::Done, data.type, std::move(data.bytes)};
    case Outcome::Missed:
        return {FetchedData::Status::Missed, {}, {}};
    case Outcome::TooLarge:
        return {FetchedData::Status::TooLarge, {}, {}};
    case Outcome::Abandoned:
        return {FetchedData::Status::Stopped, {}, {}};
    case Outcome::Broken:
        break;
    }
    return {FetchedData::Status::Broken, {}, {}};
}

} // namespace

std::unique_ptr<DropReader> DropReader::create(Claim claim, Deliver deliver)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    std::unique_ptr<DropReader> reader(
        new DropReader(x11->connection(), std::move(claim), std::move(deliver)));
    if (reader->m_enterAtom == XCB_NONE || reader->m_dropAtom == XCB_NONE)
        return nullptr;
    QCoreApplication::instance()->installNativeEventFilter(reader.get());
    return reader;
}

DropReader::DropReader(xcb_connection_t *qtConnection, Claim claim, Deliver deliver)
    : m_qt(qtConnection),
      m_claim(std::move(claim)),
      m_deliver(std::move(deliver)),
      m_hostName(QSysInfo::machineHostName())
{
    m_enterAtom = intern(m_qt, "XdndEnter");
    m_dropAtom = intern(m_qt, "XdndDrop");
}

DropReader::~DropReader()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const std::shared_ptr<Job> &job : std::as_const(m_jobs)) {
        job->stop = true;
        job->wake.wake();
    }
    for (const std::shared_ptr<Job> &job : std::as_const(m_jobs))
        if (job->thread.joinable())
            job->thread.join();
}

bool DropReader::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (type != "xcb_generic_event_t")
        return false;
    // Set only while Qt handles the drop that follows this filter's call.
    m_finishing.reset();
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if (eventType(event) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(event);
    if (m->format != 32)
        return false;
    const uint32_t *l = m->data.data32;
    if (m->type == m_enterAtom) {
        m_enter = {l[0], (l[1] & 1) != 0, {l[2], l[3], l[4]}};
        return false;
    }
    if (m->type != m_dropAtom)
        return false;
    if (l[3] == readDropMark) {
        const auto done = m_finished.constFind(l[4]);
        if (done != m_finished.cend()) {
            m_finishing = *done;
            m_finished.erase(done);
        } else {
            m_finishing = false; // not one of ours: refused
        }
        return false; // Qt finishes the drop now
    }
    if (l[0] != m_enter.source)
        return false; // Qt ignores a drop from a source that did not enter

    const quint32 id = ++m_lastId;
    const std::optional<DropPlace> place = m_claim(id);
    if (!place)
        return false;
    // A drop from another source takes over: a source that dropped before
    // and never answered has had its chance.
    for (const std::shared_ptr<Job> &job : std::as_const(m_jobs)) {
        job->stop = true;
        job->wake.wake();
    }
    auto job = std::make_shared<Job>();
    job->id = id;
    job->place = *place;
    job->enter = m_enter;
    job->target = m->window;
    job->time = l[2];
    m_jobs.insert(id, job);
    job->thread = std::thread([this, job] { read(*job); });
    return true; // kept from Qt until read
}

void DropReader::read(Job &job)
{
    DroppedItem item;
    try {
        XLink link;
        if (!link.ok()) {
            item = DroppedItem::refused(QStringLiteral(
                "X サーバーに接続できなかったため、ドロップした内容を取り込めませんでした。"));
        } else {
            SelectionReader reader(link, job.wake.fd(), {}, [&job] { return job.stop.load(); });
            reader.setRequestTime(job.time);
            const xcb_atom_t selection = link.atom("XdndSelection");
            const QList<DropRead> plan =
                dropPlan(job.place,
                         offeredFormats(link, job.enter.source, job.enter.moreTypes, job.enter.types),
                         decodablePictureTypes());
            item = takeDrop(
                plan,
                [&](const QByteArray &format) {
                    if (job.stop)
                        return FetchedData{FetchedData::Status::Stopped, {}, {}};
                    SelectionReader::Data data;
                    const auto outcome = reader.fetch(selection, link.atom(format), data);
                    return fetched(outcome, std::move(data));
                },
                m_hostName);
        }
    } catch (...) { // no memory for what the source sent
        item = DroppedItem::refused(
            QStringLiteral("メモリが不足しているため、ドロップした内容を取り込めませんでした。"));
    }
    if (job.stop && item.kind == DroppedItem::Kind::Refused)
        item = {}; // given up for another drop, or korvane ends: nothing to say
    QMetaObject::invokeMethod(
        this, [this, id = job.id, item] { finish(id, item); }, Qt::QueuedConnection);
}

void DropReader::finish(quint32 id, const DroppedItem &item)
{
    const std::shared_ptr<Job> job = m_jobs.take(id);
    if (!job)
        return;
    if (job->thread.joinable())
        job->thread.join(); // it has published its result: it is ending
    m_deliver(id, item);
    const bool taken =
        item.kind == DroppedItem::Kind::Picture || item.kind == DroppedItem::Kind::Text;
    m_finished.insert(id, taken);
    // Bounded: a drop that Qt no longer finishes (its source left) stays.
    while (m_finished.size() > 64)
        m_finished.erase(m_finished.begin());
    sendDrop(*job);
}

void DropReader::sendDrop(const Job &job)
{
    xcb_client_message_event_t drop{};
    drop.response_type = XCB_CLIENT_MESSAGE;
    drop.format = 32;
    drop.window = job.target;
    drop.type = m_dropAtom;
    drop.data.data32[0] = job.enter.source;
    drop.data.data32[2] = job.time;
    drop.data.data32[3] = readDropMark;
    drop.data.data32[4] = job.id;
    xcb_send_event(m_qt, 0, job.target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&drop));
    xcb_flush(m_qt);
}

} // namespace korvane::platform::x11
