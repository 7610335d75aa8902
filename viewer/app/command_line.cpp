#include "viewer/app/command_line.h"

namespace irtouch {

std::string ViewerUsage() {
    return std::string("usage: orvanta [--simulate[=OPTIONS]] [--trace FILE]\n") + kBackendUsage +
           "  --help                show this text\n";
}

ViewerCommandLineResult ParseViewerCommandLine(const std::vector<std::string>& args) {
    ViewerCommandLineResult result;
    for (size_t i = 0; i < args.size();) {
        const size_t taken = ParseBackendArgument(args, i, result.options.backend, result.error);
        if (!result.error.empty()) return result;
        if (taken > 0) {
            i += taken;
            continue;
        }
        if (args[i] == "--help" || args[i] == "-h") {
            result.options.help = true;
        } else {
            result.error = "unknown option '" + args[i] + "'";
            return result;
        }
        ++i;
    }
    return result;
}

}  // namespace irtouch
