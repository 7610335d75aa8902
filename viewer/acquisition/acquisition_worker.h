#pragma once
// AcquisitionWorker: the state machine that greets the controller and then streams its frames,
// one step per call. Run() repeats the steps on the worker thread while runFlag is set; tests and
// benchmarks call Step() directly.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "link/hid_channel.h"
#include "platform/wait_clock.h"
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
// Handshake attempts that fail at once (a controller that has left the bus, a reply that is
// refused at once) are retried no more often than this: the write time-out of one attempt.
inline constexpr std::chrono::milliseconds kHandshakeRetrySpacing{kCommandWriteTimeoutMs};

class AcquisitionWorker {
public:
    // The pauses and the spacing of handshake retries are measured on `clock`, which tests may
    // replace with a simulated one.
    AcquisitionWorker(HidChannel& channel, ViewerCommands& commands, AcquisitionContext& context,
                      FrameSink* sink, WaitClock& clock = SteadyWaitClock());

    // The thread procedure: steps until runFlag is 0 or Cancel() was called. Returns 1.
    // A handshake step that failed is repeated no sooner than kHandshakeRetrySpacing after the
    // failed attempt began.
    int Run();

    // One step of the current state.
    void Step();

    // Makes Run() end as soon as the transfer in progress is over. Used when a new Start must
    // not wait for a whole frame of a worker it replaces. The only traffic after it is a quit
    // that is owed: one that Pause announced or that the Stopping state was about to send, so
    // the controller still hears the quit the window told the user about.
    void Cancel();
    bool Cancelled() const { return m_cancelled.load(); }

    // The pause after a delivered command or a stop; tests shorten it.
    void SetCommandPause(std::chrono::milliseconds pause) { m_pause = pause; }

private:
    void Exchange(uint8_t command, uint8_t expectedReply, WorkerState next, WorkerState stay);
    void StreamingCycle();
    void DeliverPendingCommand();
    void Stopping();
    void Pause() const;
    bool QuitOwed() const;
    // Waits until `until` or until Cancel(), whichever comes first.
    void WaitUnlessCancelled(WaitClock::TimePoint until);

    HidChannel& m_channel;
    ViewerCommands& m_commands;
    AcquisitionContext& m_context;
    FrameSink* m_sink;
    WaitClock& m_clock;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_cancelMutex;
    std::condition_variable m_cancelWake;
    std::chrono::milliseconds m_pause = kCommandPause;
};

}  // namespace irtouch
