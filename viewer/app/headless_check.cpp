#include "viewer/app/headless_check.h"

#include <QImage>
#include <cinttypes>
#include <optional>
#include <utility>

#include "platform/printable_text.h"
#include "viewer/app/check_report.h"
#include "viewer/app/output_files.h"
#include "viewer/display/check_marks.h"
#include "viewer/display/viewer_pipeline.h"

namespace irtouch {

namespace {

// How a test station's report names the controller: its USB identity and where it was opened.
std::string ControllerName(const HidChannel& channel) {
    char identity[16];
    std::snprintf(identity, sizeof identity, "%04X:%04X", channel.OpenedAttributes().vendorId,
                  channel.OpenedAttributes().productId);
    return std::string(identity) + " " + channel.OpenedPath();
}

struct ReportFile {
    const char* what;
    const std::string& path;
};

}  // namespace

int RunHeadlessCheck(HidPlatform& platform, std::function<void()> census,
                     const CheckRunOptions& options, std::FILE* out) {
    const ReportFile reports[] = {{"JSON report", options.jsonPath},
                              {"JUnit report", options.junitPath}};
    // As the recording's, the reports' files are made before anything streams.
    for (const ReportFile& report : reports) {
        if (report.path.empty()) continue;
        const std::string why = PrepareOutputFile(report.path);
        if (!why.empty()) {
            std::fprintf(out, "Cannot write the %s: %s: %s\n", report.what,
                         PrintableText(report.path).c_str(), PrintableText(why).c_str());
            return kCheckNoVerdict;
        }
    }

    // Filled on the worker thread; read here only once the capture, and so the worker, has ended.
    std::optional<ChannelCheck> check;
    std::string controller;
    CaptureOptions capture = options.capture;
    capture.frameObserver = [&](ViewerPipeline& pipeline) {
        if (!check) {
            // The rule and the channel counts are those of the device information the frames
            // were drawn with.
            check.emplace(pipeline.Context().deviceInfo.Load(), options.settings);
            controller = ControllerName(pipeline.Channel());
        }
        check->AddFrame(pipeline.Context().referenceFrame.data(),
                        pipeline.Context().frameBuffer.data());
    };
    capture.markSnapshot = [&](QImage& picture, const DisplaySettings& display) {
        if (check) MarkFailedChannels(picture, display, check->Result());
    };
    const int captured = RunHeadlessCapture(platform, std::move(census), capture, out);

    const uint64_t judged = check ? check->Frames() : 0;
    if (judged != capture.frames) {
        std::fprintf(out, "No verdict: %" PRIu64 " of %" PRIu64 " frames were judged\n", judged,
                     capture.frames);
        return kCheckNoVerdict;
    }
    const CheckResult result = check->Result();
    std::fputs(CheckTable(result).c_str(), out);

    bool written = true;
    const QByteArray contents[] = {
        options.jsonPath.empty() ? QByteArray() : CheckJson(result),
        options.junitPath.empty() ? QByteArray() : CheckJUnit({{controller, result}}),
    };
    for (std::size_t i = 0; i < std::size(reports); ++i) {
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
    if (captured != 0 || !written) return kCheckNoVerdict;
    return result.Passed() ? kCheckPassed : kCheckFailed;
}

}  // namespace irtouch
