/*
 * Holds one clipboard item and its encodings per target behind a mutex, so one thread can ask
 * data() while another runs make(). Each target is offered, claimed once, then made or failed;
 * data() reports Ready, NotMade or Failed to match. made() lists the finished encodings in target
 * order for the holder, where adopt() puts them back in.
 */
#include "platform/x11/offer.h"

#include "platform/x11/clipboard_rules.h"

#include <QBuffer>
#include <QImageWriter>

namespace korvane::platform::x11 {

Offer::Offer(QString text, bool offersText, QImage picture)
    : m_text(std::move(text)), m_offersText(offersText), m_picture(std::move(picture))
{
    // Text targets come before picture targets; targets() and made() keep this order.
    if (m_offersText)
        m_targets += textTargets();
    if (!m_picture.isNull())
        m_targets += pictureTargets();
}

Offer::Offer(QList<std::pair<QByteArray, Data>> ready)
{
    for (auto &[target, data] : ready) {
        // For a duplicate target the first data is kept.
        if (m_targets.contains(target))
            continue;
        m_targets.append(target);
        m_made.insert(target, std::move(data));
    }
}

Offer::State Offer::data(const QByteArray &target, Data &data) const
{
    std::lock_guard lock(m_mutex);
    // Failed covers both a target that could not be made and one that was never offered.
    if (m_failed.contains(target) || !m_targets.contains(target))
        return State::Failed;
    const auto found = m_made.constFind(target);
    if (found == m_made.cend())
        return State::NotMade;
    data = *found;
    return State::Ready;
}

bool Offer::claim(const QByteArray &target)
{
    std::lock_guard lock(m_mutex);
    if (m_made.contains(target) || m_failed.contains(target) || m_claimed.contains(target))
        return false;
    m_claimed.insert(target);
    return true;
}

void Offer::make(const QByteArray &target)
{
    Data made;
    bool ok = true;
    if (isTextTarget(target)) {
        made.type = textReplyType(target);
        // The UTF-8 forms are one text; encode it once for all of them.
        if (made.type != "STRING") {
            std::lock_guard lock(m_mutex);
            for (auto it = m_made.cbegin(); it != m_made.cend(); ++it) {
                if (it.value().type != "STRING" && isTextTarget(it.key())) {
                    made.bytes = it.value().bytes;
                    m_made.insert(target, made);
                    return;
                }
            }
        }
        made.bytes = encodeText(target, m_text);
    } else if (isPictureTarget(target) && !m_picture.isNull()) {
        made.type = target;
        QBuffer buffer(&made.bytes);
        buffer.open(QIODevice::WriteOnly);
        // The writer's format is the target without its "image/" prefix: "image/png" gives "png".
        QImageWriter writer(&buffer, target.mid(int(qstrlen("image/"))));
        ok = writer.write(m_picture);
    } else {
        ok = false;
    }
    // Encoding runs without the lock so a slow picture does not hold up data() or other targets;
    // only the result is stored under it.
    std::lock_guard lock(m_mutex);
    if (ok) {
        m_made.insert(target, std::move(made));
        ++m_madeCount;
    } else {
        m_failed.insert(target);
    }
}

void Offer::fail(const QByteArray &target)
{
    std::lock_guard lock(m_mutex);
    m_failed.insert(target);
}

int Offer::madeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_madeCount;
}

QList<std::pair<QByteArray, Offer::Data>> Offer::made() const
{
    std::lock_guard lock(m_mutex);
    QList<std::pair<QByteArray, Data>> list;
    for (const QByteArray &target : m_targets) {
        const auto found = m_made.constFind(target);
        if (found != m_made.cend())
            list.append({target, *found});
    }
    return list;
}

void Offer::adopt(const QByteArray &target, const Data &data)
{
    std::lock_guard lock(m_mutex);
    // Targets not offered are ignored, so a packed item cannot add targets; adopted data is not
    // counted by madeCount().
    if (m_targets.contains(target))
        m_made.insert(target, data);
}

} // namespace korvane::platform::x11
