/*
 * Starts and stops the thread that reads frames, and returns to the window the control changes
 * each action calls for. A start joins any earlier worker, finds and greets a controller, resets
 * the shared context and only then launches a new AcquisitionWorker. From then on the channel is
 * the worker's until it has ended, and the window reaches it through the context. A pause just
 * leaves a quit command there; it neither waits nor touches the channel.
 */
#include "viewer/acquisition/acquisition.h"

#include <system_error>

#include "viewer/acquisition/acquisition_texts.h"
#include "viewer/acquisition/controller_ids.h"

namespace irtouch {

namespace {

bool LaunchThread(std::thread& thread, std::function<void()> body) {
    // The standard library reports a thread that cannot be created with an exception; the
    // handlers report it in the status line instead.
    try {
        // Assigning over a joinable std::thread calls std::terminate, so StartAcquisition joins
        // the old worker before it launches another.
        thread = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

void DisableTestAndDisplayControls(ControlUpdate& update) {
    update.Disable({IDC_PAUSE, IDC_LEFT, IDC_FTF, IDC_RIGHT, IDC_REFRESH, IDC_Z_PWR, IDC_E_PWR,
                    IDC_Z_AGC, IDC_E_AGC, IDC_XO, IDC_YO, IDC_RELDIFF, IDC_ABSDIFF, IDC_PERCENT,
                    IDC_ABS_VALUE, IDC_ABSDIFF_VALUE, IDC_ABS});
}

Acquisition::Acquisition(HidChannel& channel, AcquisitionContext& context, FrameSink* sink)
    : m_channel(channel),
      m_context(context),
      m_sink(sink),
      m_commands(channel, context),
      m_launch(LaunchThread) {}

Acquisition::~Acquisition() { StopWorker(); }

bool Acquisition::WorkerRunning() const {
    // A thread stays joinable after its body returns, until it is joined, so the flag is what
    // tells a finished worker from a running one. The pointer is null before the first launch.
    return m_thread.joinable() && m_workerEnded && !m_workerEnded->load();
}

// Polls once a millisecond and does not cancel the worker. On a time-out the thread is left
// unjoined, for a later call or StopWorker to join.
bool Acquisition::WaitForWorker(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (WorkerRunning()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (m_thread.joinable()) m_thread.join();
    return true;
}

void Acquisition::StopWorker() {
    // Cancel also wakes a worker that is waiting between handshake attempts. If a quit is still
    // owed, Run tries to send it before it returns, so the join covers that write too. Calling
    // this on the worker thread would make it join itself.
    if (m_worker) m_worker->Cancel();
    if (m_thread.joinable()) m_thread.join();
}

std::optional<uint16_t> Acquisition::FindController() {
    for (const UsbIdentity& id : kViewerIdentities) {
        m_channel.Discover(id.vendorId, id.productId);
        if (m_channel.connected()) return id.vendorId;
    }
    return std::nullopt;
}

ControlUpdate Acquisition::StartAcquisition() {
    // The channel and the context are the old worker's until it has ended.
    StopWorker();

    AcquisitionContext& c = m_context;
    c.autoStopCounter.store(0);
    // Cleared only after the old worker was joined, since that worker checks for a pending quit as
    // it ends. A quit left here would stop the new worker after its first frame.
    c.pendingCommand.Clear();

    if (m_census) m_census();

    ControlUpdate update;
    if (!FindController()) {
        c.workerState.store(WorkerState::Idle);
        c.deviceVariant.store(0);
        c.referenceTaken.store(0);
        update.status = kTextNoDevice;
        update.Enable({IDC_START, IDC_EXIT});
        DisableTestAndDisplayControls(update);
        return update;
    }

    if (!m_commands.SendCommand(CMD_HELLO) || m_commands.ReadReply() != REPLY_HELLO) {
        c.workerState.store(WorkerState::Idle);
        c.deviceVariant.store(0);
        c.referenceTaken.store(0);
        update.status = kTextHandshakeFailure;
        // No control changes go with this status, unlike the case without a device, so the
        // window's controls stay as they are.
        return update;
    }

    c.workerState.store(WorkerState::Greeting);
    c.deviceVariant.store(0);
    c.referenceTaken.store(0);
    // Set before the launch: Run tests this flag first and would return at once if it were 0.
    c.runFlag.store(1);

    m_worker = std::make_unique<AcquisitionWorker>(m_channel, m_commands, m_context, m_sink);
    m_worker->SetCommandPause(m_pause);
    // Each launch gets its own flag, and the thread body holds a share of it. The plain worker
    // pointer stays valid because m_worker is replaced only after the thread has been joined.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_workerEnded = ended;
    AcquisitionWorker* worker = m_worker.get();
    const bool started = m_launch(m_thread, [worker, ended] {
        worker->Run();
        // Stored last, so once it reads true the worker has finished with the channel and the
        // context.
        ended->store(true);
    });

    if (!started) {
        c.runFlag.store(0);
        c.workerState.store(WorkerState::Idle);
        update.status = kTextThreadFailed;
        update.Enable({IDC_START, IDC_EXIT});
        update.Disable({IDC_PAUSE, IDC_LEFT, IDC_FTF, IDC_REFRESH, IDC_RIGHT, IDC_Z_PWR, IDC_E_PWR,
                        IDC_XO, IDC_YO, IDC_RELDIFF, IDC_ABSDIFF, IDC_PERCENT, IDC_ABSDIFF_VALUE,
                        IDC_ABS_VALUE, IDC_ABS});
        return update;
    }

    update.invalidateWindow = true;
    update.status = kTextBaseSignal;
    update.Disable({IDC_START, IDC_FTF});
    update.Enable({IDC_PAUSE, IDC_LEFT, IDC_RIGHT, IDC_REFRESH, IDC_Z_PWR, IDC_E_PWR, IDC_Z_AGC,
                   IDC_E_AGC, IDC_XO, IDC_YO, IDC_RELDIFF, IDC_ABSDIFF, IDC_PERCENT,
                   IDC_ABSDIFF_VALUE, IDC_ABS_VALUE, IDC_ABS, IDC_EXIT});
    return update;
}

ControlUpdate Acquisition::PauseAcquisition() {
    m_context.autoStopCounter.store(0);
    m_context.referenceTaken.store(0);
    // A streaming worker takes this up after its current frame. One still in the handshake does
    // not look at it until it streams or is cancelled.
    m_context.pendingCommand.MarkQuit(CMD_QUIT);

    ControlUpdate update;
    update.Enable({IDC_START, IDC_EXIT});
    DisableTestAndDisplayControls(update);
    update.status = kTextExitedTestMode;
    return update;
}

}  // namespace irtouch
