// orvanta, the signal viewer.

#include <cstdio>
#include <string>
#include <vector>

#include "link/device_census.h"
#include "sim/backend.h"
#include "viewer/app/command_line.h"
#include "viewer/app/headless_capture.h"

namespace {

// Until the window exists, a plain start streams this many frames headless.
constexpr uint64_t kDefaultFrames = 100;

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const irtouch::ViewerCommandLineResult parsed = irtouch::ParseViewerCommandLine(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "orvanta: %s\n%s", parsed.error.c_str(),
                     irtouch::ViewerUsage().c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(irtouch::ViewerUsage().c_str(), stdout);
        return 0;
    }
    std::string error;
    auto backend = irtouch::Backend::Create(parsed.options.backend, error);
    if (!backend) {
        std::fprintf(stderr, "orvanta: %s\n", error.c_str());
        return 2;
    }
    irtouch::CaptureOptions capture;
    capture.frames = parsed.options.frames != 0 ? parsed.options.frames : kDefaultFrames;
    // The device-information line as the window's field would show it, on the console.
    auto census = [&backend] {
        const irtouch::CensusResult result =
            irtouch::TakeDeviceCensus(backend->Lister(), irtouch::CensusProgram::Viewer);
        if (!result.message.empty()) std::printf("%s\n", result.message.c_str());
        if (result.setField && !result.fieldText.empty()) {
            // The field's line ends in CR LF; a console wants a plain line.
            std::string line = result.fieldText;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            std::printf("%s\n", line.c_str());
        }
        std::fflush(stdout);
    };
    return irtouch::RunHeadlessCapture(backend->Platform(), census, capture, stdout);
}
