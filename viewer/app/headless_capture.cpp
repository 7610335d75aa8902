#include "viewer/app/headless_capture.h"

#include <atomic>
#include <thread>

#include "link/device_census.h"
#include "platform/printable_text.h"
#include "viewer/acquisition/acquisition_texts.h"
#include "viewer/app/output_files.h"
#include "viewer/app/png_file.h"
#include "viewer/display/viewer_pipeline.h"

namespace irtouch {

namespace {

using Clock = std::chrono::steady_clock;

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
bool WriteSnapshot(ViewerPipeline& pipeline, const CaptureOptions& options, std::FILE* out) {
    const std::string& path = options.snapshotPath;
    const std::string shown = PrintableText(path);
    FramePresenter& presenter = pipeline.Presenter();
    presenter.TakeLatest();
    if (presenter.Front().isNull()) {
        std::fprintf(out, "No picture was drawn; %s not written\n", shown.c_str());
        return false;
    }
    QImage picture = presenter.Front();
    if (options.markSnapshot) options.markSnapshot(picture, pipeline.Display().Load());
    const std::string failure = WritePngFile(picture, path);
    if (!failure.empty()) {
        std::fprintf(out, "Cannot write the picture: %s: %s\n", shown.c_str(), failure.c_str());
        return false;
    }
    std::fprintf(out, "Picture written to %s\n", shown.c_str());
    return true;
}

// Closes the recording and says what went into it; false, with the reason, when it could not
// be written.
bool FinishRecording(recording::Recorder& recorder, bool tried, const std::string& path,
                     std::FILE* out) {
    const std::string shown = PrintableText(path);
    if (!tried) {
        std::fprintf(out, "No device information arrived; %s not written\n", shown.c_str());
        return false;
    }
    const std::string failure = recorder.Stop();
    if (!failure.empty()) {
        std::fprintf(out, "Cannot write the recording: %s\n", PrintableText(failure).c_str());
        return false;
    }
    std::fprintf(out, "Recorded %llu frames to %s (%llu bytes)\n",
                 static_cast<unsigned long long>(recorder.FramesWritten()), shown.c_str(),
                 static_cast<unsigned long long>(recorder.BytesWritten()));
    if (recorder.FramesDropped() != 0)
        std::fprintf(out, "%llu frames were not recorded: the disk fell behind\n",
                     static_cast<unsigned long long>(recorder.FramesDropped()));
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
    // The picture is drawn for a client area as large as the screen.
    pipeline.ClientArea().Store({options.screenWidth, options.screenHeight});
    AcquisitionContext& context = pipeline.Context();
    Acquisition& acquisition = pipeline.Acquisition_();
    recording::Recorder& recorder = pipeline.Recorder();
    // At the last wanted frame the acquisition is paused right there on the worker thread, so
    // that the cycle after it is not drawn and exactly that many frames are drawn.
    pipeline.SetFrameDone([&] {
        if (done == options.frames) return;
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
    if (options.frames > options.autoStopLimit) {
        context.autoStopEnabled.store(0);
        std::fprintf(out, "Auto Stop is off for this capture: %llu frames are more than its limit "
                          "of %u\n",
                     static_cast<unsigned long long>(options.frames), options.autoStopLimit);
    }

    // The recording's file is made before anything streams, so a target that cannot be written
    // (no such folder, no right to write) ends the run before the controller is greeted rather
    // than after the frames; the recorder refuses a named pipe without a reader at once when it
    // starts.
    if (!options.recordPath.empty()) {
        const std::string why = PrepareOutputFile(options.recordPath);
        if (!why.empty()) {
            std::fprintf(out, "Cannot write the recording: %s: %s\n",
                         PrintableText(options.recordPath).c_str(), PrintableText(why).c_str());
            return 1;
        }
    }

    const ControlUpdate started = acquisition.StartAcquisition();
    std::fprintf(out, "%s\n", started.status.value_or("").c_str());
    std::fflush(out);
    if (started.status != kTextBaseSignal) {
        const HidChannel& channel = pipeline.Channel();
        if (channel.LastOpenFailure() != OpenFailure::None)
            std::fprintf(out, "%s\n", channel.LastOpenDetail().c_str());
        return 1;
    }

    AcquisitionStatistics& stats = context.statistics;
    const CaptureClock& clock = options.clock;
    auto lastProgress = clock.now();
    auto lastFrameAt = lastProgress;
    uint64_t framesBefore = 0, packetsBefore = 0, drawn = 0;
    int result = 0;
    for (;;) {
        clock.waitForNextLook(wake);
        const auto now = clock.now();
        if (deviceInfoArrived.exchange(false)) PrintDeviceInfo(context, out);
        const uint64_t nowDrawn = stats.framesDrawn.load();
        if (nowDrawn != drawn) {
            drawn = nowDrawn;
            lastFrameAt = now;
        }
        if (enough.load()) break;
        // A recording that fails (a full disk) is told when it happens, and ends the run.
        if (recordTried.load() && !recorder.Error().empty()) {
            result = 1;
            break;
        }
        if (now - lastProgress >= options.progressInterval) {
            const double seconds = std::chrono::duration<double>(now - lastProgress).count();
            const uint64_t packets = stats.packetsReceived.load();
            std::fprintf(out, "frames/s %.1f, packets/s %.1f, failed packets %llu\n",
                         double(drawn - framesBefore) / seconds,
                         double(packets - packetsBefore) / seconds,
                         static_cast<unsigned long long>(stats.packetsFailed.load()));
            std::fflush(out);
            framesBefore = drawn;
            packetsBefore = packets;
            lastProgress = now;
        }
        if (!acquisition.WorkerRunning()) {
            drawn = stats.framesDrawn.load();
            const bool autoStopped = stats.framesRead.load() > context.autoStopLimit.load() &&
                                     context.autoStopEnabled.load() != 0;
            std::fprintf(out, "Streaming ended after %llu frames: %s (%llu failed packets)\n",
                         static_cast<unsigned long long>(drawn),
                         autoStopped ? "Auto Stop reached its limit"
                                     : "the controller stopped answering or was removed",
                         static_cast<unsigned long long>(stats.packetsFailed.load()));
            result = 1;
            break;
        }
        if (now - lastFrameAt >= options.stallLimit) {
            std::fprintf(out, "No frame for %lld ms %s; giving up\n",
                         static_cast<long long>(options.stallLimit.count()),
                         Doing(context.workerState.load()));
            result = 1;
            break;
        }
    }

    if (result != 0) acquisition.ExitViewer();
    // As Exit: the worker has this long to send its quit; one that has not ended by then is
    // stopped after its transfer in progress.
    if (!acquisition.WaitForWorker(kExitWait)) acquisition.StopWorker();
    if (result == 0) {
        std::fprintf(out, "%llu frames\n%s\n",
                     static_cast<unsigned long long>(stats.framesDrawn.load()),
                     paused.status.value_or("").c_str());
    }
    // The worker has ended, so nothing is offered to the recorder any more.
    if (!options.recordPath.empty() && !FinishRecording(recorder, recordTried.load(), options.recordPath, out))
        result = 1;
    if (!options.snapshotPath.empty() && !WriteSnapshot(pipeline, options, out))
        result = 1;
    // The worker has ended, so the transcript has its last line.
    if (options.transcript != nullptr) {
        const std::string failure = options.transcript->Error();
        if (!failure.empty()) {
            std::fprintf(out, "Cannot write the transcript: %s\n", PrintableText(failure).c_str());
            result = 1;
        }
    }
    return result;
}

}  // namespace irtouch
