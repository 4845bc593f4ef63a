#pragma once

#include "platform/x11/x_clipboard.h"

#include <memory>

namespace korvane::testing {

// What tests and benchmarks may see inside the X clipboard backend.
struct XClipboardProbe {
    // The offer korvane serves now, if any: how many formats were made.
    static std::shared_ptr<const platform::Offer>
    servedOffer(const platform::x11::XClipboard &clipboard)
    {
        return clipboard.m_server.served();
    }
};

} // namespace korvane::testing
