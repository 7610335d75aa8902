#include "viewer/app/command_line.h"

#include <charconv>

#include "viewer/app/headless_capture.h"

namespace irtouch {

namespace {

// A whole decimal number of at least 1, nothing else.
bool ParseCount(const std::string& text, uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value > 0;
}

// "WxH" with both at least 1 and at most 16384.
bool ParseScreen(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    uint64_t w = 0, h = 0;
    if (!ParseCount(text.substr(0, x), w) || !ParseCount(text.substr(x + 1), h)) return false;
    if (w > 16384 || h > 16384) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// The value of an option given as "--name VALUE" or "--name=VALUE"; advances `i` past it.
bool OptionValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
                 std::string& value) {
    const std::string& arg = args[i];
    if (arg == name) {
        value = i + 1 < args.size() ? args[++i] : "";
        return true;
    }
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

}  // namespace

std::string ViewerUsage() {
    return std::string(
               "usage: orvanta [--simulate[=OPTIONS]] [--trace FILE] [--frames N [--snapshot FILE.png]]\n"
               "               [--screen WxH]\n") +
           kBackendUsage +
           "  --frames N            without a window: start, stream N frames, pause and exit;\n"
           "                        give up when no frame comes for " +
           std::to_string(kCaptureStallLimit.count() / 1000) + " s; more than " +
           std::to_string(kDefaultAutoStopLimit) + " frames\n" +
           "                        turn Auto Stop off\n" +
           "  --snapshot FILE.png   with --frames: write the last drawn picture to FILE.png\n"
           "  --screen WxH          screen metrics to draw for (default: the screen, or 1920x1080)\n"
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
        } else if (std::string value; OptionValue(args, i, "--frames", value)) {
            if (!ParseCount(value, o.frames)) {
                result.error = "--frames needs a whole number of at least 1, not '" + value + "'";
                return result;
            }
        } else if (OptionValue(args, i, "--snapshot", value)) {
            if (value.empty()) {
                result.error = "--snapshot needs a file name";
                return result;
            }
            o.snapshotPath = value;
        } else if (OptionValue(args, i, "--screen", value)) {
            if (!ParseScreen(value, o.screenWidth, o.screenHeight)) {
                result.error = "--screen needs WIDTHxHEIGHT, such as 1920x1080, not '" + value + "'";
                return result;
            }
        } else {
            result.error = "unknown option '" + arg + "'";
            return result;
        }
        ++i;
    }
    if (!o.snapshotPath.empty() && o.frames == 0) result.error = "--snapshot needs --frames N";
    return result;
}

}  // namespace irtouch
