#pragma once
// The viewer's shared acquisition state. Single values that both threads touch are atomics;
// DeviceInfo changes hands under its own lock. The frame buffers belong to the worker thread.

#include <array>
#include <atomic>
#include <cstdint>

#include "link/report_frame.h"
#include "viewer/acquisition/device_info.h"
#include "viewer/acquisition/viewer_protocol.h"

namespace irtouch {

using FrameBuffer = std::array<uint8_t, kFrameSize>;

struct AcquisitionContext {
    // The value of the last 0x80 reply; it selects the framing. Cleared by every Start.
    std::atomic<uint32_t> deviceVariant{0};

    SharedDeviceInfo deviceInfo;
    // Derived from the last 0xD2 reply: packets per frame and the length of a short last one.
    std::atomic<uint8_t> packetCount{0};
    std::atomic<uint8_t> lastPacketLength{0};

    FrameBuffer frameBuffer{};
    FrameBuffer referenceFrame{};

    FramingMode Framing() const { return FramingFor(deviceVariant.load()); }
};

}  // namespace irtouch
