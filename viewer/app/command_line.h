#pragma once
// The viewer's command line. Every option is checked; anything unknown is refused with a message
// that names it, so a mistyped option never runs the program in a way the user did not ask for.
// The parser and the rules every option follows are the same for both programs
// (sim/program_command_line.h).

#include <cstdint>
#include <string>
#include <vector>

#include "composition/backend.h"
#include "composition/run_report.h"
#include "viewer/display/channel_check.h"

namespace irtouch {

struct ViewerCommandLine {
    bool help = false;
    bool version = false;
    BackendOptions backend;
    uint64_t frames = 0;  // --frames N: headless capture of N frames; 0: not given
    std::string snapshotPath;  // --snapshot FILE.png: the last drawn picture after the capture
    std::string recordPath;    // --record FILE: the capture's frames recorded; "-" streamed to
                               // the standard output, until stopped unless --frames is given
    std::string replayPath;    // --replay FILE: a recording looked at without a window; "-"
                               // standard input
    std::string followPath;    // --follow FILE: the window on a recording as it arrives; "-"
                               // standard input
    uint64_t replayFrame = 1;  // --frame K: the frame of the recording drawn, 1 the first
    int screenWidth = 0;       // --screen WxH; 0: the real screen, or 1920x1080 without one
    int screenHeight = 0;
    bool check = false;        // --check: the end-of-line check of the N frames
    CheckSettings checkSettings;  // --rule RULE, --tolerance P
    std::string jsonPath;      // --json [FILE]: the check's report as JSON; "-" standard output
    std::string junitPath;     // --junit FILE: the check's report as JUnit XML; "-" likewise
    std::string logPath;       // --log FILE: the station log, a line added per controller checked
    StationLabels labels;      // --station NAME, --unit LABEL
    bool all = false;          // --all: the check of every attached controller at once
    bool watch = false;        // --watch: the check of each controller as it is plugged in
    bool stationWindow = false;  // --window with --watch: the station shown in a window
    // --unit - with --watch: each unit's label read from standard input, a line each.
    bool scannedLabels = false;

    // Whether the run has no window: a capture of N frames, or a recording streamed out.
    bool Headless() const { return frames != 0 || recordPath == "-"; }
    // Whether the standard output carries the run's data (a report, a stream), so that every
    // line for people goes to standard error.
    bool DataOnStandardOutput() const {
        return jsonPath == "-" || junitPath == "-" || recordPath == "-";
    }
};

// The frames a check judges when --frames is not given.
inline constexpr uint64_t kDefaultCheckFrames = 100;

struct ViewerCommandLineResult {
    // With an error, only what was read before it; `check` and the reports' paths are read first.
    ViewerCommandLine options;
    std::string error;  // empty when the command line was accepted; printable
};

// `args` without the program's name, as the bytes they were given in.
ViewerCommandLineResult ParseViewerCommandLine(const std::vector<std::string>& args);

std::string ViewerUsage();

}  // namespace irtouch
