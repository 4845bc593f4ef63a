#pragma once

#include "platform/clipboard.h"
#include "platform/wayland/data_control_engine.h"

#include <QObject>

#include <memory>

namespace korvane::platform::wayland {

class EncodedItem;

// The Wayland clipboard, read and set through a data-control manager.
//
// Under the core protocol a program sees the clipboard only while one of
// its windows has the keyboard focus, and XWayland hands the clipboard to X
// programs only then too, so the monitor would miss every copy made while
// korvane is in the background. A data-control device has no such limit:
// it is how clipboard keepers work on wlroots compositors, KWin and others.
// GNOME offers no data-control manager; korvane then runs through XWayland.
//
// The engine's thread reads each change and hands the window the last
// complete reading; the window's queries never wait. What korvane puts is
// served by the same thread, each format made once. When korvane ends while
// its item is on the clipboard, the item goes to the holder program
// `korvane-clipboard-holder-wayland`, which serves it until another program
// takes the clipboard: a data-control source needs no window and no focus.
class WaylandClipboard final : public Clipboard {
    Q_OBJECT
public:
    struct Options {
        QByteArray display;    // the compositor's socket; WAYLAND_DISPLAY when empty
        QString holderProgram; // beside the running program when empty
    };
    // Null when there is no compositor to talk to, or it offers no
    // data-control manager.
    static std::unique_ptr<WaylandClipboard> create(const Options &options = {});
    ~WaylandClipboard() override;

    bool hasText() override;
    bool hasPicture() override;
    QString text() override;
    QImage picture() override;
    QString refusal() override;
    bool isSecret() override;
    void put(const QString &text, const QImage &picture) override;
    void clear() override;
    bool readingPending() const override;

    DataControlKind protocol() const { return m_engine->kind(); }
    quint32 protocolVersion() const { return m_engine->version(); }
    // The item korvane serves, if any; for measurements.
    std::shared_ptr<const EncodedItem> servedItem() const { return m_served; }

    // The holder program beside the running one (as built and as
    // installed); empty when it is missing.
    static QString defaultHolderProgram();

private:
    explicit WaylandClipboard(const Options &options);

    const DataControlEngine::Reading &current() const;
    void accept(const DataControlEngine::Result &result);
    void keepAfterExit();

    Options m_options;
    DataControlEngine::Reading m_reading;
    DataControlEngine::Reading m_offered;
    QString m_failure;
    // The engine's change the reading answers for; put() and clear() cover
    // every change seen so far.
    quint64 m_covered = 0;
    std::shared_ptr<EncodedItem> m_served;
    std::unique_ptr<DataControlEngine> m_engine; // last: its thread calls back into the above
};

} // namespace korvane::platform::wayland
