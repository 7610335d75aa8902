#pragma once
// The settings block that the updater reads, writes and restores in normal mode: the controller
// keeps a current block and a factory block of 59 bytes each.
//
// The updater passes the bytes through without interpreting them, so their contents only need to
// be recognisable in a test or a transcript: the current block counts up from 0x80 and the factory
// block from 0x40. The two differ in every byte and neither holds 0x00 or 0xFF, so a host that
// sends the wrong block, a copy shifted by a byte, or the fill of its command shows up at once.

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/dfu_protocol.h"

namespace irtouch::sim {

using SettingsBlock = std::array<uint8_t, dfu::kSettingsSize>;

constexpr SettingsBlock CountingBlock(uint8_t first) {
    SettingsBlock block{};
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(first + i);
    return block;
}

inline constexpr SettingsBlock kFirstSettings = CountingBlock(0x80);    // 0x80 to 0xBA
inline constexpr SettingsBlock kFactorySettings = CountingBlock(0x40);  // 0x40 to 0x7A

}  // namespace irtouch::sim
