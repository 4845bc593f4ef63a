#pragma once

#include <QByteArray>
#include <QString>

namespace korvane::platform::x11 {

// A text received from an owner, decoded by the type it came with: UTF-8
// and STRING (Latin-1) as decodeText() says, COMPOUND_TEXT through libX11's
// own converter. COMPOUND_TEXT switches between character sets with ISO
// 2022 escapes; libX11 knows every set X programs use, so korvane does not
// decode it by hand.
//
// The converter needs a Display (it compares atoms): one is opened on
// `displayName` for the conversion and closed after it, so that no idle
// Xlib connection is left behind (Xlib ends the process when a connection
// it holds breaks). Without one, COMPOUND_TEXT is read as Latin-1, which is
// what it holds as long as it switches to no other set.
QString decodeReceivedText(const QByteArray &displayName, const QByteArray &type,
                           const QByteArray &bytes);

} // namespace korvane::platform::x11
