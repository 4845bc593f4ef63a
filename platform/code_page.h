#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>

namespace korvane::platform {

// The system's multi-byte code page for text files: the ANSI code page on
// Windows ("CP932" for Japanese; "UTF-8" when the system uses UTF-8), the
// locale's character set elsewhere. The plain C locale names ASCII, which
// no user chooses for Japanese text: it counts as UTF-8.
QByteArray systemCodePage();

// Text in a code page as systemCodePage() names it. On Windows "CP<n>" is
// encoded by the system itself, as Qt there knows no code page but UTF-8,
// UTF-16, UTF-32 and Latin-1; elsewhere ICU knows the names through Qt.
class CodePageEncoder {
public:
    explicit CodePageEncoder(const QByteArray &codePage);

    bool isValid() const;
    // The bytes; nothing when a character has no place in the code page.
    // A character is never replaced by a look-alike.
    std::optional<QByteArray> encode(QStringView text) const;

private:
    QByteArray m_name;
    unsigned m_windowsCodePage = 0; // Windows: the number of "CP<n>"
};

} // namespace korvane::platform
