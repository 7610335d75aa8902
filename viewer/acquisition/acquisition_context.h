#pragma once
// The viewer's shared acquisition state. Single values that both threads touch are atomics;
// DeviceInfo and PendingCommand change hands under their own locks. The frame buffers belong to
// the worker thread (the renderer runs there too).

#include <array>
#include <atomic>
#include <cstdint>

#include "link/report_frame.h"
#include "link/viewer_protocol.h"
#include "viewer/acquisition/device_info.h"
#include "viewer/acquisition/pending_command.h"

namespace irtouch {

using FrameBuffer = std::array<uint8_t, kFrameSize>;

enum class WorkerState : uint8_t {
    Idle = 0,
    Greeting = 1,
    ModeRequest = 2,
    InfoRequest = 3,
    Streaming = 8,
    Stopping = 16,
};

// transferStatus values.
inline constexpr uint8_t kTransferOk = 0;
inline constexpr uint8_t kTransferFailed = 1;
inline constexpr uint8_t kTransferStopped = 2;

inline constexpr uint32_t kDefaultAutoStopLimit = 2800;

// Counts for the headless capture's progress lines; they do not steer anything.
struct AcquisitionStatistics {
    std::atomic<uint64_t> framesRead{0};
    std::atomic<uint64_t> framesDrawn{0};
    std::atomic<uint64_t> packetsReceived{0};
    std::atomic<uint64_t> packetsFailed{0};
};

struct AcquisitionContext {
    std::atomic<uint32_t> runFlag{0};
    std::atomic<WorkerState> workerState{WorkerState::Idle};
    std::atomic<uint8_t> transferStatus{kTransferOk};

    // The value of the last 0x80 reply; it selects the framing. Cleared by every Start.
    std::atomic<uint32_t> deviceVariant{0};

    SharedDeviceInfo deviceInfo;
    // Derived from the last 0xD2 reply: packets per frame and the length of a short last one.
    std::atomic<uint8_t> packetCount{0};
    std::atomic<uint8_t> lastPacketLength{0};

    FrameBuffer frameBuffer{};
    FrameBuffer referenceFrame{};
    std::atomic<uint8_t> referenceTaken{0};

    PendingCommand pendingCommand;

    std::atomic<uint8_t> autoStopEnabled{1};
    std::atomic<uint32_t> autoStopLimit{kDefaultAutoStopLimit};
    std::atomic<uint32_t> autoStopCounter{0};

    AcquisitionStatistics statistics;

    FramingMode Framing() const { return FramingFor(deviceVariant.load()); }
};

}  // namespace irtouch
