#pragma once
// Headless capture: Start and the acquisition worker without a window, for service over a remote
// shell and for tests. It prints what the status line would show, then a progress line every
// second, and after N drawn frames pauses and ends as Exit does.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/hid_platform.h"

namespace irtouch {

// How the capture tells the time and waits between two looks at the worker. The steady clock
// with a short sleep serves a real run; a test brings a clock that it moves itself, so that the
// stall limit and the progress lines follow the test's events and not the load on the machine.
struct CaptureClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void()> waitForNextLook;
};

CaptureClock SteadyCaptureClock();

struct CaptureOptions {
    uint64_t frames = 0;
    // With no frame drawn for this long (a controller that never finishes the handshake, whose
    // greeting the worker retries without end), the capture gives up.
    std::chrono::milliseconds stallLimit{15000};
    std::chrono::milliseconds progressInterval{1000};
    // Where the last drawn picture goes after the run, as PNG; empty for none. The screen
    // metrics the picture is drawn for; the client area is taken as the whole screen.
    std::string snapshotPath;
    int screenWidth = 1920;
    int screenHeight = 1080;
    CaptureClock clock = SteadyCaptureClock();
};

// Exit status: 0 after N frames; 1 when Start fails, the worker stops early or nothing arrives.
int RunHeadlessCapture(HidPlatform& platform, std::function<void()> census,
                       const CaptureOptions& options, std::FILE* out);

}  // namespace irtouch
