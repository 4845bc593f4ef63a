#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace korvane::platform {

// Event handlers run through these, so that no exception reaches Qt's event
// loop. A failure stops the handler at the failing step; what the steps
// before it did stays done.

// Shows the failure to the user as a short notice over `window`.
void runHandler(QWidget *window, const std::function<void()> &handler);

// Drops the failure without a word (the monitor's tick: the next one retries).
void runHandlerSilently(const std::function<void()> &handler);

// The user's words for whatever the handler threw.
QString describeCurrentException();

} // namespace korvane::platform
