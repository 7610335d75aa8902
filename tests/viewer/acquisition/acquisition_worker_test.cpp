// The worker's states and transitions, stepped one at a time against the simulated controller,
// on simulated time: time-outs and late replies are waited out at no cost.

#include "viewer/acquisition/acquisition_worker.h"

#include <gtest/gtest.h>

#include <atomic>

#include "sim/sim_bus.h"
#include "sim/sim_clock.h"
#include "tests/support/write_fault_platform.h"

namespace irtouch {
namespace {

// Stands in for the grid that the worker draws on. The frame is copied before the count goes up,
// and the tests here call Step and Run on their own thread, so the plain buffer needs no lock.
struct CountingSink final : FrameSink {
    std::atomic<int> drawn{0};
    FrameBuffer last{};
    void DrawSignalGrid(uint8_t fullScale, const FrameBuffer& frame) override {
        EXPECT_EQ(fullScale, 255);
        last = frame;
        ++drawn;
    }
};

// Faults are keyed by the number of the report the controller receives. With the ramp, channel k
// reads k % 256, so a byte that lands in the wrong place shows up in a comparison.
sim::ControllerOptions Controller(std::vector<sim::Fault> faults = {},
                                  sim::SignalKind signal = sim::SignalKind::Ramp) {
    sim::ControllerOptions options;
    options.latencyUs = 0;
    options.signal = {signal, 0};
    options.faults = std::move(faults);
    return options;  // 400 + 240 channels: 12 packets in Checked framing
}

// Members are built in the order declared, and the later ones hold references to earlier ones: the
// clock drives the bus, the fault platform wraps the bus, and the channel goes through that
// wrapper. Reordering them would hand out references to objects not yet built.
struct Rig {
    explicit Rig(const sim::ControllerOptions& options) {
        bus.AddController(options);
        worker.SetCommandPause(std::chrono::milliseconds(0));
    }
    // Hello is the Start handler's; the worker begins with the handshake, so the controller has
    // received 3 reports when streaming begins.
    void Greet() {
        // A failed ASSERT returns from this helper and not from the test that called it, so such a
        // test runs on after the failure with a worker that is not streaming.
        ASSERT_EQ(channel.Discover(0x1AAD, 0x000F), 1);
        context.runFlag = 1;
        context.workerState = WorkerState::Greeting;
        // One Step makes one exchange and moves on one state when it is answered: handshake, mode,
        // info. These are reports 1 to 3, which makes the first packet request report 4.
        for (WorkerState next :
             {WorkerState::ModeRequest, WorkerState::InfoRequest, WorkerState::Streaming}) {
            worker.Step();
            ASSERT_EQ(context.workerState.load(), next);
        }
    }
    uint64_t Received() { return bus.Counters(0).received; }
    // Read from inside the controller, so it tells whether a power command arrived, whatever the
    // worker believes: 0 at the start, -1 after one CMD_Z_PWR.
    int PowerStep() {
        int step = 0;
        bus.Inspect(0, [&](const sim::SimController& c) { step = c.PowerStep(); });
        return step;
    }
    // Sealed like a report in Checked framing, the mode this rig's controller is spoken to in.
    Report Prepared(uint8_t code) {
        Report r;
        BeginReport(r, 0x00, code);
        SealReport(r);
        return r;
    }

    sim::SimClock clock;
    sim::SimBus bus{clock};
    testing::WriteFaultPlatform faults{bus};
    HidChannel channel{faults, ChannelKind::Viewer};
    AcquisitionContext context;
    CountingSink sink;
    ViewerCommands commands{channel, context};
    AcquisitionWorker worker{channel, commands, context, &sink, clock};
};

TEST(AcquisitionWorker, IdleWaitsForAConnectedChannel) {
    Rig rig(Controller());
    rig.worker.Step();
    EXPECT_EQ(rig.context.workerState.load(), WorkerState::Idle);
    // The worker does not search for a controller itself. It leaves Idle once someone else has
    // connected the channel.
    ASSERT_EQ(rig.channel.Discover(0x1AAD, 0x000F), 1);
    rig.worker.Step();
    EXPECT_EQ(rig.context.workerState.load(), WorkerState::Greeting);
}

TEST(AcquisitionWorker, GreetsThenStreamsWholeFrames) {
    Rig rig(Controller());
    rig.Greet();
    EXPECT_EQ(rig.context.packetCount.load(), 12);
    // 640 channels are 11 packets of 55 bytes and a last one of 35.
    EXPECT_EQ(rig.context.lastPacketLength.load(), 640 % 55);
    rig.worker.Step();
    EXPECT_EQ(rig.sink.drawn.load(), 1);
    // Checks the joins between packets too: channel 300 is byte 25 of packet 5, which starts at 5
    // x 55 = 275, and must read 300 - 256 = 44.
    for (size_t k = 0; k < 640; ++k) ASSERT_EQ(rig.sink.last[k], k % 256) << k;
    EXPECT_EQ(rig.context.statistics.packetsReceived.load(), 12u);
    EXPECT_EQ(rig.context.workerState.load(), WorkerState::Streaming);
    EXPECT_EQ(rig.context.transferStatus.load(), kTransferOk);
}

TEST(AcquisitionWorker, HandshakeStatesRetryUntilAnswered) {
    // A failed attempt uses up a report number. Report 1 is the spoilt handshake and 2 its retry;
    // report 3 is the spoilt mode request and 4 its retry; report 5 asks for the info. Five steps
    // therefore give the five states below.
    Rig rig(Controller({{sim::FaultKind::BadHeader, 1}, {sim::FaultKind::WrongCode, 3}}));
    ASSERT_EQ(rig.channel.Discover(0x1AAD, 0x000F), 1);
    rig.context.runFlag = 1;
    rig.context.workerState = WorkerState::Greeting;
    const WorkerState expected[] = {WorkerState::Greeting, WorkerState::ModeRequest,
                                    WorkerState::ModeRequest, WorkerState::InfoRequest,
                                    WorkerState::Streaming};
    for (WorkerState state : expected) {
        rig.worker.Step();
        EXPECT_EQ(rig.context.workerState.load(), state);
    }
}

TEST(AcquisitionWorker, LastPacketDecidesWhetherTheFrameIsDrawn) {
    struct Case {
        const char* what;
        uint64_t spoiltReport;  // packets are reports 4 to 15
        bool drawn;
    };
    // Report 8 is packet 4 counted from 0, and report 15 is packet 11, the last. Both count as one
    // failed packet, but the outcome of the cycle follows the last one.
    for (const Case& c : {Case{"middle packet", 8, true}, Case{"last packet", 15, false}}) {
        Rig rig(Controller({{sim::FaultKind::WrongIndex, c.spoiltReport}}));
        rig.Greet();
        rig.worker.Step();
        EXPECT_EQ(rig.sink.drawn.load(), c.drawn ? 1 : 0) << c.what;
        EXPECT_EQ(rig.context.statistics.packetsFailed.load(), 1u) << c.what;
        if (c.drawn) {
            EXPECT_EQ(rig.context.workerState.load(), WorkerState::Streaming) << c.what;
            continue;
        }
        EXPECT_EQ(rig.context.workerState.load(), WorkerState::Stopping) << c.what;
        EXPECT_EQ(rig.context.transferStatus.load(), kTransferFailed) << c.what;
        rig.worker.Step();  // the quit goes out and the worker ends
        EXPECT_EQ(rig.context.workerState.load(), WorkerState::Idle);
        EXPECT_EQ(rig.context.transferStatus.load(), kTransferStopped);
        EXPECT_EQ(rig.context.runFlag.load(), 0u);
        // Run on a worker that has already ended returns instead of starting a new session.
        EXPECT_EQ(rig.worker.Run(), 1);
    }
}

TEST(AcquisitionWorker, RemovalWhileStreamingEndsInStoppingWithoutDrawing) {
    // Report 10 is packet 6 of the first frame, so the last packet fails as well and the frame is
    // not drawn.
    Rig rig(Controller({{sim::FaultKind::Unplug, 10}}));
    rig.Greet();
    rig.worker.Step();
    EXPECT_EQ(rig.sink.drawn.load(), 0);
    EXPECT_EQ(rig.context.workerState.load(), WorkerState::Stopping);
    EXPECT_FALSE(rig.channel.connected());
    rig.worker.Step();
    EXPECT_EQ(rig.context.workerState.load(), WorkerState::Stopping) << "the quit cannot go out";
    // The status becomes kTransferStopped when the quit has been sent, which cannot happen here.
    // The run flag is cleared even so.
    EXPECT_EQ(rig.context.transferStatus.load(), kTransferOk);
    EXPECT_EQ(rig.context.runFlag.load(), 0u);
}

TEST(AcquisitionWorker, PauseEndsTheCycleInProgressWithoutDrawingIt) {
    Rig rig(Controller());
    rig.Greet();
    rig.worker.Step();
    ASSERT_EQ(rig.sink.drawn.load(), 1);
    rig.context.pendingCommand.MarkQuit(CMD_QUIT);
    const uint64_t before = rig.Received();
    rig.worker.Step();
    // Exactly 12 also shows that the quit has not gone out yet. This cycle empties the slot and
    // enters Stopping, and the next step sends the quit.
    EXPECT_EQ(rig.Received() - before, 12u) << "the cycle still reads its packets";
    EXPECT_EQ(rig.sink.drawn.load(), 1);
    EXPECT_EQ(rig.context.workerState.load(), WorkerState::Stopping);
    EXPECT_FALSE(rig.context.pendingCommand.IsPending());
    rig.worker.Step();
    EXPECT_EQ(rig.context.workerState.load(), WorkerState::Idle);
    bool streaming = true;
    rig.bus.Inspect(0, [&](const sim::SimController& c) { streaming = c.Streaming(); });
    EXPECT_FALSE(streaming) << "the controller received the quit";
}

TEST(AcquisitionWorker, AutoStopReadsOneFrameMoreThanItDraws) {
    Rig rig(Controller());
    // Cycles 1 to 3 are drawn. The fourth is read in full, finds the limit used up and stops
    // without drawing; it also resets the counter and the reference mark, so a later run begins
    // afresh.
    rig.context.autoStopLimit = 3;
    rig.Greet();
    for (int cycle = 0; cycle < 3; ++cycle) rig.worker.Step();
    // A command prepared before the stopping cycle is dropped, never sent.
    rig.context.pendingCommand.Prepare(rig.Prepared(CMD_Z_PWR), CMD_Z_PWR);
    rig.worker.Step();
    EXPECT_EQ(rig.context.statistics.framesRead.load(), 4u);
    EXPECT_EQ(rig.sink.drawn.load(), 3);
    EXPECT_EQ(rig.context.workerState.load(), WorkerState::Stopping);
    EXPECT_EQ(rig.context.autoStopCounter.load(), 0u);
    EXPECT_EQ(rig.context.referenceTaken.load(), 0);
    EXPECT_FALSE(rig.context.pendingCommand.IsPending());
    rig.worker.Run();
    EXPECT_EQ(rig.context.workerState.load(), WorkerState::Idle);
    // Still 0 after the quit went out, so the dropped command never reached the controller.
    EXPECT_EQ(rig.PowerStep(), 0);
}

TEST(AcquisitionWorker, AutoStopOffKeepsTheCounterAtZero) {
    Rig rig(Controller());
    rig.context.autoStopEnabled = 0;
    // With auto-stop on, this limit would end the run in the second cycle, so five drawn frames
    // prove that the switch is obeyed.
    rig.context.autoStopLimit = 1;
    rig.Greet();
    for (int cycle = 0; cycle < 5; ++cycle) rig.worker.Step();
    EXPECT_EQ(rig.context.autoStopCounter.load(), 0u);
    EXPECT_EQ(rig.sink.drawn.load(), 5);
    EXPECT_EQ(rig.context.workerState.load(), WorkerState::Streaming);
}

TEST(AcquisitionWorker, PreparedCommandWhoseWriteTimesOutGoesOutNextCycle) {
    Rig rig(Controller());
    rig.Greet();
    rig.context.pendingCommand.Prepare(rig.Prepared(CMD_Z_PWR), CMD_Z_PWR);
    rig.faults.FailWrite(13, TransferResult::TimedOut);  // after the cycle's 12 requests
    rig.worker.Step();
    // The slot is given up after a successful write, not before it, and so the same command is
    // there for the next cycle to send.
    EXPECT_TRUE(rig.context.pendingCommand.IsPending());
    EXPECT_EQ(rig.PowerStep(), 0);
    EXPECT_EQ(rig.sink.drawn.load(), 1) << "a failed command write does not spoil the frame";
    rig.worker.Step();
    EXPECT_FALSE(rig.context.pendingCommand.IsPending());
    EXPECT_EQ(rig.PowerStep(), -1);
}

TEST(AcquisitionWorker, CommandPreparedWhileTheWorkerSendsIsNotLost) {
    Rig rig(Controller());
    rig.Greet();
    PendingCommand& slot = rig.context.pendingCommand;
    slot.Prepare(rig.Prepared(CMD_Z_PWR), CMD_Z_PWR);
    Report report;
    uint8_t code = 0;
    uint64_t taken = 0;
    ASSERT_TRUE(slot.Take(report, code, taken));
    slot.Prepare(rig.Prepared(CMD_E_PWR), CMD_E_PWR);  // a press while the first goes out
    // Release names the command that was taken. The slot has been filled again since, so the newer
    // command must stay; emptying the slot regardless would lose the second press.
    slot.Release(taken);
    EXPECT_TRUE(slot.IsPending());
    EXPECT_EQ(slot.Code(), CMD_E_PWR);
}

TEST(AcquisitionWorker, NoPacketsDrawsTheUnchangedFrame) {
    sim::ControllerOptions options = Controller();
    options.channelsA = 0;
    options.channelsB = 0;
    Rig rig(options);
    rig.Greet();
    EXPECT_EQ(rig.context.packetCount.load(), 0);
    // No packet is requested, so nothing overwrites this pattern, and with no last packet to fail
    // the cycle counts as good and is drawn.
    rig.context.frameBuffer.fill(7);
    rig.worker.Step();
    EXPECT_EQ(rig.sink.drawn.load(), 1);
    EXPECT_EQ(rig.sink.last[4095], 7);
    EXPECT_EQ(rig.context.workerState.load(), WorkerState::Streaming);
    EXPECT_EQ(rig.context.transferStatus.load(), kTransferOk);
}

TEST(AcquisitionWorker, RefreshTakesTheNextFrameAsReference) {
    // The signal has to change between frames. With the ramp, a reference taken once and one taken
    // in every cycle would look the same.
    Rig rig(Controller({}, sim::SignalKind::Touch));
    rig.Greet();
    rig.worker.Step();
    const FrameBuffer first = rig.context.frameBuffer;
    EXPECT_EQ(rig.context.referenceFrame, first);
    rig.worker.Step();
    ASSERT_NE(rig.context.frameBuffer, first) << "the touch signal changes from frame to frame";
    EXPECT_EQ(rig.context.referenceFrame, first);
    // Zero asks for a new reference. The worker copies the next frame it reads and then keeps that
    // copy, as the second step above shows for the first frame.
    rig.context.referenceTaken = 0;  // Refresh
    rig.worker.Step();
    EXPECT_EQ(rig.context.referenceFrame, rig.context.frameBuffer);
    EXPECT_NE(rig.context.referenceFrame, first);
}

TEST(AcquisitionWorker, CancelEndsRunWithOnlyAQuitThatIsOwed) {
    // A new Start cancels the old worker. Nothing more goes out, except the quit that a Pause
    // announced or that the Stopping state was about to send.
    enum class Before { Nothing, Pause, Stopping };
    struct Case {
        Before before;
        uint64_t reportsAfter;
        WorkerState stateAfter;
    };
    // An owed quit can be recorded in two places, the pending slot after a Pause or the Stopping
    // state once the slot has been emptied, and Run has to look at both. With nothing owed the
    // state is left as it was.
    const Case cases[] = {
        {Before::Nothing, 0, WorkerState::Streaming},
        {Before::Pause, 1, WorkerState::Idle},
        {Before::Stopping, 1, WorkerState::Idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.before));
        Rig rig(Controller());
        rig.Greet();
        if (c.before == Before::Pause) rig.context.pendingCommand.MarkQuit(CMD_QUIT);
        if (c.before == Before::Stopping) rig.context.workerState = WorkerState::Stopping;
        rig.worker.Cancel();
        const uint64_t before = rig.Received();
        EXPECT_EQ(rig.worker.Run(), 1);
        EXPECT_EQ(rig.Received(), before + c.reportsAfter);
        EXPECT_EQ(rig.context.workerState.load(), c.stateAfter);
        if (c.reportsAfter != 0) {
            EXPECT_EQ(rig.context.runFlag.load(), 0u);
            EXPECT_EQ(rig.context.transferStatus.load(), kTransferStopped);
            EXPECT_FALSE(rig.context.pendingCommand.IsPending());
        }
        rig.worker.Step();
        EXPECT_EQ(rig.Received(), before + c.reportsAfter) << "a cancelled cycle sends nothing";
    }
}

TEST(AcquisitionWorker, ALateReplyIsDroppedAndTheSessionGoesOn) {
    // A reply that comes after its time-out must not be taken for the answer to the next
    // request, or every later reply is paired with the wrong one. The handshake case counts
    // reports from the handshake; the packet case spoils packet 6 of the second frame.
    struct Case {
        const char* where;
        uint64_t spoiltReport;
    };
    // The second case is report 22: 3 for the greeting, 12 for the first frame, then the seventh
    // request of the second frame, which is packet 6 counted from 0.
    for (const Case& c : {Case{"handshake", 1}, Case{"middle packet", 3 + 12 + 7}}) {
        SCOPED_TRACE(c.where);
        Rig rig(Controller({{sim::FaultKind::Late, c.spoiltReport}}));
        ASSERT_EQ(rig.channel.Discover(0x1AAD, 0x000F), 1);
        rig.context.runFlag = 1;
        rig.context.workerState = WorkerState::Greeting;
        // An undisturbed greeting takes three steps. The spare ones leave room for the retry after
        // the late handshake, and the limit keeps a worker that never recovers from looping here.
        for (int i = 0; i < 6 && rig.context.workerState.load() != WorkerState::Streaming; ++i)
            rig.worker.Step();
        ASSERT_EQ(rig.context.workerState.load(), WorkerState::Streaming);
        const int drawn = rig.sink.drawn.load();
        for (int frame = 0; frame < 4; ++frame) rig.worker.Step();
        EXPECT_EQ(rig.context.workerState.load(), WorkerState::Streaming);
        // If the late reply were taken for the next answer, the shift would reach the last packet,
        // and the worker would go to Stopping with fewer than four frames drawn.
        EXPECT_EQ(rig.sink.drawn.load(), drawn + 4)
            << "a frame whose middle packet failed is still drawn, and the later ones are whole";
    }
}

}  // namespace
}  // namespace irtouch
