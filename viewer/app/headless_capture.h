#pragma once
// Headless capture: Start and the acquisition worker without a window, for service over a remote
// shell and for tests. It prints what the status line would show, then a progress line every
// second, and after N drawn frames pauses and ends as Exit does.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/device_lister.h"
#include "platform/hid_platform.h"
#include "platform/transcript.h"
#include "viewer/acquisition/acquisition_context.h"
#include "viewer/display/display_settings.h"

class QImage;

namespace irtouch {
class ViewerPipeline;
}

namespace irtouch {

inline constexpr std::chrono::milliseconds kCaptureStallLimit{15000};

// What wakes the capture's loop before its next look is due: the worker's notice that the last
// wanted frame is done or that device information arrived, which the loop acts on at once.
class CaptureWake {
public:
    void Notify();
    // Returns when notified (the notice is then taken) or when `timeout` has passed.
    void WaitFor(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_notified = false;
};

// How the capture tells the time and waits between two looks at the worker. The steady clock
// waits for a notice or a tenth of a second, so the loop wakes about ten times a second while
// frames stream, never once per frame; a test brings a clock that it moves itself, so that the
// stall limit and the progress lines follow the test's events and not the load on the machine.
struct CaptureClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(CaptureWake&)> waitForNextLook;
};

CaptureClock SteadyCaptureClock();

struct CaptureOptions {
    uint64_t frames = 0;  // 0: until stopped (a recording streamed to the standard output)
    // With no frame drawn for this long (a controller that never finishes the handshake, whose
    // greeting the worker retries without end), the capture gives up.
    std::chrono::milliseconds stallLimit = kCaptureStallLimit;
    std::chrono::milliseconds progressInterval{1000};
    // The Auto Stop limit the run starts with, as the window's edit box starts with it. A
    // capture of more frames than that could never end well, and there is no check box to
    // untick, so the capture turns Auto Stop off itself and says so.
    uint32_t autoStopLimit = kDefaultAutoStopLimit;
    // Where the last drawn picture goes after the run, as PNG; empty for none. The screen
    // metrics the picture is drawn for; the client area is taken as the whole screen.
    std::string snapshotPath;
    // False: no picture is drawn at all, for a run that keeps none (a check of every controller
    // at once, where a picture each would cost memory and time for nothing).
    bool draw = true;
    int screenWidth = 1920;
    int screenHeight = 1080;
    // Where the drawn frames are recorded (a .dircd file); empty for none. The recording
    // begins when the controller has told its device information, before the first frame.
    std::string recordPath;
    std::string programVersion;  // written into the recording's header
    // The transcript the run writes, or null: a line it could not write fails the capture.
    const Transcript* transcript = nullptr;
    // Called on the worker thread after each of the N frames has been drawn, with the pipeline
    // whose context's frameBuffer and referenceFrame hold the frame and its reference, and whose
    // channel has the controller open; empty for none.
    std::function<void(ViewerPipeline&)> frameObserver;
    // Called after the worker has ended, on the picture about to be written to snapshotPath,
    // with the display settings it was drawn for; empty for none.
    std::function<void(QImage&, const DisplaySettings&)> markSnapshot;
    CaptureClock clock = SteadyCaptureClock();
    // The signal that asks the capture to end at its next look (its worker ends as Exit ends
    // it, the recording at a whole frame), or 0; empty: never.
    std::function<int()> stopSignal;
    // Where the lines that say why a run failed go; null: with the others.
    std::FILE* errors = nullptr;
};

// The device-information line as the window's field would show it, printed to `out` each time it
// is called (the census of `lister`), with the census's message when it has one.
std::function<void()> ConsoleCensus(DeviceLister& lister, std::FILE* out);

// How a capture ended: its exit status, and for a failure the first failure it said, which is
// the reason it gave no result.
struct CaptureResult {
    int status = 0;
    std::string reason;
};

CaptureResult CaptureHeadless(HidPlatform& platform, std::function<void()> census,
                              const CaptureOptions& options, std::FILE* out);

// Exit status: 0 after N frames, or when the reader of a recording streamed to the standard
// output left; 128 + the signal's number when a stop signal ended it; 1 when Start fails, the
// worker stops early, nothing arrives, or the picture, the recording or the transcript could not
// be written.
int RunHeadlessCapture(HidPlatform& platform, std::function<void()> census,
                       const CaptureOptions& options, std::FILE* out);

}  // namespace irtouch
