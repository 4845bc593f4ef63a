#pragma once

#include <QString>

#include <exception>

namespace korvane::platform {

// A system service refused a request (clipboard held by another program,
// file not writable…). The message is meant for the user, in Japanese.
class PlatformError : public std::exception {
public:
    explicit PlatformError(QString userMessage)
        : m_message(std::move(userMessage)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace korvane::platform
