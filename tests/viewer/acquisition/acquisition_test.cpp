// Start, Pause and the worker thread: what the handlers do to the controls, and that there is
// never more than one worker on the channel.

#include "viewer/acquisition/acquisition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/transcript.h"
#include "sim/sim_bus.h"
#include "sim/sim_clock.h"
#include "viewer/acquisition/acquisition_texts.h"
#include "tests/support/temp_folder.h"

namespace irtouch {
namespace {

using namespace std::chrono_literals;

// How long a test waits for something that must happen. Generous, since the machines running
// the suite are shared and sanitizers slow everything down: it only bounds a test that would
// otherwise hang, and a passing test never waits for it.
constexpr auto kEventLimit = 30s;

bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct CountingSink final : FrameSink {
    std::atomic<int> drawn{0};
    void DrawSignalGrid(uint8_t, const FrameBuffer&) override { ++drawn; }
};

const int kTestAndDisplayControls[] = {IDC_PAUSE, IDC_LEFT, IDC_FTF, IDC_RIGHT, IDC_REFRESH,
                                       IDC_Z_PWR, IDC_E_PWR, IDC_Z_AGC, IDC_E_AGC, IDC_XO,
                                       IDC_YO, IDC_RELDIFF, IDC_ABSDIFF, IDC_PERCENT,
                                       IDC_ABS_VALUE, IDC_ABSDIFF_VALUE, IDC_ABS};

struct Viewer {
    // A simulated clock serves only a test in which no worker starts: the worker's thread is
    // not one the clock knows of.
    explicit Viewer(std::vector<sim::Fault> faults = {}, bool controller = true,
                    WaitClock& clock = SteadyWaitClock())
        : bus(clock) {
        if (controller) {
            sim::ControllerOptions options;
            options.latencyUs = 0;
            options.faults = std::move(faults);
            bus.AddController(options);
        }
        acquisition.SetCensus([this] { ++censuses; });
        acquisition.SetCommandPause(1ms);
    }
    bool WaitForFrames(int n) {
        return WaitUntil([&] { return sink.drawn.load() >= n; });
    }

    sim::SimBus bus;
    HidChannel channel{bus, ChannelKind::Viewer};
    AcquisitionContext context;
    CountingSink sink;
    Acquisition acquisition{channel, context, &sink};
    int censuses = 0;
};

void ExpectStoppedControls(const ControlUpdate& update) {
    EXPECT_EQ(update.EnabledAfter(IDC_START), true);
    EXPECT_EQ(update.EnabledAfter(IDC_EXIT), true);
    for (int id : kTestAndDisplayControls) EXPECT_EQ(update.EnabledAfter(id), false) << id;
}

// The window's first search and Start find the same controller: the first of the viewer's
// identities that is attached, whatever order the bus lists them in. The search alone takes no
// census and greets nobody.
TEST(FindController, TakesTheViewersIdentitiesInTheirOrder) {
    Viewer v({}, false);
    EXPECT_EQ(v.acquisition.FindController(), std::nullopt);
    EXPECT_FALSE(v.channel.connected());
    for (const uint16_t vendorId : {0x8342, 0x1FF7}) {
        sim::ControllerOptions options;
        options.vendorId = vendorId;
        options.productId = vendorId == 0x8342 ? 0x010A : 0x0001;
        options.latencyUs = 0;
        v.bus.AddController(options);
    }
    EXPECT_EQ(v.acquisition.FindController(), std::optional<uint16_t>(0x1FF7));
    EXPECT_TRUE(v.channel.connected());
    EXPECT_EQ(v.censuses, 0);
    EXPECT_EQ(v.context.workerState.load(), WorkerState::Idle);
}

TEST(StartAcquisition, WithoutAControllerStartsNoWorker) {
    Viewer v({}, false);
    v.context.deviceVariant = 0x100;
    const ControlUpdate update = v.acquisition.StartAcquisition();
    EXPECT_EQ(update.status, kTextNoDevice);
    ExpectStoppedControls(update);
    EXPECT_FALSE(v.acquisition.WorkerRunning());
    EXPECT_EQ(v.censuses, 1);
    EXPECT_EQ(v.context.workerState.load(), WorkerState::Idle);
    EXPECT_EQ(v.context.deviceVariant.load(), 0u);
}

TEST(StartAcquisition, ControllerThatNeverAnswersHelloLeavesTheControlsAlone) {
    sim::SimClock clock;
    Viewer v({{sim::FaultKind::NoReply, 1}}, true, clock);
    const ControlUpdate update = v.acquisition.StartAcquisition();
    EXPECT_EQ(update.status, kTextHandshakeFailure);
    EXPECT_TRUE(update.enabling.empty());
    EXPECT_FALSE(update.invalidateWindow);
    EXPECT_FALSE(v.acquisition.WorkerRunning());
    EXPECT_EQ(v.context.workerState.load(), WorkerState::Idle);
}

TEST(StartAcquisition, SuccessStreamsAndEnablesTheTestControls) {
    Viewer v;
    v.context.autoStopCounter = 99;
    v.context.pendingCommand.MarkQuit(CMD_QUIT);
    const ControlUpdate update = v.acquisition.StartAcquisition();
    EXPECT_EQ(update.status, kTextBaseSignal);
    EXPECT_TRUE(update.invalidateWindow);
    EXPECT_EQ(update.EnabledAfter(IDC_START), false);
    EXPECT_EQ(update.EnabledAfter(IDC_FTF), false);
    EXPECT_EQ(update.EnabledAfter(IDC_EXIT), true);
    for (int id : kTestAndDisplayControls) {
        if (id == IDC_FTF) continue;
        EXPECT_EQ(update.EnabledAfter(id), true) << id;
    }
    EXPECT_TRUE(v.WaitForFrames(3));
    EXPECT_EQ(v.context.Framing(), FramingMode::Checked);

    const ControlUpdate paused = v.acquisition.PauseAcquisition();
    EXPECT_EQ(paused.status, kTextExitedTestMode);
    ExpectStoppedControls(paused);
    ASSERT_TRUE(v.acquisition.WaitForWorker(kEventLimit));
    EXPECT_EQ(v.context.workerState.load(), WorkerState::Idle);
    EXPECT_EQ(v.context.transferStatus.load(), kTransferStopped);
}

TEST(StartAcquisition, ThreadThatCannotBeCreated) {
    Viewer v;
    v.acquisition.SetThreadLauncher([](std::thread&, std::function<void()>) { return false; });
    const ControlUpdate update = v.acquisition.StartAcquisition();
    EXPECT_EQ(update.status, kTextThreadFailed);
    EXPECT_EQ(update.EnabledAfter(IDC_START), true);
    EXPECT_EQ(update.EnabledAfter(IDC_PAUSE), false);
    EXPECT_EQ(update.EnabledAfter(IDC_Z_AGC), std::nullopt) << "Z-AGC keeps its state";
    EXPECT_EQ(update.EnabledAfter(IDC_E_AGC), std::nullopt) << "E-AGC keeps its state";
    EXPECT_EQ(v.context.runFlag.load(), 0u);
    EXPECT_EQ(v.context.workerState.load(), WorkerState::Idle);
}

TEST(StartAcquisition, StartWhileTheOldWorkerRunsNeverLeavesTwoWorkers) {
    Viewer v;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    v.acquisition.SetThreadLauncher([&](std::thread& thread, std::function<void()> body) {
        thread = std::thread([&, body] {
            const int now = ++running;
            int seen = mostAtOnce.load();
            while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
            }
            body();
            --running;
        });
        return true;
    });

    ASSERT_EQ(v.acquisition.StartAcquisition().status, kTextBaseSignal);
    ASSERT_TRUE(v.WaitForFrames(2));
    // Start again while streaming, and right after a Pause.
    ASSERT_EQ(v.acquisition.StartAcquisition().status, kTextBaseSignal);
    v.acquisition.PauseAcquisition();
    ASSERT_EQ(v.acquisition.StartAcquisition().status, kTextBaseSignal);
    const int drawn = v.sink.drawn.load();
    EXPECT_TRUE(v.WaitForFrames(drawn + 3)) << "the last Start streams";
    v.acquisition.PauseAcquisition();
    ASSERT_TRUE(v.acquisition.WaitForWorker(kEventLimit));
    EXPECT_EQ(mostAtOnce.load(), 1);
    EXPECT_EQ(running.load(), 0);
}

std::chrono::nanoseconds ProcessCpuTime() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

TEST(AcquisitionWorker, AControllerLostDuringTheHandshakeCostsNoProcessorTime) {
    // The controller answers the greeting, then leaves the bus at the handshake: every later
    // attempt fails at once. The retries go on, paced, so the worker sleeps between them. The
    // bound is on processor time, which a loaded machine can only make smaller.
    Viewer v({{sim::FaultKind::Unplug, 2}});
    ASSERT_EQ(v.acquisition.StartAcquisition().status, kTextBaseSignal);
    const auto before = ProcessCpuTime();
    std::this_thread::sleep_for(2s);
    const auto spent = ProcessCpuTime() - before;
    EXPECT_LT(spent, 250ms) << "a spinning worker spends about as much as the time waited";
    EXPECT_TRUE(v.acquisition.WorkerRunning()) << "the handshake is still retried";
    EXPECT_EQ(v.context.workerState.load(), WorkerState::Greeting);
    v.acquisition.StopWorker();  // wakes the worker from its wait between attempts
    EXPECT_FALSE(v.acquisition.WorkerRunning());
}

// The codes of every report the host wrote, in order, from a transcript.
std::vector<int> CodesWritten(const std::string& path) {
    std::ifstream in(path);
    std::vector<int> codes;
    for (std::string line; std::getline(in, line);) {
        const size_t arrow = line.find(" > ");
        if (arrow == std::string::npos) continue;
        // " > 05 4A 57 CC": the code is the fourth byte.
        codes.push_back(std::stoi(line.substr(arrow + 3 + 9, 2), nullptr, 16));
    }
    return codes;
}

TEST(StartAcquisition, StartRightAfterPauseLetsTheOldWorkerSendItsQuit) {
    // At the default latency a frame takes a few dozen milliseconds, so the new Start arrives
    // while the old worker is still reading the frame in which it would have seen the Pause.
    const test::TempFolder folder;
    const std::string trace = folder.File("quit-after-pause.trace");
    sim::ControllerOptions options;
    options.latencyUs = 1000;
    sim::SimBus bus;
    bus.AddController(options);
    Transcript transcript(trace);
    ASSERT_TRUE(transcript.IsOpen()) << transcript.Error();
    TracingHidPlatform tracing(bus, transcript);
    HidChannel channel(tracing, ChannelKind::Viewer);
    AcquisitionContext context;
    CountingSink sink;
    Acquisition acquisition(channel, context, &sink);
    acquisition.SetCommandPause(1ms);

    ASSERT_EQ(acquisition.StartAcquisition().status, kTextBaseSignal);
    ASSERT_TRUE(WaitUntil([&] { return sink.drawn.load() >= 2; }));
    acquisition.PauseAcquisition();
    ASSERT_EQ(acquisition.StartAcquisition().status, kTextBaseSignal);
    acquisition.PauseAcquisition();
    ASSERT_TRUE(acquisition.WaitForWorker(kEventLimit));

    const std::vector<int> codes = CodesWritten(trace);
    std::remove(trace.c_str());
    std::vector<int> hellosAndQuits;
    for (int code : codes)
        if (code == CMD_HELLO || code == CMD_QUIT) hellosAndQuits.push_back(code);
    EXPECT_EQ(hellosAndQuits, (std::vector<int>{CMD_HELLO, CMD_QUIT, CMD_HELLO, CMD_QUIT}))
        << "each Pause's quit reaches the controller before the next greeting";
}

}  // namespace
}  // namespace irtouch
