#pragma once

#include "platform/offer.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace korvane::platform {

// The clipboard holders are small programs, one for X11 and one for
// Wayland, that keep serving korvane's last item after korvane has ended,
// until another program takes the clipboard. A holder gets the item on its
// standard input in this form and says "ready" once it owns the clipboard.
//
// Only what is served travels, once: the text as its UTF-8 encoding (every
// UTF-8 format serves it, Latin-1 is made from it when asked), the picture
// as its PNG when that is made (other formats are made from it when asked),
// else as its pixels, and whatever else was made.

// Writes `size` bytes; false when they could not all be written.
using ByteSink = std::function<bool(const char *data, qsizetype size)>;
// Reads exactly `size` bytes; false at an early end or on an error.
using ByteSource = std::function<bool(char *data, qsizetype size)>;

bool writeOffer(const Offer &offer, const ByteSink &sink);
// Each piece of data is read straight into the array that keeps it. Null
// when the input is malformed.
std::shared_ptr<Offer> readOffer(const ByteSource &source);

QByteArray packOffer(const Offer &offer);
std::shared_ptr<Offer> unpackOffer(const QByteArray &packed);
// The item from a file descriptor, as a holder reads its standard input.
std::shared_ptr<Offer> readOfferFrom(int fd);

// A program installed beside the running one (as built and as installed);
// empty when it is missing.
QString programBeside(const QString &name);

// A holder has this long to own the clipboard once started.
inline constexpr qint64 holderStartTimeoutMs = 5000;

// Starts the holder `program` with `offer` and waits until it owns the
// clipboard; false when it could not be started or did not get ready in
// time (it is then ended).
bool startHolder(const QString &program, const Offer &offer);

} // namespace korvane::platform
