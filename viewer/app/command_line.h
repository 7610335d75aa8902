#pragma once
// The viewer's command line. Every option is checked; anything unknown is refused with a message
// that names it, so a mistyped option never runs the program in a way the user did not ask for.

#include <string>
#include <vector>

namespace irtouch {

struct ViewerCommandLine {
    bool help = false;
    bool simulate = false;
    std::string simulateOptions;  // the text after "--simulate="
    std::string tracePath;        // empty: no transcript
};

struct ViewerCommandLineResult {
    ViewerCommandLine options;
    std::string error;  // empty when the command line was accepted
};

ViewerCommandLineResult ParseViewerCommandLine(const std::vector<std::string>& args);

extern const char* const kViewerUsage;

}  // namespace irtouch
