#include "viewer/app/command_line.h"

#include <charconv>

#include "composition/backend_command_line.h"
#include "composition/program_command_line.h"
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

// Sets `error` to the message for the first option whose value is refused.
void ReadViewerOptions(const ProgramCommandLine& commandLine, ViewerCommandLine& o,
                       std::string& error) {
    o.help = commandLine.IsSet(QStringLiteral("help"));
    o.version = commandLine.IsSet(QStringLiteral("version"));
    if (!ReadBackendOptions(commandLine, o.backend, error)) return;
    if (commandLine.IsSet(QStringLiteral("frames"))) {
        const std::string value = commandLine.Value(QStringLiteral("frames"));
        if (!ParseCount(value, o.frames)) {
            error = "--frames needs a whole number of at least 1, not " + QuotedForMessage(value);
            return;
        }
    }
    if (commandLine.IsSet(QStringLiteral("replay"))) {
        o.replayPath = commandLine.Value(QStringLiteral("replay"));
        if (o.replayPath.empty()) {
            error = "--replay needs a file name";
            return;
        }
        if (o.frames != 0) {
            error = "--replay looks at a recording; it does not go with --frames";
            return;
        }
    }
    if (commandLine.IsSet(QStringLiteral("frame"))) {
        const std::string value = commandLine.Value(QStringLiteral("frame"));
        if (!ParseCount(value, o.replayFrame)) {
            error = "--frame needs a whole number of at least 1, not " + QuotedForMessage(value);
            return;
        }
        if (o.replayPath.empty()) {
            error = "--frame needs --replay FILE";
            return;
        }
    }
    if (commandLine.IsSet(QStringLiteral("record"))) {
        o.recordPath = commandLine.Value(QStringLiteral("record"));
        if (o.recordPath.empty()) {
            error = "--record needs a file name";
            return;
        }
        if (o.frames == 0) {
            error = "--record needs --frames N";
            return;
        }
    }
    if (commandLine.IsSet(QStringLiteral("snapshot"))) {
        o.snapshotPath = commandLine.Value(QStringLiteral("snapshot"));
        if (o.snapshotPath.empty()) {
            error = "--snapshot needs a file name";
            return;
        }
        if (o.frames == 0 && o.replayPath.empty()) {
            error = "--snapshot needs --frames N or --replay FILE";
            return;
        }
    }
    if (commandLine.IsSet(QStringLiteral("screen"))) {
        const std::string value = commandLine.Value(QStringLiteral("screen"));
        if (!ParseScreen(value, o.screenWidth, o.screenHeight)) {
            error = "--screen needs WIDTHxHEIGHT, such as 1920x1080, not " +
                    QuotedForMessage(value);
            return;
        }
    }
}

}  // namespace

std::string ViewerUsage() {
    return std::string(
               "usage: orvanta [--simulate[=OPTIONS]] [--trace FILE]\n"
               "               [--frames N [--record FILE.dircd] [--snapshot FILE.png]] [--screen WxH]\n"
               "       orvanta --replay FILE.dircd [--frame K] [--snapshot FILE.png] [--screen WxH]\n") +
           kBackendUsage +
           "  --frames N            without a window: start, stream N frames, pause and exit;\n"
           "                        give up when no frame comes for " +
           std::to_string(kCaptureStallLimit.count() / 1000) + " s; more than " +
           std::to_string(kDefaultAutoStopLimit) + " frames\n" +
           "                        turn Auto Stop off\n" +
           "  --record FILE.dircd   with --frames: record the drawn frames into FILE.dircd\n"
           "  --replay FILE.dircd   without a window: tell what the recording holds; with\n"
           "                        --snapshot, draw its frame K (--frame K, default 1)\n"
           "  --snapshot FILE.png   with --frames: write the last drawn picture to FILE.png;\n"
           "                        with --replay: the recording's frame K\n"
           "  --screen WxH          screen metrics to draw for (default: the screen, or 1920x1080)\n"
           "  --help                show this text\n"
           "  --version             show the program's version\n"
           "Each option is given at most once; a value follows it after a blank or '='.\n";
}

ViewerCommandLineResult ParseViewerCommandLine(const std::vector<std::string>& args) {
    ProgramCommandLine commandLine;
    commandLine.Add(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    commandLine.Add(QCommandLineOption(QStringLiteral("version")));
    AddBackendOptions(commandLine);
    commandLine.Add(QCommandLineOption(QStringLiteral("frames"), QString(), QStringLiteral("N")));
    commandLine.Add(
        QCommandLineOption(QStringLiteral("snapshot"), QString(), QStringLiteral("FILE.png")));
    commandLine.Add(QCommandLineOption(QStringLiteral("screen"), QString(), QStringLiteral("WxH")));
    commandLine.Add(
        QCommandLineOption(QStringLiteral("record"), QString(), QStringLiteral("FILE.dircd")));
    commandLine.Add(
        QCommandLineOption(QStringLiteral("replay"), QString(), QStringLiteral("FILE.dircd")));
    commandLine.Add(QCommandLineOption(QStringLiteral("frame"), QString(), QStringLiteral("K")));

    ViewerCommandLineResult result;
    if (!commandLine.Parse(args)) {
        result.error = commandLine.Error();
        return result;
    }
    ReadViewerOptions(commandLine, result.options, result.error);
    return result;
}

}  // namespace irtouch
