#include "viewer/app/command_line.h"

namespace irtouch {

const char* const kViewerUsage =
    "usage: orvanta [--simulate[=KEY=VALUE,...[;...]]] [--trace FILE]\n"
    "  --simulate[=OPTIONS]  use simulated controllers instead of the real HID devices\n"
    "  --trace FILE          write every report in both directions to FILE\n"
    "  --help                show this text\n";

ViewerCommandLineResult ParseViewerCommandLine(const std::vector<std::string>& args) {
    ViewerCommandLineResult result;
    ViewerCommandLine& o = result.options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--simulate") {
            o.simulate = true;
        } else if (arg.rfind("--simulate=", 0) == 0) {
            o.simulate = true;
            o.simulateOptions = arg.substr(11);
        } else if (arg == "--trace") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                result.error = "--trace needs a file name";
                return result;
            }
            o.tracePath = args[++i];
        } else if (arg.rfind("--trace=", 0) == 0) {
            o.tracePath = arg.substr(8);
            if (o.tracePath.empty()) {
                result.error = "--trace needs a file name";
                return result;
            }
        } else {
            result.error = "unknown option '" + arg + "'";
            return result;
        }
    }
    return result;
}

}  // namespace irtouch
