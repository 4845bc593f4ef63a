#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include <mutex>
#include <utility>

namespace korvane::platform {

// What korvane serves on the clipboard, on X11 and on Wayland alike: one
// item, offered in the formats of clipboard_formats.h. Each encoding is
// made once and kept, since every paste asks again; the UTF-8 forms of the
// text are one encoding. Making is slow for pictures and happens on an
// encoding thread (offer_encoder.h); the serving thread only asks what is
// ready. Any thread may call any member.
class Offer {
public:
    struct Data {
        QByteArray type; // what X labels the data with; Wayland has no label
        QByteArray bytes;
    };
    // Encodings by name (encodingOf() of their formats).
    using Encodings = QList<std::pair<QByteArray, QByteArray>>;

    // korvane's item: the text (when `offersText`) and the picture (unless null).
    Offer(QString text, bool offersText, QImage picture);
    // The item as the holder gets it: the text only as its UTF-8 encoding,
    // the picture as pixels or, when `picture` is null, only as one of its
    // encodings (what else a paste asks for is made from that one), and
    // whatever else was made already. Nothing is offered that cannot be made.
    Offer(bool offersText, bool offersPicture, QImage picture, const Encodings &encodings);
    // Data ready for each format, in the order given (a copy kept for another
    // program); nothing else is made.
    explicit Offer(QList<std::pair<QByteArray, Data>> ready);

    const QList<QByteArray> &formats() const { return m_formats; }
    bool offers(const QByteArray &format) const { return m_formats.contains(format); }

    enum class State { Ready, NotMade, Failed };
    State data(const QByteArray &format, Data &data) const;
    // Marks the format's encoding as being made; false when it is made,
    // failed or under way, so that each encoding is made once.
    bool claim(const QByteArray &format);
    // Makes the encoding of a claimed format; slow for pictures. A failure
    // (out of memory too) marks the encoding as impossible.
    void make(const QByteArray &format);
    // How many encodings were made here so far.
    int madeCount() const;

    bool offersText() const { return m_offersText; }
    bool offersPicture() const { return m_offersPicture; }
    // The text given; empty for an item whose text came only encoded.
    const QString &text() const { return m_text; }
    // The text as UTF-8: the encoding when made, else encoded now.
    QByteArray utf8Text() const;
    // The pixels; null when the picture is kept only encoded.
    const QImage &picture() const { return m_picture; }
    // The encodings made so far, to pass on with the item.
    Encodings encodings() const;

private:
    QByteArray keyOf(const QByteArray &format) const;
    QString textSource() const;
    QByteArray latin1Text() const;
    QImage pictureSource() const;

    QString m_text;
    bool m_hasString = false; // the text is m_text, not only its UTF-8 encoding
    bool m_offersText = false;
    bool m_offersPicture = false;
    bool m_ready = false; // made elsewhere: each format on its own, with its own type
    QImage m_picture;
    QList<QByteArray> m_formats;

    mutable std::mutex m_mutex;
    QHash<QByteArray, QByteArray> m_made; // by encoding
    QHash<QByteArray, QByteArray> m_types; // of a ready offer's formats
    QSet<QByteArray> m_claimed;
    QSet<QByteArray> m_failed;
    int m_madeCount = 0;
};

} // namespace korvane::platform
