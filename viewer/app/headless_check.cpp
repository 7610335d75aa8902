#include "viewer/app/headless_check.h"

#include <QImage>
#include <chrono>
#include <cinttypes>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "composition/stop_signals.h"
#include "link/controller_ports.h"
#include "platform/line_stream.h"
#include "platform/port_filter.h"
#include "platform/printable_text.h"
#include "viewer/app/check_report.h"
#include "composition/output_files.h"
#include "composition/station_log.h"
#include "composition/station_loop.h"
#include "viewer/display/check_marks.h"
#include "viewer/display/viewer_pipeline.h"

namespace irtouch {

namespace {

// The controller a channel has open, as the reports name it.
AttachedController OpenedController(HidPlatform& platform, const HidChannel& channel) {
    HidLocation location = platform.Locate(channel.OpenedPath());
    return {std::move(location.port), std::move(location.instanceId), channel.OpenedPath(),
            channel.OpenedAttributes(), std::move(location.serial), std::move(location.plug)};
}

std::FILE* ErrorsOf(const CheckRunOptions& options, std::FILE* out) {
    return options.capture.errors != nullptr ? options.capture.errors : out;
}

// The check of one controller, before any report is written.
struct CheckRun {
    int captured = 1;  // the capture's exit status
    std::optional<CheckResult> result;  // when every frame was judged
    std::string reason;  // why the check gave no verdict, or why its run failed after one
    std::optional<AttachedController> controller;  // the one that was opened, once it streamed
    double seconds = 0;
};

CheckRun CaptureAndJudge(HidPlatform& platform, std::function<void()> census,
                         const CheckRunOptions& options, std::FILE* out) {
    const auto start = std::chrono::steady_clock::now();
    // Filled on the worker thread; read here only once the capture, and so the worker, has ended.
    std::optional<ChannelCheck> check;
    CheckRun run;
    CaptureOptions capture = options.capture;
    capture.frameObserver = [&](ViewerPipeline& pipeline) {
        if (!check) {
            // The rule and the channel counts are those of the device information the frames
            // were drawn with.
            check.emplace(pipeline.Context().deviceInfo.Load(), options.settings);
            run.controller = OpenedController(platform, pipeline.Channel());
        }
        check->AddFrame(pipeline.Context().referenceFrame.data(),
                        pipeline.Context().frameBuffer.data());
    };
    capture.markSnapshot = [&](QImage& picture, const DisplaySettings& display) {
        if (check) MarkFailedChannels(picture, display, check->Result());
    };
    const CaptureResult captured = CaptureHeadless(platform, std::move(census), capture, out);
    run.captured = captured.status;
    run.reason = captured.reason;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const uint64_t judged = check ? check->Frames() : 0;
    if (judged != capture.frames) {
        char said[96];
        std::snprintf(said, sizeof said, "%" PRIu64 " of %" PRIu64 " frames were judged", judged,
                      capture.frames);
        std::FILE* errors = capture.errors != nullptr ? capture.errors : out;
        std::fprintf(errors, "No verdict: %s\n", said);
        std::fflush(errors);
        if (run.reason.empty()) run.reason = said;
        return run;
    }
    run.result = check->Result();
    std::fputs(CheckTable(*run.result).c_str(), out);
    std::fflush(out);
    return run;
}

// Why a controller that never streamed gave no verdict, where the window's status ("No device
// connected") would say the wrong thing: one in download mode is there, but waits for an image.
// Said on the error stream; empty otherwise.
std::string DownloadModeReason(const CheckRun& run, const AttachedController& listed,
                               std::FILE* errors) {
    if (run.controller || !IsDownloadModeIdentity(listed.attributes)) return {};
    const std::string port = listed.port.empty() ? std::string() : " at port " + listed.port;
    const std::string reason =
        "the controller" + port + " is in download mode: it gives no signals until an image is "
        "written (kestrune" + (listed.port.empty() ? "" : " --device " + listed.port) +
        " --download FILE)";
    std::fprintf(errors, "No verdict: %s\n", PrintableText(reason).c_str());
    std::fflush(errors);
    return reason;
}

// One controller's check as the reports hold it: a verdict only when its whole run succeeded
// (a verdict whose picture was not written is no verdict either; the reason says why). Without
// the controller that streamed, it is named as it was listed before the run.
ControllerCheck ReportedCheck(const CheckRun& run, const AttachedController& listed) {
    ControllerCheck check;
    check.controller = run.controller ? *run.controller : listed;
    check.seconds = run.seconds;
    if (run.result && run.captured == 0) {
        check.result = run.result;
    } else {
        check.reason = run.reason.empty() ? "no verdict" : run.reason;
    }
    return check;
}

CheckReport MakeReport(const CheckRunOptions& options) {
    CheckReport report;
    report.run = BeginRun("orvanta", options.toolVersion, "check", options.labels);
    report.run.started = options.started;
    EndRun(report.run, options.steadyStarted);
    report.frames = options.capture.frames;
    return report;
}

// The reports' files, opened before anything streams, as the recording's, and held open until
// they are written: a folder that does not exist, or a named pipe that nothing reads from, ends
// the run before the controller is greeted. Standard output needs nothing opened.
class ReportFiles {
public:
    explicit ReportFiles(const CheckRunOptions& options)
        : m_reports{ReportDestination(options.jsonPath), ReportDestination(options.junitPath)} {}

    // False, said, when one cannot be opened.
    bool Open(std::FILE* errors) {
        for (std::size_t i = 0; i < kCount; ++i) {
            const std::string why = m_reports[i].Open();
            if (!why.empty()) {
                std::fprintf(errors, "Cannot write the %s: %s: %s\n", kWhat[i],
                             PrintableText(m_reports[i].Path()).c_str(), PrintableText(why).c_str());
                std::fflush(errors);
                return false;
            }
        }
        return true;
    }

    // Writes each report that was asked for; false when one could not be written (said).
    bool Write(const CheckRunOptions& options, const CheckReport& report, std::FILE* out) {
        std::FILE* errors = ErrorsOf(options, out);
        bool written = true;
        for (std::size_t i = 0; i < kCount; ++i) {
            ReportDestination& destination = m_reports[i];
            if (!destination.Wanted()) continue;
            const std::string why =
                destination.Write(i == 0 ? CheckJson(report) : CheckJUnit(report), stdout);
            const std::string shown = PrintableText(destination.Path());
            if (!why.empty()) {
                std::fprintf(errors, "Cannot write the %s: %s: %s\n", kWhat[i], shown.c_str(),
                             PrintableText(why).c_str());
                written = false;
            } else if (!destination.OnStandardOutput()) {
                std::fprintf(out, "%s written to %s\n", kWhat[i], shown.c_str());
            }
        }
        std::fflush(out);
        std::fflush(errors);
        return written;
    }

private:
    static constexpr std::size_t kCount = 2;
    static constexpr const char* kWhat[kCount] = {"JSON report", "JUnit report"};
    ReportDestination m_reports[kCount];
};

// The station log, opened with the reports, before anything streams, and a line added for each
// controller once the reports are written.
class CheckLog {
public:
    explicit CheckLog(const CheckRunOptions& options) : m_log(options.logPath) {}

    // False, said, when it cannot be opened.
    bool Open(std::FILE* errors) { return Said(m_log.Open(), errors); }
    // False, said, when a line could not be written: a controller checked and not in the log.
    bool Write(const CheckReport& report, std::FILE* errors) {
        return Said(m_log.Append(CheckLogLines(report)), errors);
    }

private:
    bool Said(const std::string& why, std::FILE* errors) const {
        if (why.empty()) return true;
        std::fprintf(errors, "Cannot write %s\n", m_log.Described(why).c_str());
        std::fflush(errors);
        return false;
    }

    StationLog m_log;
};

}  // namespace

int RunHeadlessCheck(HidPlatform& platform, std::function<void()> census,
                     const CheckRunOptions& options, std::FILE* out) {
    ReportFiles files(options);
    if (!files.Open(ErrorsOf(options, out))) return kCheckNoVerdict;
    CheckLog log(options);
    if (!log.Open(ErrorsOf(options, out))) return kCheckNoVerdict;
    // Whatever the run does, its reports name the controller that was there when it began.
    const std::vector<AttachedController> listed =
        ListControllerPorts(platform, ChannelKind::Viewer);

    CheckRun run = CaptureAndJudge(platform, std::move(census), options, out);
    if (listed.size() == 1) {
        if (std::string why = DownloadModeReason(run, listed.front(), ErrorsOf(options, out));
            !why.empty())
            run.reason = std::move(why);
    }
    CheckReport report = MakeReport(options);
    if (run.controller || listed.size() == 1) {
        report.controllers.push_back(
            ReportedCheck(run, listed.size() == 1 ? listed.front() : AttachedController{}));
    } else {
        report.reason = run.reason.empty() ? "no verdict" : run.reason;
    }
    const bool written = files.Write(options, report, out);
    const bool logged = log.Write(report, ErrorsOf(options, out));
    // A check ended by a signal exits as the signal says, its reports written all the same.
    if (run.captured > kExitSignalBase) return run.captured;
    if (!run.result || run.captured != 0 || !written) return kCheckNoVerdict;
    if (!run.result->Passed()) return kCheckFailed;
    // A unit checked but not in the log must not pass.
    return logged ? kCheckPassed : kCheckNoVerdict;
}

bool WriteNoVerdictReports(const CheckRunOptions& options,
                           const std::vector<AttachedController>& controllers,
                           const std::string& reason, std::FILE* out) {
    CheckReport report = MakeReport(options);
    for (const AttachedController& controller : controllers)
        report.controllers.push_back({controller, std::nullopt, reason, 0});
    if (controllers.empty()) report.reason = reason;
    ReportFiles files(options);
    return files.Write(options, report, out);
}

std::string SeveralControllersRefusal(const std::vector<AttachedController>& visible, bool check) {
    if (visible.size() < 2) return {};
    return std::to_string(visible.size()) + " controllers are attached, at ports " +
           JoinPorts(visible) + ": choose one with --device PORT" +
           (check ? ", or check every one with --all" : "");
}

int RunCheckOnEveryController(HidPlatform& platform, DeviceLister& lister,
                              const CheckRunOptions& options, std::FILE* out) {
    ReportFiles files(options);
    if (!files.Open(ErrorsOf(options, out))) return kCheckNoVerdict;
    CheckLog log(options);
    if (!log.Open(ErrorsOf(options, out))) return kCheckNoVerdict;
    const std::vector<AttachedController> controllers =
        ListControllerPorts(platform, ChannelKind::Viewer);
    if (controllers.empty()) {
        constexpr const char* kNone = "no controller is attached: there is nothing to check";
        std::FILE* errors = ErrorsOf(options, out);
        std::fprintf(errors, "No controller is attached: there is nothing to check\n");
        std::fflush(errors);
        CheckReport report = MakeReport(options);
        report.reason = kNone;
        files.Write(options, report, out);
        log.Write(report, errors);
        return kCheckNoVerdict;
    }

    std::vector<std::string> ports;
    for (const AttachedController& controller : controllers) ports.push_back(controller.port);
    std::mutex printing;
    std::vector<CheckRun> runs(controllers.size());
    // No picture is kept of any of them, so none is drawn.
    CheckRunOptions unpictured = options;
    unpictured.capture.draw = false;
    RunAtEachPort(platform, lister, ports, [&](std::size_t index, HidPlatform& atPort,
                                               DeviceLister& atPortLister) {
        const std::string& port = ports[index];
        const auto prefixed = [&](std::FILE* to) {
            return [&, to](std::string_view line) {
                std::lock_guard lock(printing);
                std::fprintf(to, "[%s] %.*s\n", port.c_str(), static_cast<int>(line.size()),
                             line.data());
                std::fflush(to);
            };
        };
        LineStream stream(prefixed(out));
        LineStream errors(prefixed(ErrorsOf(options, out)));
        if (stream.File() == nullptr || errors.File() == nullptr) {
            runs[index].reason = "cannot set up the output of this controller";
            return;
        }
        CheckRunOptions own = unpictured;
        own.capture.errors = errors.File();
        runs[index] = CaptureAndJudge(atPort, ConsoleCensus(atPortLister, stream.File()), own,
                                      stream.File());
        if (std::string why = DownloadModeReason(runs[index], controllers[index], errors.File());
            !why.empty())
            runs[index].reason = std::move(why);
    });

    CheckReport report = MakeReport(options);
    bool noVerdict = false;
    bool failed = false;
    for (std::size_t index = 0; index < controllers.size(); ++index) {
        const ControllerCheck check = ReportedCheck(runs[index], controllers[index]);
        const std::string& port = controllers[index].port;
        if (check.result) {
            std::fprintf(out, "%s  %s\n", port.c_str(), CheckVerdictLine(*check.result).c_str());
            failed = failed || !check.result->Passed();
        } else {
            std::fprintf(out, "%s  no verdict: %s\n", port.c_str(),
                         PrintableText(check.reason).c_str());
            noVerdict = true;
        }
        // Named by its port as listed, whatever the channel read.
        report.controllers.push_back(check);
        report.controllers.back().controller.port = port;
    }
    std::fprintf(out, "%s: %zu controllers checked\n",
                 failed ? "FAIL" : noVerdict ? "NO VERDICT" : "PASS", controllers.size());
    const bool written = files.Write(options, report, out);
    const bool logged = log.Write(report, ErrorsOf(options, out));
    for (const CheckRun& run : runs)
        if (run.captured > kExitSignalBase) return run.captured;
    // A unit known to be bad is a failure even beside one that gave no verdict: a station must
    // not send it to a retest as merely unjudged.
    if (failed) return kCheckFailed;
    if (noVerdict || !written || !logged) return kCheckNoVerdict;
    return kCheckPassed;
}

namespace {

// The check of each unit as it is plugged in: its lines under its port, its verdict line when it
// is done, and its line in the station log.
class CheckStation final : public StationWork {
public:
    CheckStation(HidPlatform& platform, DeviceLister& lister, const CheckRunOptions& options,
                 CheckLog& log, std::FILE* out, StationObserver* observer)
        : m_platform(platform), m_lister(lister), m_options(options), m_log(log), m_out(out),
          m_observer(observer) {
        // No picture is kept of any of them, so none is drawn.
        m_options.capture.draw = false;
    }

    std::map<std::string, UnitTracker::Final> Present() override {
        m_listed = ListControllerPorts(m_platform, ChannelKind::Viewer);
        std::map<std::string, UnitTracker::Final> present;
        for (const AttachedController& controller : m_listed)
            present[controller.port] = {HidInterfacePath(controller.attributes.vendorId,
                                                         controller.attributes.productId, ""),
                                        controller.plug};
        return present;
    }

    std::function<void()> Begin(std::size_t number, const std::string& port,
                                const std::optional<std::string>& label) override {
        Unit& unit = Start(number, port, label);
        Say(port, m_out, "unit " + std::to_string(number) + " plugged in: " +
                             PrintableText(unit.listed.instanceId) +
                             (label ? ", label " + *label : std::string()));
        return [this, &unit] {
            const std::string& port = unit.listed.port;
            PortFilteredPlatform atPort(m_platform, port);
            PortFilteredLister listerAtPort(m_lister, atPort);
            const auto prefixed = [this, &port](std::FILE* to) {
                return [this, &port, to](std::string_view line) { Say(port, to, line); };
            };
            LineStream stream(prefixed(m_out));
            LineStream errors(prefixed(ErrorsOf(m_options, m_out)));
            if (stream.File() == nullptr || errors.File() == nullptr) {
                unit.run.reason = "cannot set up the output of this controller";
                return;
            }
            CheckRunOptions own = m_options;
            own.capture.errors = errors.File();
            unit.run = CaptureAndJudge(atPort, ConsoleCensus(listerAtPort, stream.File()), own,
                                       stream.File());
            if (std::string why = DownloadModeReason(unit.run, unit.listed, errors.File());
                !why.empty())
                unit.run.reason = std::move(why);
        };
    }

    bool Unlabelled(std::size_t number, const std::string& port) override {
        Unit& unit = Start(number, port, std::nullopt);
        Say(port, ErrorsOf(m_options, m_out),
            "unit " + std::to_string(number) +
                " has no label: it is not checked. Pull it out, scan its label, and plug it in "
                "again");
        unit.run.reason = "no unit label was scanned for it";
        return Finish(number, port);
    }

    bool Finish(std::size_t number, const std::string& port) override {
        Unit& unit = m_units[number];
        CheckRunOptions own = m_options;
        own.started = unit.started;
        own.steadyStarted = unit.steadyStarted;
        own.labels.unit = unit.label;
        CheckReport report = MakeReport(own);
        report.controllers.push_back(ReportedCheck(unit.run, unit.listed));
        report.controllers.back().controller.port = port;
        const ControllerCheck& check = report.controllers.back();
        const std::string head = "unit " + std::to_string(number) + " ";
        if (check.result) {
            Say(port, m_out, head + CheckVerdictLine(*check.result));
            (check.result->Passed() ? m_passed : m_failed) += 1;
        } else {
            Say(port, m_out, head + "no verdict: " + PrintableText(check.reason));
            ++m_noVerdict;
        }
        if (m_observer != nullptr)
            m_observer->Ended(port,
                              !check.result              ? UnitResult::Error
                              : check.result->Passed()   ? UnitResult::Pass
                                                         : UnitResult::Fail,
                              check.result ? CheckVerdictLine(*check.result)
                                           : PrintableText(check.reason));
        if (unit.run.captured > kExitSignalBase) m_signalStatus = unit.run.captured;
        const bool logged = m_log.Write(report, ErrorsOf(m_options, m_out));
        m_units.erase(number);
        return logged;
    }

    std::size_t Passed() const { return m_passed; }
    std::size_t Failed() const { return m_failed; }
    std::size_t NoVerdict() const { return m_noVerdict; }
    // The status a unit's check ended with when a signal stopped it; 0 when none did.
    int SignalStatus() const { return m_signalStatus; }

private:
    struct Unit {
        std::optional<std::string> label;
        AttachedController listed;
        std::chrono::system_clock::time_point started;
        std::chrono::steady_clock::time_point steadyStarted;
        CheckRun run;
    };

    // The unit found at `port`, as the last look listed it.
    Unit& Start(std::size_t number, const std::string& port,
                const std::optional<std::string>& label) {
        Unit& unit = m_units[number];
        unit.label = label;
        for (const AttachedController& controller : m_listed)
            if (controller.port == port) unit.listed = controller;
        unit.started = std::chrono::system_clock::now();
        unit.steadyStarted = std::chrono::steady_clock::now();
        if (m_observer != nullptr) {
            std::string who = PrintableText(unit.listed.serial.value_or(unit.listed.instanceId));
            if (label) who = *label + "  " + who;
            m_observer->Began(port, number, who);
        }
        return unit;
    }

    void Say(const std::string& port, std::FILE* to, std::string_view line) {
        {
            std::lock_guard lock(m_printing);
            std::fprintf(to, "[%s] %.*s\n", port.c_str(), static_cast<int>(line.size()),
                         line.data());
            std::fflush(to);
        }
        if (m_observer != nullptr) m_observer->Said(port, PrintableText(line));
    }

    HidPlatform& m_platform;
    DeviceLister& m_lister;
    CheckRunOptions m_options;
    CheckLog& m_log;
    std::FILE* m_out;
    StationObserver* const m_observer;
    std::mutex m_printing;
    std::vector<AttachedController> m_listed;  // as the last look found them
    // A map's elements stay where they are while others come and go, so that each worker
    // holds its own unit.
    std::map<std::size_t, Unit> m_units;
    std::size_t m_passed = 0, m_failed = 0, m_noVerdict = 0;
    int m_signalStatus = 0;
};

}  // namespace

int RunCheckStation(HidPlatform& platform, DeviceLister& lister, DeviceWatcher& watcher,
                    const CheckRunOptions& options, std::FILE* out, StationObserver* observer,
                    UnitLabels* labels) {
    CheckLog log(options);
    if (!log.Open(ErrorsOf(options, out))) return kCheckNoVerdict;
    CheckStation station(platform, lister, options, log, out, observer);
    std::fprintf(out, "Waiting for controllers: each one plugged in is checked once; Ctrl+C stops\n");
    std::fflush(out);
    const StationEnd end = RunStationLoop(station, watcher, options.capture.stopSignal,
                                          [out](std::string_view text) {
                                              std::fprintf(out, "%.*s\n",
                                                           static_cast<int>(text.size()),
                                                           text.data());
                                              std::fflush(out);
                                          },
                                          labels);
    std::FILE* errors = ErrorsOf(options, out);
    if (!end.error.empty()) {
        std::fprintf(errors, "orvanta: %s\n", end.error.c_str());
        return kCheckNoVerdict;
    }
    std::fprintf(out, "Checked %zu units: %zu passed, %zu failed, %zu without a verdict\n",
                 end.served, station.Passed(), station.Failed(), station.NoVerdict());
    std::fflush(out);
    if (end.cutShort && station.SignalStatus() != 0) return station.SignalStatus();
    if (end.cutShort) return kExitSignalBase + end.stopSignal;
    if (station.Failed() != 0) return kCheckFailed;
    if (station.NoVerdict() != 0 || end.logFailed) return kCheckNoVerdict;
    return kCheckPassed;
}

}  // namespace irtouch
