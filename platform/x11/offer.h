#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include <mutex>
#include <utility>

namespace korvane::platform::x11 {

// What korvane serves on the clipboard: one item, offered in several
// targets. The data for a target is made once, when first asked for, and
// kept: a 4K picture takes over a second to encode as PNG, and every paste
// of it asks again.
class Offer {
public:
    struct Data {
        QByteArray type; // the property type it is served with
        QByteArray bytes;
    };

    // korvane's item: the text (when `offersText`) and the picture (unless null).
    Offer(QString text, bool offersText, QImage picture);
    // Data ready for each target, in the order given (a copy kept for
    // another program).
    explicit Offer(QList<std::pair<QByteArray, Data>> ready);

    const QList<QByteArray> &targets() const { return m_targets; }
    bool offers(const QByteArray &target) const { return m_targets.contains(target); }

    enum class State { Ready, NotMade, Failed };
    State data(const QByteArray &target, Data &data) const;
    // Marks the target as being made; false when it is made or under way,
    // so that each target is queued once.
    bool claim(const QByteArray &target);
    // Makes the data of a claimed target; slow for pictures; any thread.
    void make(const QByteArray &target);
    // Marks a claimed target as impossible to make.
    void fail(const QByteArray &target);
    // How many targets were made (encoded) so far.
    int madeCount() const;

    const QString &text() const { return m_text; }
    bool offersText() const { return m_offersText; }
    const QImage &picture() const { return m_picture; }
    // What has been made so far, to pass on with the item.
    QList<std::pair<QByteArray, Data>> made() const;
    void adopt(const QByteArray &target, const Data &data);

private:
    QString m_text;
    bool m_offersText = false;
    QImage m_picture;
    QList<QByteArray> m_targets;

    mutable std::mutex m_mutex;
    QHash<QByteArray, Data> m_made;
    QSet<QByteArray> m_claimed;
    QSet<QByteArray> m_failed;
    int m_madeCount = 0;
};

} // namespace korvane::platform::x11
