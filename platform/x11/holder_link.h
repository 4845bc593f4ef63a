#pragma once

#include "platform/x11/offer.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace korvane::platform::x11 {

// The clipboard holder is a small program that keeps serving korvane's last
// item after korvane has ended, until another program takes the clipboard.
// It gets the item on its standard input in this form, with whatever data
// korvane had already made, and says "ready" once it owns the clipboard.
QByteArray packOffer(const Offer &offer);
std::shared_ptr<Offer> unpackOffer(const QByteArray &packed); // null when malformed

// The holder program beside the running one (as built and as installed);
// empty when it is missing.
QString holderProgram();

// Starts the holder with `offer` and waits until it owns the clipboard;
// false when it could not be started or did not get ready in time.
bool startHolder(const QString &program, const Offer &offer);

} // namespace korvane::platform::x11
