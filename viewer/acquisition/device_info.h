#pragma once
// DeviceInfo: the 56-byte record that carries the controller's channel counts and the viewer's
// display settings in both directions (reply 0xD2 and the writing form of command 0x52, at
// report bytes 4-59). Bytes the viewer does not interpret are carried unchanged.

#include <array>
#include <cstdint>

#include "viewer/acquisition/guarded.h"

namespace irtouch {

struct DeviceInfo {
    static constexpr std::size_t kSize = 56;
    static constexpr std::size_t kChannelsA = 0;
    static constexpr std::size_t kChannelsB = 2;
    static constexpr std::size_t kBaseLine = 4;
    static constexpr std::size_t kReldiffOn = 6;
    static constexpr std::size_t kReldiffCode = 7;
    static constexpr std::size_t kAbsdiffOn = 8;
    static constexpr std::size_t kAbsdiffValue = 9;
    static constexpr std::size_t kAbsOn = 10;
    static constexpr std::size_t kAbsValue = 11;
    static constexpr std::size_t kXo = 12;
    static constexpr std::size_t kYo = 13;
    static constexpr std::size_t kOutputSelect = 32;

    std::array<uint8_t, kSize> bytes{};

    uint16_t channelsA() const { return U16(kChannelsA); }
    uint16_t channelsB() const { return U16(kChannelsB); }
    void setChannelsA(uint16_t v) { SetU16(kChannelsA, v); }
    void setChannelsB(uint16_t v) { SetU16(kChannelsB, v); }
    uint32_t totalChannels() const { return uint32_t{channelsA()} + channelsB(); }

    uint8_t& operator[](std::size_t i) { return bytes[i]; }
    uint8_t operator[](std::size_t i) const { return bytes[i]; }

    bool operator==(const DeviceInfo&) const = default;

private:
    uint16_t U16(std::size_t at) const {
        return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    }
    void SetU16(std::size_t at, uint16_t v) {
        bytes[at] = static_cast<uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
};

// The one DeviceInfo both threads use: the worker writes it from a 0xD2 reply, the window from
// its controls, the renderer and the window read it. A write never interleaves with a read.
using SharedDeviceInfo = Guarded<DeviceInfo>;

}  // namespace irtouch
