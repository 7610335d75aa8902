#include "viewer/app/headless_check.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cinttypes>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "composition/stop_signals.h"
#include "link/controller_ports.h"
#include "platform/line_stream.h"
#include "platform/port_filter.h"
#include "platform/printable_text.h"
#include "viewer/app/check_report.h"
#include "viewer/app/output_files.h"
#include "viewer/display/check_marks.h"
#include "viewer/display/viewer_pipeline.h"

namespace irtouch {

namespace {

// How the reports name a controller that was not opened, so not named by its own identity.
constexpr const char* kUnjudgedName = "controller";

// How a test station's report names the controller: its USB identity and its port, or where it
// was opened when its port cannot be read.
std::string ControllerName(HidPlatform& platform, const HidChannel& channel) {
    char identity[16];
    std::snprintf(identity, sizeof identity, "%04X:%04X", channel.OpenedAttributes().vendorId,
                  channel.OpenedAttributes().productId);
    const std::string port = platform.Locate(channel.OpenedPath()).port;
    return std::string(identity) + (port.empty() ? " " + channel.OpenedPath() : " at port " + port);
}

// The check of one controller, before any report is written.
struct CheckRun {
    int captured = 1;  // the capture's exit status
    std::optional<CheckResult> result;  // when every frame was judged
    std::string reason;  // why the check gave no verdict, or why its run failed after one
    std::string controller;
};

CheckRun CaptureAndJudge(HidPlatform& platform, std::function<void()> census,
                         const CheckRunOptions& options, std::FILE* out) {
    // Filled on the worker thread; read here only once the capture, and so the worker, has ended.
    std::optional<ChannelCheck> check;
    CheckRun run;
    CaptureOptions capture = options.capture;
    capture.frameObserver = [&](ViewerPipeline& pipeline) {
        if (!check) {
            // The rule and the channel counts are those of the device information the frames
            // were drawn with.
            check.emplace(pipeline.Context().deviceInfo.Load(), options.settings);
            run.controller = ControllerName(platform, pipeline.Channel());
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

    const uint64_t judged = check ? check->Frames() : 0;
    if (judged != capture.frames) {
        char said[96];
        std::snprintf(said, sizeof said, "%" PRIu64 " of %" PRIu64 " frames were judged", judged,
                      capture.frames);
        std::fprintf(out, "No verdict: %s\n", said);
        std::fflush(out);
        if (run.reason.empty()) run.reason = said;
        return run;
    }
    run.result = check->Result();
    std::fputs(CheckTable(*run.result).c_str(), out);
    std::fflush(out);
    return run;
}

struct ReportFile {
    const char* what;
    const std::string& path;
};

// Makes the reports' files before anything streams, as the recording's; false, said, when one
// cannot be.
bool PrepareReports(std::span<const ReportFile> reports, std::FILE* out) {
    for (const ReportFile& report : reports) {
        if (report.path.empty()) continue;
        const std::string why = PrepareOutputFile(report.path);
        if (!why.empty()) {
            std::fprintf(out, "Cannot write the %s: %s: %s\n", report.what,
                         PrintableText(report.path).c_str(), PrintableText(why).c_str());
            return false;
        }
    }
    return true;
}

// Writes each report that was asked for; false when one could not be written (said).
bool WriteReports(std::span<const ReportFile> reports, std::span<const QByteArray> contents,
                  std::FILE* out) {
    bool written = true;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const ReportFile& report = reports[i];
        if (report.path.empty()) continue;
        const std::string why = WriteOutputFile(report.path, contents[i]);
        if (why.empty()) {
            std::fprintf(out, "%s written to %s\n", report.what,
                         PrintableText(report.path).c_str());
        } else {
            std::fprintf(out, "Cannot write the %s: %s: %s\n", report.what,
                         PrintableText(report.path).c_str(), PrintableText(why).c_str());
            written = false;
        }
    }
    std::fflush(out);
    return written;
}

}  // namespace

int RunHeadlessCheck(HidPlatform& platform, std::function<void()> census,
                     const CheckRunOptions& options, std::FILE* out) {
    const ReportFile reports[] = {{"JSON report", options.jsonPath},
                                  {"JUnit report", options.junitPath}};
    if (!PrepareReports(reports, out)) return kCheckNoVerdict;

    const CheckRun run = CaptureAndJudge(platform, std::move(census), options, out);
    if (!run.result) {
        WriteNoVerdictReports(options, run.controller, run.reason, out);
        // A check ended by a signal exits as the signal says, its reports written all the same.
        return run.captured > kExitSignalBase ? run.captured : kCheckNoVerdict;
    }
    const CheckResult& result = *run.result;
    const QByteArray contents[] = {
        options.jsonPath.empty() ? QByteArray() : CheckJson(result),
        options.junitPath.empty() ? QByteArray() : CheckJUnit({{run.controller, result, {}}}),
    };
    const bool written = WriteReports(reports, contents, out);
    if (run.captured != 0 || !written) return kCheckNoVerdict;
    return result.Passed() ? kCheckPassed : kCheckFailed;
}

bool WriteNoVerdictReports(const CheckRunOptions& options, const std::string& controller,
                           const std::string& reason, std::FILE* out) {
    const ReportFile reports[] = {{"JSON report", options.jsonPath},
                                  {"JUnit report", options.junitPath}};
    const std::string name = controller.empty() ? std::string(kUnjudgedName) : controller;
    const QByteArray contents[] = {
        options.jsonPath.empty() ? QByteArray() : NoVerdictJson(reason, options.capture.frames),
        options.junitPath.empty() ? QByteArray() : CheckJUnit({{name, std::nullopt, reason}}),
    };
    return WriteReports(reports, contents, out);
}

std::string SeveralControllersRefusal(HidPlatform& platform, bool check) {
    const std::vector<AttachedController> controllers =
        ListControllerPorts(platform, ChannelKind::Viewer);
    if (controllers.size() < 2) return {};
    return std::to_string(controllers.size()) + " controllers are attached, at ports " +
           JoinPorts(controllers) + ": choose one with --device PORT" +
           (check ? ", or check every one with --all" : "");
}

int RunCheckOnEveryController(HidPlatform& platform, DeviceLister& lister,
                              const CheckRunOptions& options, std::FILE* out) {
    const ReportFile reports[] = {{"JSON report", options.jsonPath},
                                  {"JUnit report", options.junitPath}};
    if (!PrepareReports(reports, out)) return kCheckNoVerdict;
    const std::vector<AttachedController> controllers =
        ListControllerPorts(platform, ChannelKind::Viewer);
    if (controllers.empty()) {
        constexpr const char* kNone = "no controller is attached: there is nothing to check";
        std::fprintf(out, "No controller is attached: there is nothing to check\n");
        QJsonObject none = NoVerdictJsonObject(kNone, options.capture.frames);
        none[QStringLiteral("controllers")] = QJsonArray();
        const QByteArray contents[] = {
            options.jsonPath.empty() ? QByteArray()
                                     : QJsonDocument(none).toJson(QJsonDocument::Indented),
            options.junitPath.empty() ? QByteArray() : CheckJUnit({{kUnjudgedName, {}, kNone}}),
        };
        WriteReports(reports, contents, out);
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
        LineStream stream([&](std::string_view line) {
            std::lock_guard lock(printing);
            std::fprintf(out, "[%s] %.*s\n", port.c_str(), static_cast<int>(line.size()),
                         line.data());
            std::fflush(out);
        });
        if (stream.File() != nullptr)
            runs[index] =
                CaptureAndJudge(atPort, ConsoleCensus(atPortLister, stream.File()), unpictured,
                                stream.File());
    });

    bool noVerdict = false;
    bool failed = false;
    QJsonArray perController;
    std::vector<ControllerCheck> checks;
    for (std::size_t index = 0; index < controllers.size(); ++index) {
        const CheckRun& run = runs[index];
        const std::string& port = controllers[index].port;
        QJsonObject object;
        if (run.result && run.captured == 0) {
            std::fprintf(out, "%s  %s\n", port.c_str(), CheckVerdictLine(*run.result).c_str());
            object = CheckJsonObject(*run.result);
            checks.push_back({run.controller, *run.result, {}});
            failed = failed || !run.result->Passed();
        } else {
            // A verdict whose run failed afterwards (its picture not written) is no verdict
            // either; the reason says why.
            const std::string reason = run.reason.empty() ? "no verdict" : run.reason;
            std::fprintf(out, "%s  no verdict: %s\n", port.c_str(),
                         PrintableText(reason).c_str());
            object = NoVerdictJsonObject(reason, options.capture.frames);
            checks.push_back({run.controller.empty() ? "port " + port : run.controller,
                              std::nullopt, reason});
            noVerdict = true;
        }
        object[QStringLiteral("port")] = QString::fromStdString(port);
        perController.append(object);
    }
    const char* verdict = failed ? "fail" : noVerdict ? "none" : "pass";
    std::fprintf(out, "%s: %zu controllers checked\n",
                 failed ? "FAIL" : noVerdict ? "NO VERDICT" : "PASS", controllers.size());

    QJsonObject summary;
    summary[QStringLiteral("verdict")] = QString::fromLatin1(verdict);
    summary[QStringLiteral("frames")] = static_cast<qint64>(options.capture.frames);
    summary[QStringLiteral("controllers")] = perController;
    const QByteArray contents[] = {
        options.jsonPath.empty() ? QByteArray()
                                 : QJsonDocument(summary).toJson(QJsonDocument::Indented),
        options.junitPath.empty() ? QByteArray() : CheckJUnit(checks),
    };
    const bool written = WriteReports(reports, contents, out);
    for (const CheckRun& run : runs)
        if (run.captured > kExitSignalBase) return run.captured;
    // A unit known to be bad is a failure even beside one that gave no verdict: a station must
    // not send it to a retest as merely unjudged.
    if (failed) return kCheckFailed;
    if (noVerdict || !written) return kCheckNoVerdict;
    return kCheckPassed;
}

}  // namespace irtouch
