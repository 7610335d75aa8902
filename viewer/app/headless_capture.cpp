#include "viewer/app/headless_capture.h"

#include <atomic>
#include <cstdarg>
#include <thread>

#include "composition/stop_signals.h"
#include "link/device_census.h"
#include "platform/printable_text.h"
#include "viewer/acquisition/acquisition_texts.h"
#include "composition/output_files.h"
#include "viewer/app/png_file.h"
#include "viewer/display/viewer_pipeline.h"

namespace irtouch {

namespace {

using Clock = std::chrono::steady_clock;

// A printf format as a string.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// The capture's lines as it says them, and the first failure among them, which is the reason a
// run gave no result: the caller builds its reports from that, not from the printed text.
class CaptureLines {
public:
    CaptureLines(std::FILE* out, std::FILE* errors)
        : m_out(out), m_errors(errors != nullptr ? errors : out) {}
    void Say(const std::string& line) { Write(m_out, line); }
    // A line that says why the run failed; returns false, for the caller to return.
    bool Fail(const std::string& line) {
        Error(line);
        if (m_reason.empty()) m_reason = line;
        return false;
    }
    // A line that belongs with the errors, without being the reason.
    void Error(const std::string& line) { Write(m_errors, line); }
    const std::string& Reason() const { return m_reason; }

private:
    static void Write(std::FILE* file, const std::string& line) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fflush(file);
    }
    std::FILE* m_out;
    std::FILE* m_errors;
    std::string m_reason;
};

// What the worker was doing, in the words of someone watching the controller.
const char* Doing(WorkerState state) {
    switch (state) {
        case WorkerState::Idle: return "before the controller was greeted";
        case WorkerState::Greeting: return "while greeting the controller";
        case WorkerState::ModeRequest: return "while switching the controller to its sensor output";
        case WorkerState::InfoRequest: return "while asking the controller for its device information";
        case WorkerState::Streaming: return "while streaming";
        case WorkerState::Stopping: return "while stopping";
    }
    return "";
}

void PrintDeviceInfo(const AcquisitionContext& context, std::FILE* out) {
    const DeviceInfo info = context.deviceInfo.Load();
    std::fprintf(out, "Device information: %u + %u channels, %s framing, %u packets a frame\n",
                 info.channelsA(), info.channelsB(),
                 context.Framing() == FramingMode::Checked ? "checked" : "plain",
                 context.packetCount.load());
    std::fflush(out);
}

// The picture of the last drawn frame to `path`; false, with the reason printed, when there is
// none or it cannot be written.
bool WriteSnapshot(ViewerPipeline& pipeline, const CaptureOptions& options, CaptureLines& out) {
    const std::string& path = options.snapshotPath;
    const std::string shown = PrintableText(path);
    FramePresenter& presenter = pipeline.Presenter();
    presenter.TakeLatest();
    if (presenter.Front().isNull()) return out.Fail("No picture was drawn; " + shown + " not written");
    QImage picture = presenter.Front();
    if (options.markSnapshot) options.markSnapshot(picture, pipeline.Display().Load());
    const std::string failure = WritePngFile(picture, path);
    if (!failure.empty()) return out.Fail("Cannot write the picture: " + shown + ": " + failure);
    out.Say("Picture written to " + shown);
    return true;
}

// Closes the recording and says what went into it; false, with the reason, when it could not
// be written.
// A stream's reader that left ended it as a reader may: that is no failure.
bool FinishRecording(recording::Recorder& recorder, bool tried, const std::string& path,
                     CaptureLines& out) {
    const bool stream = path == "-";
    const std::string shown = stream ? "the standard output" : PrintableText(path);
    if (!tried) return out.Fail("No device information arrived; " + shown + " not written");
    const std::string failure = recorder.Stop();
    if (!failure.empty() && !(stream && recorder.ReaderLeft()))
        return out.Fail("Cannot write the recording: " + PrintableText(failure));
    const auto frames = static_cast<unsigned long long>(recorder.FramesWritten());
    const auto bytes = static_cast<unsigned long long>(recorder.BytesWritten());
    if (recorder.ReaderLeft())
        out.Say(Format("Streamed %llu frames (%llu bytes); then the reader left", frames, bytes));
    else
        out.Say(Format("Recorded %llu frames to %s (%llu bytes)", frames, shown.c_str(), bytes));
    const auto dropped = static_cast<unsigned long long>(recorder.FramesDropped());
    if (dropped != 0 && stream)
        out.Say(Format("%llu frames dropped: the link is slower than the controller", dropped));
    else if (dropped != 0)
        out.Say(Format("%llu frames were not recorded: the disk fell behind", dropped));
    return true;
}

}  // namespace

void CaptureWake::Notify() {
    {
        std::lock_guard lock(m_mutex);
        m_notified = true;
    }
    m_changed.notify_one();
}

void CaptureWake::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, timeout, [this] { return m_notified; });
    m_notified = false;
}

std::function<void()> ConsoleCensus(DeviceLister& lister, std::FILE* out) {
    return [&lister, out] {
        const CensusResult result = TakeDeviceCensus(lister, CensusProgram::Viewer);
        if (!result.message.empty()) std::fprintf(out, "%s\n", result.message.c_str());
        if (result.setField && !result.fieldText.empty())
            std::fprintf(out, "%s\n", result.DisplayLine().c_str());
        std::fflush(out);
    };
}

CaptureClock SteadyCaptureClock() {
    return {[] { return Clock::now(); },
            [](CaptureWake& wake) { wake.WaitFor(std::chrono::milliseconds(100)); }};
}

int RunHeadlessCapture(HidPlatform& platform, std::function<void()> census,
                       const CaptureOptions& options, std::FILE* out) {
    return CaptureHeadless(platform, std::move(census), options, out).status;
}

CaptureResult CaptureHeadless(HidPlatform& platform, std::function<void()> census,
                              const CaptureOptions& options, std::FILE* outFile) {
    CaptureLines out(outFile, options.errors);
    const auto failed = [&out] { return CaptureResult{1, out.Reason()}; };
    // What the worker touches is declared before the pipeline, whose end waits for the worker.
    std::atomic<bool> enough{false};
    ControlUpdate paused;
    uint64_t done = 0;  // worker thread only
    // As the window's notification is posted, the notice of new device information is only
    // marked here on the worker thread and printed by the loop below.
    std::atomic<bool> deviceInfoArrived{false};
    std::atomic<bool> recordTried{false};
    CaptureWake wake;
    ViewerPipeline pipeline(platform, options.screenWidth, options.screenHeight);
    // The picture is drawn for a client area as large as the screen; without a client area the
    // renderer draws nothing, and the frames still pass to the recorder and the observer.
    if (options.draw) pipeline.ClientArea().Store({options.screenWidth, options.screenHeight});
    AcquisitionContext& context = pipeline.Context();
    Acquisition& acquisition = pipeline.Acquisition_();
    recording::Recorder& recorder = pipeline.Recorder();
    // At the last wanted frame the acquisition is paused right there on the worker thread, so
    // that the cycle after it is not drawn and exactly that many frames are drawn.
    // With no number of frames (a stream until stopped) the capture runs until it is stopped.
    pipeline.SetFrameDone([&] {
        if (options.frames != 0 && done == options.frames) return;
        ++done;
        if (options.frameObserver) options.frameObserver(pipeline);
        if (done != options.frames) return;
        paused = acquisition.PauseAcquisition();
        enough.store(true);
        wake.Notify();
    });
    acquisition.SetCensus(std::move(census));
    // The recording begins with the first device information, on the worker thread, before
    // streaming: its header then names what the controller said, and no frame is missed. The
    // file is created there once; the frames never wait for the disk.
    acquisition.Commands().SetDeviceInfoNotifier([&] {
        if (!options.recordPath.empty() && !recordTried.exchange(true)) {
            recorder.Start(options.recordPath, RecordingHeaderNow(context, options.programVersion));
        }
        deviceInfoArrived.store(true);
        wake.Notify();
    });

    context.autoStopLimit.store(options.autoStopLimit);
    if (options.frames == 0) {
        context.autoStopEnabled.store(0);
        out.Say("Auto Stop is off for this capture: it streams until it is stopped");
    } else if (options.frames > options.autoStopLimit) {
        context.autoStopEnabled.store(0);
        out.Say(Format("Auto Stop is off for this capture: %llu frames are more than its limit "
                       "of %u",
                       static_cast<unsigned long long>(options.frames), options.autoStopLimit));
    }

    // The recording's file is made before anything streams, so a target that cannot be written
    // (no such folder, no right to write) ends the run before the controller is greeted rather
    // than after the frames; the recorder refuses a named pipe without a reader at once when it
    // starts.
    if (!options.recordPath.empty()) {
        const std::string why = PrepareOutputFile(options.recordPath);
        if (!why.empty()) {
            out.Fail("Cannot write the recording: " + PrintableText(options.recordPath) + ": " +
                     PrintableText(why));
            return failed();
        }
    }

    ControlUpdate started = acquisition.StartAcquisition();
    // A greeting whose reply was lost is asked once more, as a user presses Start again in the
    // window, where Start stays enabled after it.
    if (started.status == kTextHandshakeFailure) {
        out.Say(std::string(kTextHandshakeFailure) + " (asking once more)");
        started = acquisition.StartAcquisition();
    }
    if (started.status != kTextBaseSignal) {
        // The status says it as the window would; the reason adds why the controller could not
        // be opened, when that is known.
        const HidChannel& channel = pipeline.Channel();
        const bool openFailed = channel.LastOpenFailure() != OpenFailure::None;
        out.Error(started.status.value_or(""));
        if (openFailed) out.Error(channel.LastOpenDetail());
        return {1, started.status.value_or("") +
                       (openFailed ? " (" + channel.LastOpenDetail() + ")" : std::string())};
    }
    out.Say(started.status.value_or(""));

    AcquisitionStatistics& stats = context.statistics;
    const CaptureClock& clock = options.clock;
    auto lastProgress = clock.now();
    auto lastFrameAt = lastProgress;
    uint64_t framesBefore = 0, packetsBefore = 0, drawn = 0, received = 0;
    int result = 0;
    bool readerLeft = false;
    for (;;) {
        clock.waitForNextLook(wake);
        const auto now = clock.now();
        if (deviceInfoArrived.exchange(false)) PrintDeviceInfo(context, outFile);
        drawn = stats.framesDrawn.load();
        // The give-up looks at the frames that arrive, not at those drawn: a controller that
        // streams is not given up on because drawing fell behind it.
        if (const uint64_t nowReceived = stats.framesRead.load(); nowReceived != received) {
            received = nowReceived;
            lastFrameAt = now;
        }
        if (enough.load()) break;
        if (const int signal = options.stopSignal ? options.stopSignal() : 0; signal != 0) {
            if (options.frames == 0)
                out.Fail(Format("Stopped by %s after %llu frames", SignalName(signal).c_str(),
                                static_cast<unsigned long long>(drawn)));
            else
                out.Fail(Format("Interrupted by %s after %llu of %llu frames",
                                SignalName(signal).c_str(), static_cast<unsigned long long>(drawn),
                                static_cast<unsigned long long>(options.frames)));
            result = kExitSignalBase + signal;
            break;
        }
        // A recording that fails (a full disk) is told when it happens, and ends the run; a
        // stream's reader that left ends it as a reader may.
        if (recordTried.load() && !recorder.Error().empty()) {
            readerLeft = recorder.ReaderLeft();
            result = readerLeft ? 0 : 1;
            break;
        }
        if (now - lastProgress >= options.progressInterval) {
            const double seconds = std::chrono::duration<double>(now - lastProgress).count();
            const uint64_t packets = stats.packetsReceived.load();
            out.Say(Format("frames/s %.1f, packets/s %.1f, failed packets %llu",
                           double(drawn - framesBefore) / seconds,
                           double(packets - packetsBefore) / seconds,
                           static_cast<unsigned long long>(stats.packetsFailed.load())));
            framesBefore = drawn;
            packetsBefore = packets;
            lastProgress = now;
        }
        if (!acquisition.WorkerRunning()) {
            drawn = stats.framesDrawn.load();
            const bool autoStopped = stats.framesRead.load() > context.autoStopLimit.load() &&
                                     context.autoStopEnabled.load() != 0;
            out.Fail(Format("Streaming ended after %llu frames: %s (%llu failed packets)",
                            static_cast<unsigned long long>(drawn),
                            autoStopped ? "Auto Stop reached its limit"
                                        : "the controller stopped answering or was removed",
                            static_cast<unsigned long long>(stats.packetsFailed.load())));
            result = 1;
            break;
        }
        if (now - lastFrameAt >= options.stallLimit) {
            out.Fail(Format("No frame for %lld ms %s; giving up",
                            static_cast<long long>(options.stallLimit.count()),
                            Doing(context.workerState.load())));
            result = 1;
            break;
        }
    }

    if (result != 0 || readerLeft) acquisition.ExitViewer();
    // As Exit: the worker has this long to send its quit; one that has not ended by then is
    // stopped after its transfer in progress.
    if (!acquisition.WaitForWorker(kExitWait)) acquisition.StopWorker();
    if (result == 0) {
        out.Say(Format("%llu frames", static_cast<unsigned long long>(stats.framesDrawn.load())));
        if (paused.status) out.Say(*paused.status);
    }
    // The worker has ended, so nothing is offered to the recorder any more.
    // A file not written fails the run; a run a signal ended keeps the signal's status.
    const auto fail = [&result] {
        if (result == 0) result = 1;
    };
    if (!options.recordPath.empty() &&
        !FinishRecording(recorder, recordTried.load(), options.recordPath, out))
        fail();
    if (!options.snapshotPath.empty() && !WriteSnapshot(pipeline, options, out)) fail();
    // The worker has ended, so the transcript has its last line.
    if (options.transcript != nullptr) {
        const std::string failure = options.transcript->Error();
        if (!failure.empty()) {
            out.Fail("Cannot write the transcript: " + PrintableText(failure));
            fail();
        }
    }
    return {result, result == 0 ? std::string() : out.Reason()};
}

}  // namespace irtouch
