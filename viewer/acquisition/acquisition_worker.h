#pragma once
// AcquisitionWorker: the state machine that greets the controller and then streams its frames,
// one step per call. Run() repeats the steps on the worker thread while runFlag is set; tests and
// benchmarks call Step() directly.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "link/hid_channel.h"
#include "viewer/acquisition/acquisition_context.h"
#include "viewer/acquisition/viewer_commands.h"

namespace irtouch {

// Receives every complete frame that is to be drawn, on the worker thread.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void DrawSignalGrid(uint8_t fullScale, const FrameBuffer& frame) = 0;
};

inline constexpr uint8_t kFullScale = 255;
inline constexpr std::chrono::milliseconds kCommandPause{100};

class AcquisitionWorker {
public:
    AcquisitionWorker(HidChannel& channel, ViewerCommands& commands, AcquisitionContext& context,
                      FrameSink* sink);

    // The thread procedure: steps until runFlag is 0 or Cancel() was called. Returns 1.
    int Run();

    // One step of the current state.
    void Step();

    // Makes Run() end as soon as the transfer in progress is over, without further traffic.
    // Used when a new Start must not wait for a whole frame of a worker it replaces.
    void Cancel() { m_cancelled.store(true); }
    bool Cancelled() const { return m_cancelled.load(); }

    // The pause after a delivered command or a stop; tests shorten it.
    void SetCommandPause(std::chrono::milliseconds pause) { m_pause = pause; }

private:
    void Exchange(uint8_t command, uint8_t expectedReply, WorkerState next, WorkerState stay);
    void StreamingCycle();
    void DeliverPendingCommand();
    void Stopping();
    void Pause() const;

    HidChannel& m_channel;
    ViewerCommands& m_commands;
    AcquisitionContext& m_context;
    FrameSink* m_sink;
    std::atomic<bool> m_cancelled{false};
    std::chrono::milliseconds m_pause = kCommandPause;
};

}  // namespace irtouch
