#pragma once

// The choices of the Wayland clipboard, apart from any connection so that
// they can be tested alone. The deadlines and the size limit of reading are
// the X clipboard's (x11/clipboard_rules.h): an owner answers the same way
// whichever window system carries the request.

#include <QByteArray>
#include <QList>
#include <QString>

namespace korvane::platform::wayland {

// The data-control protocols korvane speaks, newest first. Both have the
// same requests and events; only their names differ.
enum class DataControlKind { None, Ext, Wlr };

struct Global {
    QByteArray interface;
    quint32 version = 0;
};

struct ManagerChoice {
    DataControlKind kind = DataControlKind::None;
    quint32 version = 0; // the version to bind
    bool offered() const { return kind != DataControlKind::None; }
};

// The manager to bind among the compositor's globals: ext-data-control-v1
// when offered (KWin from Plasma 6.5 offers only this one), else
// zwlr-data-control-unstable-v1, at most at the version korvane knows.
ManagerChoice chooseManager(const QList<Global> &globals);

// Picture mime types in the order korvane prefers them when reading (what
// it serves: platform/clipboard_formats.h).
const QList<QByteArray> &pictureMimeTypes();
bool isTextMimeType(const QByteArray &mimeType);
bool isPictureMimeType(const QByteArray &mimeType); // any image/*

// The offered mime type to read a text from; empty when there is none.
QByteArray pickTextMimeType(const QList<QByteArray> &offered);
// The offered mime type to read a picture from, among those `decodable`;
// empty when there is none.
QByteArray pickPictureMimeType(const QList<QByteArray> &offered,
                               const QList<QByteArray> &decodable);
// A text received as `mimeType`.
QString decodeText(const QByteArray &mimeType, const QByteArray &bytes);

// An owner offering more mime types than this, or longer names, is cut short:
// the list is kept in memory for as long as its content is the clipboard's.
inline constexpr int maxMimeTypes = 256;
inline constexpr int maxMimeTypeLength = 256;

// Serving: at most this many pastes are served at once; more are refused,
// so that a program pasting in a loop cannot exhaust korvane's descriptors.
inline constexpr int maxTransfers = 64;

// A round trip to the compositor while connecting: a compositor that does
// not answer in this time is not used.
inline constexpr qint64 connectTimeoutMs = 2000;

} // namespace korvane::platform::wayland
