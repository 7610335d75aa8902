#include "viewer/app/headless_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "sim/sim_bus.h"
#include "viewer/app/command_line.h"

namespace irtouch {
namespace {

using namespace std::chrono_literals;

struct Captured {
    int status;
    std::string text;
};

Captured Capture(const std::string& simulate, uint64_t frames,
                 std::chrono::milliseconds stall = 15000ms) {
    sim::SimOptionsResult parsed = sim::ParseSimOptions(simulate);
    EXPECT_TRUE(parsed.options) << parsed.error;
    sim::SimBus bus(*parsed.options);
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    CaptureOptions options;
    options.frames = frames;
    options.stallLimit = stall;
    Captured result;
    result.status = RunHeadlessCapture(bus, nullptr, options, out);
    std::fclose(out);
    result.text.assign(buffer, size);
    std::free(buffer);
    return result;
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

TEST(HeadlessCapture, FailuresEndWithTheStatusTextAndANonZeroStatus) {
    struct Case {
        const char* simulate;
        const char* expected;
    };
    const Case cases[] = {
        {"vid=0x1234,latency_us=0", "No device connected, please try again......"},
        {"latency_us=0,fault=unplug@20", "The worker stopped after 1 frames (state Stopping"},
        // The handshake is retried without end; the capture gives up on it.
        {"latency_us=0,fault=noreply@2", "No frame for 300 ms (state Greeting)"},
    };
    for (const Case& c : cases) {
        const Captured result = Capture(c.simulate, 1000, 300ms);
        EXPECT_EQ(result.status, 1) << c.simulate;
        EXPECT_NE(result.text.find(c.expected), std::string::npos) << result.text;
    }
}

TEST(ViewerCommandLine, OptionsAndRefusals) {
    const auto ok = ParseViewerCommandLine(
        {"--simulate=variant=0", "--trace", "/tmp/x", "--frames", "200"});
    EXPECT_TRUE(ok.error.empty()) << ok.error;
    EXPECT_TRUE(ok.options.backend.simulate);
    EXPECT_EQ(ok.options.backend.simulateOptions, "variant=0");
    EXPECT_EQ(ok.options.backend.tracePath, "/tmp/x");
    EXPECT_EQ(ok.options.frames, 200u);
    EXPECT_EQ(ParseViewerCommandLine({"--frames=7"}).options.frames, 7u);

    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"--frames"}, "--frames needs"},    {{"--frames", "0"}, "--frames needs"},
        {{"--frames", "12x"}, "'12x'"},      {{"--frames", "-3"}, "'-3'"},
        {{"--trace"}, "--trace needs"},      {{"--colour"}, "unknown option '--colour'"},
    };
    for (const auto& [args, message] : refused) {
        const auto result = ParseViewerCommandLine(args);
        EXPECT_NE(result.error.find(message), std::string::npos) << result.error;
    }
}

}  // namespace
}  // namespace irtouch
