#include "viewer/app/headless_capture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/transcript.h"
#include "sim/sim_bus.h"
#include "tests/support/temp_folder.h"
#include "tests/support/system_files.h"
#include "viewer/display/viewer_pipeline.h"
#include "tests/support/memory_file.h"

namespace irtouch {
namespace {

using namespace std::chrono_literals;

// Time as the test moves it: it stands still, or moves by a fixed step at every look the capture
// takes at the worker, however long the machine takes between two looks. Either way the stall
// limit and the progress lines depend only on what the worker has done.
class TestClock {
public:
    explicit TestClock(std::chrono::milliseconds step = 0ms) : m_step(step) {}

    CaptureClock Hooks() {
        return {[this] { return m_now; },
                [this](CaptureWake&) {
                    m_now += m_step;
                    // Only to leave the processor to the worker; nothing is timed by it.
                    std::this_thread::sleep_for(1ms);
                }};
    }

private:
    std::chrono::steady_clock::time_point m_now{};
    const std::chrono::milliseconds m_step;
};

struct Captured {
    int status;
    std::string text;
};

// A capture on a simulated bus; `tracePath` non-empty puts a transcript between the two.
Captured Capture(const std::string& simulate, CaptureOptions options, TestClock& clock,
                 const std::string& tracePath = "") {
    sim::SimOptionsResult parsed = sim::ParseSimOptions(simulate);
    EXPECT_TRUE(parsed.options) << parsed.error;
    sim::SimBus bus(*parsed.options);
    std::optional<Transcript> transcript;
    std::optional<TracingHidPlatform> tracing;
    if (!tracePath.empty()) {
        transcript.emplace(tracePath);
        EXPECT_TRUE(transcript->IsOpen()) << transcript->Error();
        tracing.emplace(bus, *transcript);
        options.transcript = &*transcript;
    }
    HidPlatform& platform = tracing ? static_cast<HidPlatform&>(*tracing) : bus;
    test::MemoryFile memory;
    options.clock = clock.Hooks();
    Captured result;
    result.status = RunHeadlessCapture(platform, nullptr, options, memory.file);
    result.text = memory.Take();
    return result;
}

Captured Capture(const std::string& simulate, uint64_t frames) {
    CaptureOptions options;
    options.frames = frames;
    TestClock still;
    return Capture(simulate, options, still);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(HeadlessCapture, StreamsTheFramesThenPausesAndExitsCleanly) {
    const Captured c = Capture("latency_us=0,variant=0", 25);
    EXPECT_EQ(c.status, 0) << c.text;
    EXPECT_EQ(c.text.rfind("It is outputing base signal......\n", 0), 0u) << c.text;
    EXPECT_NE(c.text.find("400 + 240 channels, plain framing, 12 packets"), std::string::npos);
    EXPECT_NE(c.text.find("\n25 frames\nThe device has exited the test mode......\n"),
              std::string::npos)
        << c.text;
}

// A run that keeps no picture draws none: every frame still reaches the observer, and a picture
// asked for anyway has nothing to show.
TEST(HeadlessCapture, WithoutDrawingEveryFrameStillReachesTheObserver) {
    const test::TempFolder folder;
    CaptureOptions options;
    options.frames = 12;
    options.draw = false;
    options.screenWidth = options.screenHeight = 16384;
    options.snapshotPath = folder.File("none.png");
    std::atomic<int> observed{0};
    std::atomic<bool> pictured{false};
    options.frameObserver = [&](ViewerPipeline& pipeline) {
        ++observed;
        if (!pipeline.Presenter().BackBuffer().image.isNull()) pictured = true;
    };
    TestClock still;
    const Captured c = Capture("latency_us=0", options, still);
    EXPECT_EQ(observed.load(), 12) << c.text;
    EXPECT_FALSE(pictured.load());
    EXPECT_TRUE(Contains(c.text, "No picture was drawn; " + options.snapshotPath + " not written"))
        << c.text;
}

TEST(HeadlessCapture, FailuresEndWithTheStatusTextAndANonZeroStatus) {
    struct Case {
        const char* simulate;
        std::chrono::milliseconds clockStep;
        const char* expected;
    };
    const Case cases[] = {
        {"vid=0x1234,latency_us=0", 0ms, "No device connected, please try again......"},
        // Time stands still, so only the worker's own end can end the capture.
        {"latency_us=0,fault=unplug@20", 0ms, "Streaming ended after 1 frames: the controller stopped answering or was removed ("},
        // The controller leaves the bus at the handshake, which the worker then retries without
        // end: time moves, and the capture gives up on it.
        {"latency_us=0,fault=unplug@2", 100ms, "No frame for 300 ms while greeting the controller; giving up"},
    };
    for (const Case& c : cases) {
        CaptureOptions options;
        options.frames = 1000;
        options.stallLimit = 300ms;
        TestClock clock(c.clockStep);
        const Captured result = Capture(c.simulate, options, clock);
        EXPECT_EQ(result.status, 1) << c.simulate;
        EXPECT_TRUE(Contains(result.text, c.expected)) << result.text;
    }
}

// The window's user unticks Auto Stop for a long run; the capture has no box to untick.
TEST(HeadlessCapture, MoreFramesThanTheAutoStopLimitTurnAutoStopOff) {
    const struct {
        uint64_t frames;
        bool autoStopOff;
    } cases[] = {{8, true}, {5, false}};
    for (const auto& c : cases) {
        CaptureOptions options;
        options.frames = c.frames;
        options.autoStopLimit = 5;
        TestClock still;
        const Captured result = Capture("latency_us=0", options, still);
        EXPECT_EQ(result.status, 0) << result.text;
        EXPECT_TRUE(Contains(result.text, "\n" + std::to_string(c.frames) + " frames\n"))
            << result.text;
        EXPECT_EQ(Contains(result.text, "Auto Stop is off for this capture: " +
                                            std::to_string(c.frames) +
                                            " frames are more than its limit of 5\n"),
                  c.autoStopOff)
            << result.text;
    }
}

// /dev/full opens like any file and refuses every write as a full disk does. A named pipe that
// nothing reads from is refused at once, which ends the capture rather than holding it.
TEST(HeadlessCapture, APictureTranscriptOrRecordingThatCannotBeWrittenFailsTheCapture) {
    const bool full = !test::FullDevice().empty();
    const std::string noSpace = std::strerror(ENOSPC);
    const test::TempFolder folder;
    const std::string picture = folder.File("capture.png");
    const std::string pipe = folder.File("out.pipe");
    if (!test::MakeNamedPipe(pipe)) GTEST_SKIP() << "this system has no named pipes";
    const std::string noReader = pipe + ": a named pipe that no program is reading from\n";
    const struct {
        std::string snapshot, trace, record;
        int status;
        std::string expected;
    } cases[] = {
        {picture, "", "", 0, "Picture written to " + picture + "\n"},
        {"/dev/full", "", "", 1, "Cannot write the picture: /dev/full: " + noSpace + "\n"},
        {"", "/dev/full", "", 1, "Cannot write the transcript: /dev/full: " + noSpace + "\n"},
        {pipe, "", "", 1, "Cannot write the picture: " + noReader},
        {"", "", pipe, 1, "Cannot write the recording: " + noReader},
    };
    for (const auto& c : cases) {
        if (!full && (c.snapshot == "/dev/full" || c.trace == "/dev/full")) continue;
        CaptureOptions options;
        options.frames = 3;
        options.snapshotPath = c.snapshot;
        options.recordPath = c.record;
        TestClock still;
        const Captured result = Capture("latency_us=0,signal=ramp", options, still, c.trace);
        EXPECT_EQ(result.status, c.status) << result.text;
        EXPECT_TRUE(Contains(result.text, c.expected)) << result.text;
        EXPECT_EQ(Contains(result.text, "written to"), c.status == 0) << result.text;
    }
    std::ifstream written(picture, std::ios::binary);
    std::string magic(8, '\0');
    written.read(magic.data(), 8);
    EXPECT_EQ(magic, "\x89PNG\r\n\x1A\n");
    std::remove(picture.c_str());
}

// The recording's target is made before anything streams, so one that cannot be written ends
// the run before the controller is greeted; a recording that fails later (a full disk) ends the
// run when it happens, not after every frame.
TEST(HeadlessCapture, ARecordingThatCannotBeWrittenEndsTheRunWhenItFails) {
    const test::TempFolder folder;
    const std::string nowhere = folder.File("no-such-folder/r.dircd");
    CaptureOptions options;
    options.frames = 3;
    options.recordPath = nowhere;
    TestClock still;
    const Captured early = Capture("latency_us=0,signal=ramp", options, still);
    EXPECT_EQ(early.status, 1);
    EXPECT_TRUE(Contains(early.text, "Cannot write the recording: " + nowhere + ": " +
                                         std::strerror(ENOENT) + "\n"))
        << early.text;
    EXPECT_FALSE(Contains(early.text, "Device information")) << "nothing was streamed";

    if (test::FullDevice().empty()) GTEST_SKIP() << "no /dev/full here";
    // The controller would leave after 2000 reports (some 160 frames); a run that went on
    // streaming after the failure would end only there.
    options.frames = 100000;
    options.recordPath = "/dev/full";
    const Captured full = Capture("latency_us=0,signal=ramp,fault=unplug@2000", options, still);
    EXPECT_EQ(full.status, 1);
    EXPECT_TRUE(Contains(full.text, "Cannot write the recording: ")) << full.text;
    EXPECT_FALSE(Contains(full.text, "Streaming ended after")) << full.text;
}

}  // namespace
}  // namespace irtouch
