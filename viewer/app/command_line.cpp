#include "viewer/app/command_line.h"

#include <charconv>

namespace irtouch {

namespace {

// A whole decimal number of at least 1, nothing else.
bool ParseCount(const std::string& text, uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value > 0;
}

}  // namespace

std::string ViewerUsage() {
    return std::string(
               "usage: orvanta [--simulate[=OPTIONS]] [--trace FILE] [--frames N]\n") +
           kBackendUsage +
           "  --frames N            without a window: start, stream N frames, pause and exit\n"
           "  --help                show this text\n";
}

ViewerCommandLineResult ParseViewerCommandLine(const std::vector<std::string>& args) {
    ViewerCommandLineResult result;
    ViewerCommandLine& o = result.options;
    for (size_t i = 0; i < args.size();) {
        const size_t taken = ParseBackendArgument(args, i, o.backend, result.error);
        if (!result.error.empty()) return result;
        if (taken > 0) {
            i += taken;
            continue;
        }
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--frames" || arg.rfind("--frames=", 0) == 0) {
            const bool joined = arg != "--frames";
            const std::string value = joined ? arg.substr(9) : (i + 1 < args.size() ? args[i + 1] : "");
            if (!ParseCount(value, o.frames)) {
                result.error = "--frames needs a whole number of at least 1, not '" + value + "'";
                return result;
            }
            if (!joined) ++i;
        } else {
            result.error = "unknown option '" + arg + "'";
            return result;
        }
        ++i;
    }
    return result;
}

}  // namespace irtouch
