// Every fault the simulated controller can produce, at every phase of the viewer's session:
// the greeting, the three handshake exchanges, a first, middle and last stream packet, a
// prepared command and the quit. Each case checks the text or state the viewer ends in, that it
// never draws a frame whose last packet failed, and that nothing hangs (the test's time-out).
//
// The worker is stepped by hand, so every report lands at a known position: greeting 1,
// handshake 2, mode 3, device information 4, frame 1 at 5-16, frame 2 at 17-28, a prepared
// command at 29, frame 3 at 30-41, frame 4 at 42-53 (the Pause arrives during it) and the quit
// at 54. The default controller has 400 + 240 channels: 12 packets per frame.
//
// Time is simulated: the time-outs, late replies and pauses are waited out at no cost.

#include <gtest/gtest.h>

#include <atomic>

#include "sim/sim_bus.h"
#include "sim/sim_clock.h"
#include "viewer/acquisition/acquisition.h"
#include "viewer/acquisition/acquisition_texts.h"
#include "viewer/acquisition/acquisition_worker.h"

namespace irtouch {
namespace {

using namespace std::chrono_literals;

enum class Phase { Hello, Handshake, Mode, Info, FirstPacket, MiddlePacket, LastPacket,
                   Prepared, Quit };

struct PhaseCase {
    const char* name;
    Phase phase;
    uint64_t report;
};

const PhaseCase kPhases[] = {
    {"Hello", Phase::Hello, 1},
    {"Handshake", Phase::Handshake, 2},
    {"Mode", Phase::Mode, 3},
    {"DeviceInformation", Phase::Info, 4},
    {"FirstPacket", Phase::FirstPacket, 5},
    {"MiddlePacket", Phase::MiddlePacket, 11},
    {"LastPacket", Phase::LastPacket, 16},
    {"PreparedCommand", Phase::Prepared, 29},
    {"Quit", Phase::Quit, 54},
};

const sim::FaultKind kKinds[] = {sim::FaultKind::NoReply,   sim::FaultKind::Late,
                                 sim::FaultKind::BadHeader, sim::FaultKind::BadSum,
                                 sim::FaultKind::WrongCode, sim::FaultKind::WrongIndex,
                                 sim::FaultKind::WrongLength, sim::FaultKind::Unplug};

// What a spoilt reply amounts to for the viewer at a phase.
enum class Effect {
    None,  // the viewer does not judge what was spoilt (it checks no reply checksum; only stream
           // packets carry an index and a length; a prepared command's or the quit's reply is
           // not compared with anything)
    Fail,  // the exchange fails: a reply it refuses, no reply, a late one
    Gone,  // the controller leaves the bus
};

bool IsPacket(Phase p) {
    return p == Phase::FirstPacket || p == Phase::MiddlePacket || p == Phase::LastPacket;
}

Effect EffectOf(sim::FaultKind kind, Phase phase) {
    switch (kind) {
        case sim::FaultKind::Unplug: return Effect::Gone;
        case sim::FaultKind::BadSum: return Effect::None;
        case sim::FaultKind::WrongIndex:
        case sim::FaultKind::WrongLength: return IsPacket(phase) ? Effect::Fail : Effect::None;
        default: break;
    }
    if (phase == Phase::Prepared || phase == Phase::Quit) return Effect::None;
    return Effect::Fail;
}

struct CountingSink final : FrameSink {
    std::atomic<int> drawn{0};
    void DrawSignalGrid(uint8_t, const FrameBuffer&) override { ++drawn; }
};

struct Rig {
    explicit Rig(const sim::Fault& fault) {
        sim::ControllerOptions options;
        options.latencyUs = 0;
        options.faults = {fault};
        bus.AddController(options);
        EXPECT_EQ(channel.Discover(0x1AAD, 0x000F), 1);
    }
    // One streaming cycle, unless the worker has ended.
    void Frame() {
        if (context.runFlag.load() != 0) worker.Step();
    }

    sim::SimClock clock;
    sim::SimBus bus{clock};
    HidChannel channel{bus, ChannelKind::Viewer};
    AcquisitionContext context;
    CountingSink sink;
    ViewerCommands commands{channel, context};
    AcquisitionWorker worker{channel, commands, context, &sink, clock};
};

class ViewerFaultMatrix : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(ViewerFaultMatrix, EveryFaultKind) {
    const PhaseCase& at = GetParam();
    for (sim::FaultKind kind : kKinds) {
        SCOPED_TRACE(sim::ToString(kind));
        const Effect effect = EffectOf(kind, at.phase);
        const sim::Fault fault{kind, at.report};

        if (at.phase == Phase::Hello) {
            // Start greets the controller itself; the worker is never started here.
            sim::ControllerOptions options;
            options.latencyUs = 0;
            options.faults = {fault};
            sim::SimClock clock;
            sim::SimBus bus(clock);
            bus.AddController(options);
            HidChannel channel(bus, ChannelKind::Viewer);
            AcquisitionContext context;
            Acquisition acquisition(channel, context, nullptr);
            bool started = false;
            acquisition.SetThreadLauncher([&](std::thread&, std::function<void()>) {
                started = true;
                return true;
            });
            const ControlUpdate update = acquisition.StartAcquisition();
            EXPECT_EQ(update.status, effect == Effect::None ? kTextBaseSignal : kTextHandshakeFailure);
            EXPECT_EQ(started, effect == Effect::None);
            if (effect != Effect::None) {
                EXPECT_EQ(context.workerState.load(), WorkerState::Idle);
            }
            continue;
        }

        Rig rig(fault);
        ASSERT_TRUE(rig.commands.SendCommand(CMD_HELLO));
        ASSERT_EQ(rig.commands.ReadReply(), REPLY_HELLO);
        rig.context.runFlag = 1;
        rig.context.workerState = WorkerState::Greeting;
        // A failed handshake exchange is retried; the fault spoils one report only.
        for (int i = 0; i < 6 && rig.context.workerState.load() != WorkerState::Streaming; ++i)
            rig.worker.Step();
        const bool handshake = at.phase == Phase::Handshake || at.phase == Phase::Mode ||
                               at.phase == Phase::Info;
        if (handshake && effect == Effect::Gone) {
            // Retried without end: the worker stays in the phase, nothing is drawn.
            EXPECT_NE(rig.context.workerState.load(), WorkerState::Streaming);
            EXPECT_EQ(rig.sink.drawn.load(), 0);
            EXPECT_FALSE(rig.channel.connected());
            continue;
        }
        ASSERT_EQ(rig.context.workerState.load(), WorkerState::Streaming);

        rig.Frame();  // frame 1
        Report zPower;
        BeginReport(zPower, kCommandFill, CMD_Z_PWR);
        SealReport(zPower);
        rig.context.pendingCommand.Prepare(zPower, CMD_Z_PWR);
        rig.Frame();  // frame 2, then the prepared command
        rig.Frame();  // frame 3
        rig.context.pendingCommand.MarkQuit(CMD_QUIT);
        rig.Frame();  // frame 4: read, not drawn, turns into Stopping
        rig.Frame();  // the quit

        int drawn = 3;
        WorkerState state = WorkerState::Idle;
        uint8_t status = kTransferStopped;
        if (effect == Effect::Gone) {
            // Every later transfer fails: the first frame after the controller left ends the
            // worker, whose quit cannot be written.
            drawn = at.phase == Phase::Prepared ? 2 : at.phase == Phase::Quit ? 3 : 0;
            if (at.phase != Phase::Quit) {
                state = WorkerState::Stopping;
                status = kTransferOk;
            }
        } else if (effect == Effect::Fail && at.phase == Phase::LastPacket) {
            drawn = 0;  // the first frame's last packet failed: stopped, quit written
        }
        EXPECT_EQ(rig.sink.drawn.load(), drawn);
        EXPECT_EQ(rig.context.workerState.load(), state);
        EXPECT_EQ(rig.context.transferStatus.load(), status);
        EXPECT_EQ(rig.context.runFlag.load(), 0u) << "the worker has ended";
        if (drawn == 3 && state == WorkerState::Idle) {
            EXPECT_FALSE(rig.context.pendingCommand.IsPending()) << "the quit went out";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Phases, ViewerFaultMatrix, ::testing::ValuesIn(kPhases),
                         [](const ::testing::TestParamInfo<PhaseCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace irtouch
