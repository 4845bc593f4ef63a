#pragma once

#include "platform/clipboard.h"
#include "platform/clipboard_reading.h"


namespace korvane::platform {

// The system clipboard through QClipboard.
//
// Reading a clipboard means asking its owner, which costs a transfer and a
// decode (180 ms for a 4K picture) and blocks while the owner is slow. So the
// content is read once after each change notification and kept; queries in
// between answer from that reading.
//
// That read happens on the window's thread, at the first query after the
// notification: a change is never pending, and its reading "arrives" with
// the notification, since every query from then on answers from it.
class QtClipboard final : public Clipboard {
    Q_OBJECT
public:
    enum class Policy {
        ReadAfterChange, // the product
        ReadEveryQuery,  // asks the owner on every query: a baseline for measurements
    };

    explicit QtClipboard(Policy policy = Policy::ReadAfterChange, QObject *parent = nullptr);

    bool hasText() override;
    bool hasPicture() override;
    QString text() override;
    QImage picture() override;
    QString refusal() override;
    void put(const QString &text, const QImage &picture) override;
    void clear() override;
    bool readingPending() const override { return false; }
    bool isSecret() override;

    // How many times the owner's content was fetched; for measurements.
    int readCount() const { return m_readCount; }

private:
    const ClipboardReading &current();
    ClipboardReading readNow();

    Policy m_policy;
    ClipboardReading m_reading;
    bool m_stale = true;
    int m_readCount = 0;
};

} // namespace korvane::platform
