#pragma once

#include "platform/wayland/served_content.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>

#include <mutex>
#include <utility>

namespace korvane::platform::wayland {

// korvane's item (a text, a picture, or both) offered in the mime types of
// data_control_rules.h, each encoded once, when first asked for.
class EncodedItem final : public ServedContent {
public:
    // The text is offered when `offersText`, the picture unless it is null.
    EncodedItem(QString text, bool offersText, QImage picture);

    QList<QByteArray> mimeTypes() const override { return m_mimeTypes; }
    std::optional<QByteArray> bytes(const QByteArray &mimeType) override;

    const QString &text() const { return m_text; }
    bool offersText() const { return m_offersText; }
    const QImage &picture() const { return m_picture; }

    // How many encodings were made so far (the UTF-8 forms of the text are one).
    int madeCount() const;
    // The picture encodings made so far, to pass on with the item; and
    // taking over ones made elsewhere.
    QList<std::pair<QByteArray, QByteArray>> madePictures() const;
    void adopt(const QByteArray &mimeType, const QByteArray &bytes);

private:
    std::optional<QByteArray> make(const QByteArray &mimeType) const;

    QString m_text;
    bool m_offersText = false;
    QImage m_picture;
    QList<QByteArray> m_mimeTypes;

    // Held while making, so that two pastes at once encode once.
    std::mutex m_making;
    mutable std::mutex m_mutex;
    QHash<QByteArray, QByteArray> m_made;
    QSet<QByteArray> m_failed;
    int m_madeCount = 0;
};

} // namespace korvane::platform::wayland
