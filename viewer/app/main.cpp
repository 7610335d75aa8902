// orvanta, the signal viewer: the window on a real or simulated controller, or, with --frames,
// the headless capture.

#include <QApplication>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/printable_text.h"
#include "platform/stream_errors.h"
#include "composition/backend.h"
#include "link/controller_ports.h"
#include "composition/stop_signals.h"
#include "composition/program_command_line.h"
#include "composition/station_window.h"
#include "viewer/app/command_line.h"
#include "viewer/app/headless_capture.h"
#include "viewer/app/headless_check.h"
#include "viewer/app/headless_replay.h"
#include "viewer/app/message_boxes.h"
#include "viewer/app/orvanta_dlg.h"
#include "viewer/app/same_file_refusal.h"
#include "viewer/app/window_start.h"

namespace {

using namespace irtouch;

CaptureOptions CaptureOptionsOf(const ViewerCommandLine& options, const Backend* backend) {
    CaptureOptions capture;
    capture.frames = options.frames;
    capture.snapshotPath = options.snapshotPath;
    capture.transcript = backend != nullptr ? backend->TranscriptFile() : nullptr;
    capture.recordPath = options.recordPath;
    capture.programVersion = std::string("orvanta ") + IRTOUCH_VERSION;
    capture.stopSignal = ReceivedStopSignal;
    capture.errors = stderr;
    if (options.screenWidth != 0) {
        capture.screenWidth = options.screenWidth;
        capture.screenHeight = options.screenHeight;
    }
    return capture;
}

// When the program began: the start every report names.
const auto kStarted = std::chrono::system_clock::now();
const auto kSteadyStarted = std::chrono::steady_clock::now();

// With a report or a recording on standard output, every line for people goes to standard error.
std::FILE* LinesFile(const ViewerCommandLine& options) {
    return options.DataOnStandardOutput() ? stderr : stdout;
}

CheckRunOptions CheckOptionsOf(const ViewerCommandLine& options, const Backend* backend) {
    CheckRunOptions check;
    check.capture = CaptureOptionsOf(options, backend);
    check.settings = options.checkSettings;
    check.jsonPath = options.jsonPath;
    check.junitPath = options.junitPath;
    check.logPath = options.logPath;
    check.labels = options.labels;
    check.toolVersion = IRTOUCH_VERSION;
    check.started = kStarted;
    check.steadyStarted = kSteadyStarted;
    return check;
}

// A check that cannot begin says so on standard error and leaves "none" reports with the
// reason, naming the controllers it saw, so that no station reads an earlier run's report as
// this one's.
int RefuseCheck(const ViewerCommandLine& options, const std::string& reason,
                const std::vector<AttachedController>& controllers = {}) {
    std::fprintf(stderr, "orvanta: %s\n", PrintableText(reason).c_str());
    if (options.check)
        WriteNoVerdictReports(CheckOptionsOf(options, nullptr), controllers, reason,
                              LinesFile(options));
    return 2;
}

int RunHeadless(const ViewerCommandLine& options, Backend& backend) {
    std::FILE* lines = LinesFile(options);
    const std::function<void()> census = ConsoleCensus(backend.Lister(), lines);
    if (options.check && options.all)
        return RunCheckOnEveryController(backend.Platform(), backend.Lister(),
                                         CheckOptionsOf(options, &backend), lines);
    if (options.check && options.watch) {
        // The watcher tells of controllers that leave through Qt's event loop.
        static int argc = 1;
        static char name[] = "orvanta";
        static char* argv[] = {name, nullptr};
        const std::unique_ptr<QCoreApplication> app =
            options.stationWindow ? std::make_unique<QApplication>(argc, argv)
                                  : std::make_unique<QCoreApplication>(argc, argv);
        CheckRunOptions check = CheckOptionsOf(options, &backend);
        std::unique_ptr<StationWindow> window;
        if (options.stationWindow) {
            window = std::make_unique<StationWindow>("orvanta", options.logPath);
            window->show();
            // Closing the window stops the station as Ctrl+C does.
            check.capture.stopSignal = [stop = check.capture.stopSignal, w = window.get()] {
                const int signal = stop ? stop() : 0;
                return signal != 0 ? signal : w->Closed() ? SIGINT : 0;
            };
        }
        const std::unique_ptr<DeviceWatcher> watcher = backend.MakeWatcher();
        std::optional<UnitLabels> labels;
        if (options.scannedLabels) labels.emplace(stdin);
        return RunCheckStation(backend.Platform(), backend.Lister(), *watcher, check, lines,
                               window.get(), labels ? &*labels : nullptr);
    }
    // The window takes the first controller, but a run whose result a script reads must not
    // judge one screen of several unasked, and say nothing of the others.
    const std::vector<AttachedController> visible =
        ListControllerPorts(backend.Platform(), ChannelKind::Viewer);
    if (const std::string several = SeveralControllersRefusal(visible, options.check);
        !several.empty())
        return RefuseCheck(options, several, visible);
    if (options.check)
        return RunHeadlessCheck(backend.Platform(), census, CheckOptionsOf(options, &backend),
                                lines);
    return RunHeadlessCapture(backend.Platform(), census, CaptureOptionsOf(options, &backend),
                              lines);
}

int RunWindow(int argc, char** argv, const ViewerCommandLine& options, Backend& backend) {
    QApplication app(argc, argv);
    QtMessageBoxes messages;
    ViewerWindowStartOptions startOptions;
    startOptions.version = IRTOUCH_VERSION;
    startOptions.screenWidth = options.screenWidth;
    startOptions.screenHeight = options.screenHeight;
    const ViewerWindowStart start = StartViewerWindow(backend, messages, startOptions);

    COrvantaDlg dialog(start.environment);
    dialog.ShowOnScreen();
    if (!options.followPath.empty()) dialog.Follow(QString::fromStdString(options.followPath));
    dialog.exec();
    // The window has no place for it, so a transcript that lost lines is reported on the way out.
    if (const Transcript* transcript = backend.TranscriptFile()) {
        const std::string failure = transcript->Error();
        if (!failure.empty()) {
            std::fprintf(stderr, "orvanta: cannot write the transcript: %s\n",
                         PrintableText(failure).c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ViewerCommandLineResult parsed = ParseViewerCommandLine(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "orvanta: %s\n%s", parsed.error.c_str(), ViewerUsage().c_str());
        // A refused check leaves reports that say so, so that an earlier run's verdict is not
        // read as this one's; not where a report would land on another file of the run.
        if (parsed.options.check && SameFileRefusal(parsed.options).empty())
            WriteNoVerdictReports(CheckOptionsOf(parsed.options, nullptr), {},
                                  "the command line was refused: " + parsed.error,
                                  LinesFile(parsed.options));
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(ViewerUsage().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::printf("orvanta %s\n", IRTOUCH_VERSION);
        return 0;
    }
    const ViewerCommandLine& options = parsed.options;
    // Checked before anything is opened or written.
    if (const std::string clash = SameFileRefusal(options); !clash.empty()) {
        std::fprintf(stderr, "orvanta: %s\n", clash.c_str());
        return 2;
    }
    // A recording needs neither a controller nor a display.
    if (!options.replayPath.empty()) {
        ReplayOptions replay;
        replay.path = options.replayPath;
        replay.frame = options.replayFrame;
        replay.snapshotPath = options.snapshotPath;
        if (options.screenWidth != 0) {
            replay.screenWidth = options.screenWidth;
            replay.screenHeight = options.screenHeight;
        }
        return RunHeadlessReplay(replay, stdout, stderr);
    }
    // Checked before the backend exists, so that a run that cannot go ahead has not yet opened a
    // controller or emptied the transcript file. Running headless instead is the caller's
    // choice: it streams from whatever controller is attached and takes time.
    if (!options.Headless() && !DisplayAvailable()) {
        std::fputs("orvanta: no display for the window (DISPLAY, WAYLAND_DISPLAY and "
                   "QT_QPA_PLATFORM are unset); --frames N streams N frames without a window\n",
                   stderr);
        return 2;
    }
    if (options.stationWindow && !DisplayAvailable()) {
        std::fputs("orvanta: no display for the station's window (DISPLAY, WAYLAND_DISPLAY and "
                   "QT_QPA_PLATFORM are unset)\n",
                   stderr);
        return 2;
    }
    std::string error;
    auto backend = Backend::Create(options.backend, error);
    if (!backend) {
        // A check's reports are only written once nothing else of this run can clash with them.
        if (options.Headless()) return RefuseCheck(options, error);
        std::fprintf(stderr, "orvanta: %s\n", PrintableText(error).c_str());
        return 2;
    }
    if (options.Headless()) {
        // A reader of --record, --trace or the output that goes away must not end the capture
        // unannounced: its writes then fail with EPIPE, which the capture reports, exiting 1
        // (0 for the reader of a recording streamed to the standard output, which may leave).
        // A dropped ssh session does not end a check; Ctrl+C and SIGTERM end it at its next
        // look, with its reports written.
        InstallStopSignals();
        int status = RunHeadless(options, *backend);
        // The lines of a capture or a check are its result for a script: lost, they are a
        // failure, and a check that would have passed has no verdict.
        if (const std::string lost = FlushAndCheck(stdout); !lost.empty()) {
            std::fprintf(stderr, "orvanta: cannot write the standard output: %s\n", lost.c_str());
            if (status == 0) status = options.check ? 2 : 1;
        }
        return status;
    }
    return RunWindow(argc, argv, options, *backend);
}
