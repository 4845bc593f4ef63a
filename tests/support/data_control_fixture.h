#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

#include <functional>
#include <memory>
#include <optional>

namespace korvane::testing {

// A minimal compositor of our own, on libwayland-server, offering a seat
// and ext-data-control-v1 (which no compositor of Debian 12 offers): the
// manager, devices, offers and sources, and a clipboard and primary
// selection that the test can set as "another program" would, or paste
// from. It runs on a thread of its own; its socket is in XDG_RUNTIME_DIR.
//
// It behaves as wlroots does where clients can tell: a new selection
// cancels the previous source before the devices hear of it, a device
// learns the current selection when it is made, and a source destroyed
// while on the clipboard empties it.
class DataControlFixture {
public:
    // `alsoWlr`: advertise a zwlr_data_control_manager_v1 too (which does
    // nothing), to see that ext-data-control-v1 is preferred.
    explicit DataControlFixture(bool alsoWlr = false);
    ~DataControlFixture();
    DataControlFixture(const DataControlFixture &) = delete;
    DataControlFixture &operator=(const DataControlFixture &) = delete;

    bool isRunning() const;
    // The socket's name, as WAYLAND_DISPLAY takes it.
    QByteArray socket() const;

    // How "another program" owning the clipboard answers a paste.
    enum class Answer {
        Writes,      // writes the content and closes the pipe
        NeverWrites, // keeps the pipe open and writes nothing
        Endless,     // writes without end, until the reader closes the pipe
        Held,        // writes the content when the test says so (answerHeld())
    };
    using Content = QMap<QByteArray, QByteArray>; // bytes by mime type
    // `answerFor` answers pastes of some mime types otherwise than `answer`.
    void setSelection(const Content &content, Answer answer = Answer::Writes,
                      const QMap<QByteArray, Answer> &answerFor = {});
    void setPrimarySelection(const Content &content);
    void clearSelection();
    // Answers the pastes held so far (Answer::Held).
    void answerHeld();

    enum class Owner { Nobody, Fixture, Client };
    Owner selectionOwner();
    QList<QByteArray> selectionMimeTypes();
    // Sources of clients cancelled so far.
    int cancelledSources();
    // The mime types clients asked the fixture's own content for, in order.
    QList<QByteArray> requestedMimeTypes();

    // A paste of the clipboard by another program; nothing when the
    // clipboard is empty or the owner does not answer within `timeoutMs`.
    std::optional<QByteArray> paste(const QByteArray &mimeType, int timeoutMs = 5000);
    // A paste whose receiver never reads: returns the reading end, for the
    // test to read (or close) later.
    int pasteWithoutReading(const QByteArray &mimeType);

private:
    struct Server;
    std::unique_ptr<Server> m_server;
};

// Reads `fd` to its end, at most for `timeoutMs`; nothing on timeout.
std::optional<QByteArray> readToEnd(int fd, int timeoutMs);

} // namespace korvane::testing
