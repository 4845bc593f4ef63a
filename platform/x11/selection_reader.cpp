#include "platform/x11/selection_reader.h"

#include "imaging/picture_reader.h"
#include "platform/x11/clipboard_rules.h"
#include "platform/x11/text_decoder.h"

#include <QImageReader>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace korvane::platform::x11 {

namespace {

// Conversions rotate over a few properties, so that a late answer to a read
// given up on cannot be taken for the answer to the next one.
constexpr int propertyCount = 8;

QList<QByteArray> decodableTargets()
{
    static const QList<QByteArray> types = [] {
        QList<QByteArray> names;
        for (const QByteArray &type : QImageReader::supportedMimeTypes())
            names.append(type);
        return names;
    }();
    return types;
}

} // namespace

SelectionReader::SelectionReader(XLink &link, int wakeFd,
                                 std::function<bool(const xcb_generic_event_t *)> interrupts,
                                 std::function<bool()> woken)
    : m_link(link), m_wakeFd(wakeFd), m_interrupts(std::move(interrupts)), m_woken(std::move(woken))
{
}

SelectionReader::Outcome
SelectionReader::waitFor(const std::function<bool(const xcb_generic_event_t *)> &wanted,
                         Event &event)
{
    for (;;) {
        const qint64 left = readTimeLeft(msSince(m_start), msSince(m_progress));
        if (left <= 0)
            return Outcome::Missed;
        switch (m_link.next(left, m_wakeFd, event)) {
        case XLink::Wait::Timeout:
            return Outcome::Missed;
        case XLink::Wait::Broken:
            return Outcome::Broken;
        case XLink::Wait::Woken:
            if (m_woken && m_woken())
                return Outcome::Abandoned;
            continue;
        case XLink::Wait::Event:
            break;
        }
        if (wanted(event.get())) {
            m_progress = Clock::now();
            return Outcome::Done;
        }
        if (m_interrupts && m_interrupts(event.get()))
            return Outcome::Abandoned;
    }
}

SelectionReader::Outcome SelectionReader::fetch(xcb_atom_t selection, xcb_atom_t target, Data &data,
                                                qint64 limit)
{
    data = {};
    if (!m_inRead) // a fetch of its own has deadlines of its own
        m_start = Clock::now();
    // A new request is a new step: the owner has its whole time for it, even
    // after missing the one before.
    m_progress = Clock::now();
    const xcb_atom_t property =
        m_link.atom("_KORVANE_SELECTION_" + QByteArray::number(m_nextProperty));
    m_nextProperty = (m_nextProperty + 1) % propertyCount;
    xcb_connection_t *c = m_link.connection();
    xcb_delete_property(c, m_link.window(), property);
    xcb_convert_selection(c, m_link.window(), selection, target, property, m_requestTime);
    m_link.flush();

    Event event;
    const Outcome answered = waitFor(
        [&](const xcb_generic_event_t *e) {
            if (eventType(e) != XCB_SELECTION_NOTIFY)
                return false;
            const auto *n = reinterpret_cast<const xcb_selection_notify_event_t *>(e);
            return n->requestor == m_link.window() && n->selection == selection
                && n->target == target && (n->property == property || n->property == XCB_NONE);
        },
        event);
    if (answered != Outcome::Done)
        return answered;
    if (reinterpret_cast<xcb_selection_notify_event_t *>(event.get())->property == XCB_NONE)
        return Outcome::Done; // refused

    bool incremental = false;
    const Outcome read = readProperty(property, data, incremental, limit);
    if (read != Outcome::Done || !incremental)
        return read;
    return readIncrementally(property, data, limit);
}

SelectionReader::Outcome SelectionReader::readProperty(xcb_atom_t property, Data &data,
                                                       bool &incremental, qint64 limit)
{
    xcb_connection_t *c = m_link.connection();
    // Deleting the property is what asks an incremental owner for the next
    // piece, so read it whole and delete it in one request.
    const uint32_t longLength = uint32_t((limit + 3) / 4);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 1, m_link.window(), property, XCB_GET_PROPERTY_TYPE_ANY, 0, longLength),
        nullptr));
    m_link.flush();
    if (!reply)
        return m_link.broken() ? Outcome::Broken : Outcome::Done;
    const int length = xcb_get_property_value_length(reply.get());
    if (reply->bytes_after > 0 || length > limit) {
        data.size = length + qint64(reply->bytes_after);
        return Outcome::TooLarge;
    }
    const QByteArray type = m_link.atomName(reply->type);
    const auto *value = static_cast<const char *>(xcb_get_property_value(reply.get()));
    incremental = type == "INCR";
    data.type = incremental ? QByteArray() : type;
    if (!incremental) {
        data.bytes = QByteArray(value, length);
        data.size = length;
    } else if (length >= 4) {
        // The owner announces at least this many bytes.
        quint32 announced;
        std::memcpy(&announced, value, 4);
        data.size = announced;
    }
    if (type.isEmpty() && !incremental)
        data.type = "NONE"; // answered, with nothing
    return Outcome::Done;
}

SelectionReader::Outcome SelectionReader::readIncrementally(xcb_atom_t property, Data &data,
                                                            qint64 limit)
{
    // What is announced beyond the limit is refused before a byte comes; what
    // is announced within it is made room for at once, so that the pieces
    // do not make the data move (and be twice in memory) as it grows.
    if (data.size > limit)
        return Outcome::TooLarge;
    QByteArray bytes;
    bytes.reserve(qsizetype(data.size));
    for (;;) {
        Event event;
        const Outcome piece = waitFor(
            [&](const xcb_generic_event_t *e) {
                if (eventType(e) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto *n = reinterpret_cast<const xcb_property_notify_event_t *>(e);
                return n->window == m_link.window() && n->atom == property
                    && n->state == XCB_PROPERTY_NEW_VALUE;
            },
            event);
        if (piece != Outcome::Done)
            return piece;
        Data chunk;
        bool again = false;
        const Outcome read = readProperty(property, chunk, again, limit);
        if (read != Outcome::Done)
            return read;
        if (chunk.bytes.isEmpty()) {
            data.type = chunk.type;
            data.size = bytes.size();
            data.bytes = std::move(bytes);
            return Outcome::Done;
        }
        if (bytes.size() + chunk.bytes.size() > limit) {
            data.size = bytes.size() + chunk.bytes.size();
            return Outcome::TooLarge;
        }
        bytes += chunk.bytes;
    }
}

SelectionReader::Outcome SelectionReader::targets(xcb_atom_t selection, QList<QByteArray> &names)
{
    names.clear();
    if (!m_inRead)
        m_start = m_progress = Clock::now();
    Data data;
    const Outcome outcome = fetch(selection, m_link.atom("TARGETS"), data);
    if (outcome != Outcome::Done)
        return outcome;
    QList<xcb_atom_t> atoms;
    const qsizetype count = std::min<qsizetype>(data.bytes.size() / 4, maxTargets);
    for (qsizetype i = 0; i < count; ++i) {
        xcb_atom_t atom;
        std::memcpy(&atom, data.bytes.constData() + i * 4, 4);
        atoms.append(atom);
    }
    names = m_link.atomNames(atoms);
    names.removeAll(QByteArray());
    return Outcome::Done;
}

SelectionReader::Outcome SelectionReader::read(xcb_atom_t selection, ClipboardReading &reading)
{
    reading = {};
    m_start = m_progress = Clock::now();
    m_inRead = true;
    const Outcome outcome = readAll(selection, reading);
    m_inRead = false;
    return outcome;
}

SelectionReader::Outcome SelectionReader::readAll(xcb_atom_t selection, ClipboardReading &reading)
{
    xcb_connection_t *c = m_link.connection();
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    if (!owner)
        return Outcome::Broken;
    if (owner->owner == XCB_NONE)
        return Outcome::Done; // an empty clipboard

    QList<QByteArray> offered;
    Outcome outcome = targets(selection, offered);
    if (outcome != Outcome::Done)
        return outcome;
    const bool guessed = offered.isEmpty();
    if (guessed)
        offered = {"UTF8_STRING"}; // an owner that does not list its formats may still give text

    // A password manager marks its copies so; their content is never read.
    // A mark that cannot be read (unanswered, refused, too long) counts as
    // one: the owner said there might be a secret.
    if (offered.contains(passwordHintTarget)) {
        Data hint;
        outcome = fetch(selection, m_link.atom(passwordHintTarget), hint, maxHintBytes);
        if (outcome == Outcome::Abandoned || outcome == Outcome::Broken)
            return outcome;
        reading.secret = hintMarksSecret(outcome == Outcome::Done && !hint.type.isEmpty()
                                             ? std::optional(hint.bytes)
                                             : std::nullopt);
        if (reading.secret)
            return Outcome::Done;
    }

    // A format the owner lets pass its deadline is left out; one beyond the
    // limits is refused, and stays offered. The others are still read, each
    // with a deadline of its own.
    bool answered = false, missed = false;
    QStringList refusals;
    auto fetchFormat = [&](const QByteArray &target, Data &data) {
        outcome = fetch(selection, m_link.atom(target), data);
        missed = missed || outcome == Outcome::Missed;
        answered = answered || outcome == Outcome::Done || outcome == Outcome::TooLarge;
        return outcome == Outcome::Done || outcome == Outcome::Missed
            || outcome == Outcome::TooLarge;
    };

    const QByteArray textTarget = pickTextTarget(offered);
    if (!textTarget.isEmpty()) {
        Data data;
        if (!fetchFormat(textTarget, data))
            return outcome;
        if (outcome == Outcome::Done) {
            reading.hasText = !guessed || !data.type.isEmpty();
            reading.text = decodeReceivedText(m_link.displayName(), data.type, data.bytes);
        } else if (outcome == Outcome::TooLarge) {
            reading.hasText = true;
            refusals << dataRefusal(QStringLiteral("クリップボードのテキスト"), data.size);
        }
    }
    reading.hasPicture = std::any_of(offered.cbegin(), offered.cend(), isPictureTarget);
    const QByteArray pictureTarget = pickPictureTarget(offered, decodableTargets());
    if (!pictureTarget.isEmpty()) {
        Data data;
        if (!fetchFormat(pictureTarget, data))
            return outcome;
        if (outcome == Outcome::Done) {
            const imaging::PictureRead read = imaging::readPicture(data.bytes);
            reading.picture = read.picture;
            if (read.refused())
                refusals << imaging::pictureRefusal(QStringLiteral("クリップボードの画像"),
                                                    read.refusedSize, read.refusedBytes);
        } else if (outcome == Outcome::TooLarge) {
            refusals << dataRefusal(QStringLiteral("クリップボードの画像"), data.size);
        } else {
            reading.hasPicture = false;
        }
    }
    reading.refusal = refusals.join(QLatin1Char('\n'));
    return missed && !answered ? Outcome::Missed : Outcome::Done;
}

} // namespace korvane::platform::x11
