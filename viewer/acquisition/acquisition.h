#pragma once
// Acquisition: the Start, Pause and Exit handlers' logic and the one worker thread they run.
// Each handler returns what it does to the window's controls; the window only applies it.
//
// One worker at a time: Start stops a worker left from an earlier Start (after Pause, or after
// a device arrived or left, Start is enabled again while that worker may still be finishing a
// frame) and waits for it before it touches the channel. The old worker ends after the transfer
// in progress, so Start waits at most one transfer time-out.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "link/hid_channel.h"
#include "viewer/acquisition/acquisition_context.h"
#include "viewer/acquisition/acquisition_worker.h"
#include "viewer/acquisition/viewer_commands.h"
#include "viewer/acquisition/viewer_controls.h"

namespace irtouch {

inline constexpr std::chrono::milliseconds kExitWait{1200};

class Acquisition {
public:
    // Starts `body` on a new thread stored in `thread`; false when no thread could be made.
    using ThreadLauncher = std::function<bool(std::thread& thread, std::function<void()> body)>;

    Acquisition(HidChannel& channel, AcquisitionContext& context, FrameSink* sink);
    ~Acquisition();
    Acquisition(const Acquisition&) = delete;
    Acquisition& operator=(const Acquisition&) = delete;

    ViewerCommands& Commands() { return m_commands; }
    AcquisitionContext& Context() { return m_context; }

    // Runs at the start of every Start: the device census.
    void SetCensus(std::function<void()> census) { m_census = std::move(census); }
    void SetThreadLauncher(ThreadLauncher launcher) { m_launch = std::move(launcher); }
    void SetCommandPause(std::chrono::milliseconds pause) { m_pause = pause; }

    // Opens the first controller found of the identities the viewer knows, tried in their
    // order; its vendor id, or nothing when none is attached. Start begins with it, and the
    // window runs it once as it opens, to say which controller waits for Start.
    std::optional<uint16_t> FindController();

    ControlUpdate StartAcquisition();
    ControlUpdate PauseAcquisition();
    // Pause; the caller then waits kExitWait and closes the window, which ends the program.
    ControlUpdate ExitViewer() { return PauseAcquisition(); }

    // Whether a worker thread exists that has not yet ended.
    bool WorkerRunning() const;
    // Waits for the worker to end by itself (a stop, auto-stop or failure), at most `limit`.
    bool WaitForWorker(std::chrono::milliseconds limit);
    // Makes the worker end after its transfer in progress and waits for it.
    void StopWorker();

private:
    HidChannel& m_channel;
    AcquisitionContext& m_context;
    FrameSink* m_sink;
    ViewerCommands m_commands;
    std::function<void()> m_census;
    ThreadLauncher m_launch;
    std::chrono::milliseconds m_pause = kCommandPause;

    std::unique_ptr<AcquisitionWorker> m_worker;
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_workerEnded;
};

// The controls a Start without a controller, a Pause and an Exit disable: every test-mode and
// display control besides Pause.
void DisableTestAndDisplayControls(ControlUpdate& update);

}  // namespace irtouch
