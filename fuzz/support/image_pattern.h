#pragma once
// Image contents for the updater's harnesses: a fixed pattern in which neighbouring bytes and
// blocks differ, so that a packet cut from the wrong place shows. Copied, not computed, for each
// input: a byte loop over the whole area would cost more than the code under test.

#include <array>
#include <cstddef>
#include <cstdint>

#include "updater/firmware/updater_context.h"

namespace irtouch::fuzz {

inline const std::array<uint8_t, kImageAreaSize>& ImagePattern() {
    static const auto pattern = [] {
        std::array<uint8_t, kImageAreaSize> bytes{};
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        return bytes;
    }();
    return pattern;
}

}  // namespace irtouch::fuzz
