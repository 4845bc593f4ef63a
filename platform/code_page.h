#pragma once

#include <QByteArray>

namespace korvane::platform {

// The system's multi-byte code page for text files: the ANSI code page on
// Windows, the locale's character set elsewhere. The plain C locale names
// ASCII, which no user chooses for Japanese text: it counts as UTF-8.
QByteArray systemCodePage();

} // namespace korvane::platform
