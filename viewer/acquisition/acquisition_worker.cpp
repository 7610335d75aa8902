#include "viewer/acquisition/acquisition_worker.h"

namespace irtouch {

AcquisitionWorker::AcquisitionWorker(HidChannel& channel, ViewerCommands& commands,
                                     AcquisitionContext& context, FrameSink* sink,
                                     WaitClock& clock)
    : m_channel(channel), m_commands(commands), m_context(context), m_sink(sink), m_clock(clock) {}

namespace {

bool IsHandshakeState(WorkerState state) {
    return state == WorkerState::Greeting || state == WorkerState::ModeRequest ||
           state == WorkerState::InfoRequest;
}

}  // namespace

int AcquisitionWorker::Run() {
    while (m_context.runFlag.load() != 0 && !Cancelled()) {
        const WorkerState before = m_context.workerState.load();
        const auto attemptBegan = m_clock.Now();
        Step();
        // The handshake is retried without limit. An attempt that waited out its time-outs has
        // spent its time already; one that failed at once (the controller is gone, every write
        // fails immediately) would otherwise spin a core until Exit.
        if (IsHandshakeState(before) && m_context.workerState.load() == before)
            WaitUnlessCancelled(attemptBegan + kHandshakeRetrySpacing);
    }
    if (Cancelled() && m_context.runFlag.load() != 0 && QuitOwed()) Stopping();
    return 1;
}

void AcquisitionWorker::Cancel() {
    {
        std::lock_guard lock(m_cancelMutex);
        m_cancelled.store(true);
    }
    m_clock.NotifyAll(m_cancelWake);
}

void AcquisitionWorker::WaitUnlessCancelled(WaitClock::TimePoint until) {
    std::unique_lock lock(m_cancelMutex);
    m_clock.WaitUntil(lock, m_cancelWake, until, [this] { return m_cancelled.load(); });
}

bool AcquisitionWorker::QuitOwed() const {
    return m_context.workerState.load() == WorkerState::Stopping ||
           (m_context.pendingCommand.IsPending() && m_context.pendingCommand.Code() == CMD_QUIT);
}

void AcquisitionWorker::Pause() const {
    if (m_pause.count() > 0) m_clock.SleepFor(m_pause);
}

void AcquisitionWorker::Step() {
    switch (m_context.workerState.load()) {
        case WorkerState::Idle:
            if (m_channel.connected()) m_context.workerState.store(WorkerState::Greeting);
            m_context.transferStatus.store(kTransferOk);
            break;
        case WorkerState::Greeting:
            Exchange(CMD_HANDSHAKE, REPLY_HANDSHAKE, WorkerState::ModeRequest,
                     WorkerState::Greeting);
            break;
        case WorkerState::ModeRequest:
            Exchange(CMD_MODE, REPLY_MODE, WorkerState::InfoRequest, WorkerState::ModeRequest);
            break;
        case WorkerState::InfoRequest:
            Exchange(CMD_SETTINGS, REPLY_SETTINGS, WorkerState::Streaming,
                     WorkerState::InfoRequest);
            break;
        case WorkerState::Streaming: StreamingCycle(); break;
        case WorkerState::Stopping: Stopping(); break;
    }
}

void AcquisitionWorker::Exchange(uint8_t command, uint8_t expectedReply, WorkerState next,
                                 WorkerState stay) {
    // The worker's own outcome replaces whatever the window wrote meanwhile: until the
    // controller has been greeted, streaming cannot begin.
    const bool answered = m_commands.SendCommand(command) && m_commands.ReadReply() == expectedReply;
    m_context.workerState.store(answered ? next : stay);
    m_context.transferStatus.store(kTransferOk);
}

void AcquisitionWorker::StreamingCycle() {
    AcquisitionContext& c = m_context;
    if (c.autoStopEnabled.load() != 0) {
        c.autoStopCounter.fetch_add(1);
    } else {
        c.autoStopCounter.store(0);
    }

    const FramingMode framing = c.Framing();
    const PacketPlan plan{c.packetCount.load(), c.lastPacketLength.load()};
    for (uint8_t i = 0; i < plan.packetCount; ++i) {
        if (Cancelled()) return;
        const uint8_t length = PacketLength(plan, i, framing);
        // Every packet decides the state afresh, so a middle packet that fails does not stop the
        // worker when later ones arrive: the state after the loop is that of the last packet.
        if (m_commands.SendPacketRequest(CMD_PACKET, i, length) &&
            m_commands.ReceivePacket(REPLY_PACKET, i, length, c.frameBuffer.data()) ==
                REPLY_PACKET) {
            c.transferStatus.store(kTransferOk);
            c.workerState.store(WorkerState::Streaming);
            c.statistics.packetsReceived.fetch_add(1, std::memory_order_relaxed);
        } else {
            c.transferStatus.store(kTransferFailed);
            c.workerState.store(WorkerState::Stopping);
            c.statistics.packetsFailed.fetch_add(1, std::memory_order_relaxed);
        }
    }
    c.statistics.framesRead.fetch_add(1, std::memory_order_relaxed);

    if (c.referenceTaken.load() == 0) {
        c.referenceTaken.store(1);
        c.referenceFrame = c.frameBuffer;
    }

    if (c.autoStopCounter.load() > c.autoStopLimit.load()) {
        c.autoStopCounter.store(0);
        c.referenceTaken.store(0);
        c.pendingCommand.Clear();  // a prepared command that has not gone out is dropped
        c.workerState.store(WorkerState::Stopping);
        Pause();
    } else if (c.pendingCommand.IsPending()) {
        DeliverPendingCommand();
        Pause();
    }

    if (c.workerState.load() == WorkerState::Streaming && c.transferStatus.load() == kTransferOk) {
        if (m_sink != nullptr) m_sink->DrawSignalGrid(kFullScale, c.frameBuffer);
        c.statistics.framesDrawn.fetch_add(1, std::memory_order_relaxed);
    }
}

void AcquisitionWorker::DeliverPendingCommand() {
    Report report;
    uint8_t code = 0;
    uint64_t sequence = 0;
    if (!m_context.pendingCommand.Take(report, code, sequence)) return;
    if (code == CMD_QUIT) {
        m_context.pendingCommand.Release(sequence);
        m_context.workerState.store(WorkerState::Stopping);
        return;
    }
    // A report that could not be written stays pending and goes out again after the next frame.
    // One that was written counts as delivered: its reply is read (a 0xD2 updates DeviceInfo)
    // but not compared with anything.
    if (m_channel.WriteReport(report, kPreparedWriteTimeoutMs)) {
        m_commands.ReadReply();
        m_context.pendingCommand.Release(sequence);
    }
}

void AcquisitionWorker::Stopping() {
    const bool written = m_commands.SendCommand(CMD_QUIT);
    m_context.runFlag.store(0);
    if (written) {
        m_context.workerState.store(WorkerState::Idle);
        m_context.transferStatus.store(kTransferStopped);
        m_context.pendingCommand.Clear();
    } else {
        m_context.transferStatus.store(kTransferOk);
    }
}

}  // namespace irtouch
