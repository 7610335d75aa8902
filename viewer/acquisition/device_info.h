#pragma once
// DeviceInfo: the 56-byte record that carries the controller's channel counts and the viewer's
// display settings in both directions (reply 0xD2 and the writing form of command 0x52, at
// report bytes 4-59). Bytes the viewer does not interpret are carried unchanged. The layout is the
// settings record of link/viewer_protocol.h; the names here are the viewer's own for its fields.

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/viewer_protocol.h"
#include "platform/byte_order.h"
#include "viewer/acquisition/guarded.h"

namespace irtouch {

// The window's notification that a new DeviceInfo has arrived, WM_USER + 100 on the window side.
inline constexpr unsigned WM_DEVICEINFO = 0x464;

struct DeviceInfo {
    static constexpr std::size_t kSize = kSettingsRecordSize;
    static constexpr std::size_t kChannelsA = kRecordChannelsA;
    static constexpr std::size_t kChannelsB = kRecordChannelsB;
    static constexpr std::size_t kBaseLine = kRecordBaseLine;
    static constexpr std::size_t kReldiffOn = kRecordReldiffOn;
    static constexpr std::size_t kReldiffCode = kRecordReldiffCode;
    static constexpr std::size_t kAbsdiffOn = kRecordAbsdiffOn;
    static constexpr std::size_t kAbsdiffValue = kRecordAbsdiffValue;
    static constexpr std::size_t kAbsOn = kRecordAbsOn;
    static constexpr std::size_t kAbsValue = kRecordAbsValue;
    static constexpr std::size_t kXo = kRecordXo;
    static constexpr std::size_t kYo = kRecordYo;
    static constexpr std::size_t kOutputSelect = kRecordOutputSelect;

    std::array<uint8_t, kSize> bytes{};

    uint16_t channelsA() const { return GetU16(bytes.data() + kChannelsA); }
    uint16_t channelsB() const { return GetU16(bytes.data() + kChannelsB); }
    void setChannelsA(uint16_t v) { PutU16(bytes.data() + kChannelsA, v); }
    void setChannelsB(uint16_t v) { PutU16(bytes.data() + kChannelsB, v); }
    uint32_t totalChannels() const { return uint32_t{channelsA()} + channelsB(); }

    uint8_t& operator[](std::size_t i) { return bytes[i]; }
    uint8_t operator[](std::size_t i) const { return bytes[i]; }

    bool operator==(const DeviceInfo&) const = default;
};

// The one DeviceInfo both threads use: the worker writes it from a 0xD2 reply, the window from
// its controls, the renderer and the window read it. A write never interleaves with a read.
using SharedDeviceInfo = Guarded<DeviceInfo>;

}  // namespace irtouch
