// orvanta's command line: the arguments, cut from the input at every NUL byte.

#include <cstddef>
#include <cstdint>

#include "fuzz/support/command_line_input.h"
#include "viewer/app/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace irtouch;
    const ViewerCommandLineResult result = ParseViewerCommandLine(fuzz::Arguments(data, size));
    fuzz::CheckPrintable(result.error);
    if (!result.error.empty()) return 0;
    const ViewerCommandLine& o = result.options;
    fuzz::CheckBackend(o.backend);
    // A picture comes from a capture or from a recording, never from nothing; a recording is
    // looked at, not captured into, and a frame number means a frame of one.
    FUZZ_CHECK(o.snapshotPath.empty() || o.frames > 0 || !o.replayPath.empty());
    FUZZ_CHECK(o.replayPath.empty() || o.frames == 0);
    FUZZ_CHECK(o.recordPath.empty() || o.frames > 0);
    FUZZ_CHECK(o.replayFrame >= 1 || o.replayPath.empty());
    // A check streams its frames; its reports and its rule come with it only.
    FUZZ_CHECK(!o.check || (o.frames > 0 && o.replayPath.empty()));
    FUZZ_CHECK(o.check || (o.jsonPath.empty() && o.junitPath.empty() && !o.checkSettings.rule));
    FUZZ_CHECK(o.checkSettings.tolerancePercent <= 100);
    FUZZ_CHECK((o.screenWidth == 0) == (o.screenHeight == 0));
    FUZZ_CHECK(o.screenWidth >= 0 && o.screenWidth <= 16384);
    FUZZ_CHECK(o.screenHeight >= 0 && o.screenHeight <= 16384);
    return 0;
}
