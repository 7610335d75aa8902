/*
 * Turns the program's arguments into a ViewerCommandLine or one error message, and holds the usage
 * text. ParseViewerCommandLine registers the options, parses them, then stores the report paths
 * and labels early so that they exist even when a later rule refuses the line. ReadViewerOptions
 * and, from within it, ReadCheckOptions then judge values and combinations. They stop at the first
 * refusal, so their order decides which message the user sees, and several tests rely on fields
 * filled in by earlier ones.
 */
#include "viewer/app/command_line.h"

#include <charconv>
#include <utility>

#include "composition/backend_command_line.h"
#include "composition/program_command_line.h"
#include "composition/run_report.h"
#include "viewer/app/headless_capture.h"

namespace irtouch {

namespace {

// A whole decimal number of at least 1, nothing else.
bool ParseCount(const std::string& text, uint64_t& value) {
    // from_chars accepts neither blanks nor a sign for an unsigned type, and the comparison with
    // end refuses trailing text: "12" passes, while "12x", "+12", "0" and "" do not. A number too
    // large for 64 bits comes back as an error code. The value may have been changed even when the
    // result is false, as with "12x".
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value > 0;
}

// "WxH" with both at least 1 and at most 16384.
bool ParseScreen(const std::string& text, int& width, int& height) {
    // Splits at the first x: "1920x1080" gives 1920 and 1080, while "1920x1080x2" fails because
    // the second part is no longer a number. The results are written only after both parts have
    // passed.
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    uint64_t w = 0, h = 0;
    if (!ParseCount(text.substr(0, x), w) || !ParseCount(text.substr(x + 1), h)) return false;
    // The limit is checked while the values are still 64 bits wide, so the narrowing to int below
    // cannot lose anything.
    if (w > 16384 || h > 16384) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// "P" or "P%", a whole per cent from 0 to 100.
bool ParsePercent(std::string text, unsigned& percent) {
    // Drops one per cent sign from the local copy: "20%" gives 20, "20%%" still ends in a sign and
    // is refused, and "%" alone leaves nothing and is refused. Zero is allowed here, unlike in
    // ParseCount.
    if (!text.empty() && text.back() == '%') text.pop_back();
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value > 100) return false;
    percent = static_cast<unsigned>(value);
    return true;
}

// The options of the end-of-line check; --check without --frames judges the default count.
void ReadCheckOptions(const ProgramCommandLine& commandLine, ViewerCommandLine& o,
                      std::string& error) {
    o.check = commandLine.IsSet(QStringLiteral("check"));
    // Refused before the default frame count is filled in; otherwise the user would be told about
    // --frames, which was not given.
    if (o.check && commandLine.IsSet(QStringLiteral("replay"))) {
        error = "--check streams from a controller; it does not go with --replay";
        return;
    }
    // Zero stands for "not given", as ParseCount never accepts it. The caller has therefore to
    // read --frames before this function runs.
    if (o.check && o.frames == 0) o.frames = kDefaultCheckFrames;
    if (commandLine.IsSet(QStringLiteral("rule"))) {
        const std::string value = commandLine.Value(QStringLiteral("rule"));
        // An empty rule after parsing means that the text was refused. Without --rule the field is
        // left alone.
        o.checkSettings.rule = ParseCheckRule(value);
        if (!o.checkSettings.rule) {
            error = "--rule needs reldiff:P% (P one of 12, 25, 37, 50, 75), absdiff:V or abs:V "
                    "(V from 0 to 255), not " + QuotedForMessage(value);
            return;
        }
    }
    if (commandLine.IsSet(QStringLiteral("tolerance"))) {
        const std::string value = commandLine.Value(QStringLiteral("tolerance"));
        if (!ParsePercent(value, o.checkSettings.tolerancePercent)) {
            error = "--tolerance needs a whole per cent from 0 to 100, not " +
                    QuotedForMessage(value);
            return;
        }
    }
    // ParseViewerCommandLine has already stored the path; only its emptiness is judged here.
    if (o.check && commandLine.IsSet(QStringLiteral("junit")) && o.junitPath.empty()) {
        error = "--junit needs a file name, or - for standard output";
        return;
    }
    // The paths are stored only with --check, and --json without a file has become "-" by now, so
    // "--json --junit -" is refused here too.
    if (o.jsonPath == "-" && o.junitPath == "-") {
        error = "--json and --junit cannot both go to standard output";
        return;
    }
    // Set before its conditions are tested, so the flag can be true in options that come with an
    // error.
    o.all = commandLine.IsSet(QStringLiteral("all"));
    if (o.all) {
        if (!o.check) {
            error = "--all goes with --check: the check of every attached controller at once";
            return;
        }
        // The device comes from ReadBackendOptions, which the caller runs first.
        if (!o.backend.device.empty()) {
            error = "--all and --device cannot be given together: --all takes every controller";
            return;
        }
        for (const char* name : {"record", "snapshot", "trace"}) {
            if (commandLine.IsSet(QString::fromLatin1(name))) {
                error = std::string("--") + name + " holds one controller's run; it does not go "
                                                   "with --all";
                return;
            }
        }
    }
    // The tests below need --check and exclude --all, so from here on a watch is known to be a
    // check of single controllers.
    o.watch = commandLine.IsSet(QStringLiteral("watch"));
    if (o.watch) {
        if (!o.check) {
            error = "--watch goes with --check: the check of each controller as it is plugged in";
            return;
        }
        if (o.all) {
            error = "--watch and --all cannot be given together: --watch checks each controller "
                    "as it is plugged in";
            return;
        }
        // One label cannot name every unit: with --watch each unit's is scanned (--unit -).
        if (commandLine.IsSet(QStringLiteral("unit"))) {
            if (commandLine.Value(QStringLiteral("unit")) != "-") {
                error = "--unit names one unit, and --watch checks one after another: --unit - "
                        "reads each unit's label from standard input, a line each";
                return;
            }
            // Tells the caller that labels come from standard input. ReadViewerOptions then
            // removes the "-" that the station options may have taken for a unit's label.
            o.scannedLabels = true;
        }
        for (const char* name : {"record", "snapshot", "trace", "json", "junit"}) {
            if (commandLine.IsSet(QString::fromLatin1(name))) {
                error = std::string("--") + name + " does not go with --watch, which keeps a line "
                                                   "for each unit in the station log (--log FILE)";
                return;
            }
        }
    }
    o.stationWindow = commandLine.IsSet(QStringLiteral("window"));
    // Testing the watch is enough, since a watch without --check has been refused above.
    if (o.stationWindow && !o.watch) {
        error = "--window goes with --watch --check: the station shown in a window";
        return;
    }
    if (commandLine.IsSet(QStringLiteral("log"))) {
        // Stored even without --check; the loop at the end of this function then refuses the
        // option with its own message.
        o.logPath = commandLine.Value(QStringLiteral("log"));
        // "-" means a standard stream to every other option; the log is a file that is kept.
        if (o.check && (o.logPath.empty() || o.logPath == "-")) {
            error = "--log needs a file name";
            return;
        }
    }
    // Comes last, so a bad value is named before the missing --check: "--tolerance 200" alone
    // complains about the value, "--tolerance 20" alone about --check.
    if (!o.check) {
        for (const char* name : {"rule", "tolerance", "json", "junit", "log", "station", "unit"}) {
            if (commandLine.IsSet(QString::fromLatin1(name))) {
                error = std::string("--") + name + " needs --check";
                return;
            }
        }
    }
}

// Sets `error` to the message for the first option whose value is refused.
void ReadViewerOptions(const ProgramCommandLine& commandLine, ViewerCommandLine& o,
                       std::string& error) {
    // Both flags are stored before anything can be refused, so a caller can see them even beside
    // an error.
    o.help = commandLine.IsSet(QStringLiteral("help"));
    o.version = commandLine.IsSet(QStringLiteral("version"));
    if (!ReadBackendOptions(commandLine, o.backend, error)) return;
    if (commandLine.IsSet(QStringLiteral("frames"))) {
        const std::string value = commandLine.Value(QStringLiteral("frames"));
        // Has to precede ReadCheckOptions, which fills in its default only where the count is
        // still zero.
        if (!ParseCount(value, o.frames)) {
            error = "--frames needs a whole number of at least 1, not " + QuotedForMessage(value);
            return;
        }
    }
    // The function returns nothing; a refusal shows only as a non-empty error, so the error must
    // be empty on entry.
    ReadCheckOptions(commandLine, o, error);
    if (!error.empty()) return;
    // With --check the labels were read once already and any refusal was dropped; this reading
    // reports it.
    if (!ReadStationOptions(commandLine, o.labels, error)) return;
    // Must follow the reading of the station options, or the "-" of --unit would come back as a
    // label.
    if (o.scannedLabels) o.labels.unit.reset();
    if (commandLine.IsSet(QStringLiteral("replay"))) {
        o.replayPath = commandLine.Value(QStringLiteral("replay"));
        if (o.replayPath.empty()) {
            error = "--replay needs a file name, or - for standard input";
            return;
        }
        // A nonzero count can only come from --frames here, because --check with --replay has been
        // refused already.
        if (o.frames != 0) {
            error = "--replay looks at a recording; it does not go with --frames";
            return;
        }
    }
    if (commandLine.IsSet(QStringLiteral("follow"))) {
        o.followPath = commandLine.Value(QStringLiteral("follow"));
        if (o.followPath.empty()) {
            error = "--follow needs a file name, or - for standard input";
            return;
        }
        // Tested by presence and not by value, so the order in which the options were typed does
        // not matter. The first name in this list that was given is the one in the message.
        for (const char* name : {"frames", "replay", "check", "record", "snapshot"}) {
            if (commandLine.IsSet(QString::fromLatin1(name))) {
                error = std::string("--follow shows a recording in the window; it does not go "
                                    "with --") + name;
                return;
            }
        }
    }
    if (commandLine.IsSet(QStringLiteral("frame"))) {
        const std::string value = commandLine.Value(QStringLiteral("frame"));
        // The number is judged before the need for --replay: "--frame 0" alone is told about the
        // number, "--frame 2" alone about the missing recording.
        if (!ParseCount(value, o.replayFrame)) {
            error = "--frame needs a whole number of at least 1, not " + QuotedForMessage(value);
            return;
        }
        // An empty path means that --replay was not given, since an empty value for it was refused
        // above.
        if (o.replayPath.empty()) {
            error = "--frame needs --replay FILE";
            return;
        }
    }
    if (commandLine.IsSet(QStringLiteral("record"))) {
        // Read after the check options, so with --check the count already holds its default and a
        // file name is accepted without --frames.
        o.recordPath = commandLine.Value(QStringLiteral("record"));
        if (o.recordPath.empty()) {
            error = "--record needs a file name";
            return;
        }
        // A stream to the standard output runs until it is stopped, or for N frames.
        if (o.frames == 0 && o.recordPath != "-") {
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
        // A picture needs either a run without a window or a recording, so this follows the
        // options that decide both.
        if (!o.Headless() && o.replayPath.empty()) {
            error = "--snapshot needs --frames N or --replay FILE";
            return;
        }
    }
    if (commandLine.IsSet(QStringLiteral("screen"))) {
        const std::string value = commandLine.Value(QStringLiteral("screen"));
        // A refused size leaves the width and height as they were, since ParseScreen writes them
        // only on success.
        if (!ParseScreen(value, o.screenWidth, o.screenHeight)) {
            error = "--screen needs WIDTHxHEIGHT, such as 1920x1080, not " +
                    QuotedForMessage(value);
            return;
        }
    }
}

}  // namespace

std::string ViewerUsage() {
    // The first literal is wrapped in std::string because two plain literals cannot be joined with
    // +. The limits and defaults are taken from the constants that the program uses, so the text
    // follows when one changes.
    return std::string(
               "usage: orvanta [--simulate[=OPTIONS]] [--device PORT] [--trace FILE]\n"
               "               [--frames N [--record FILE.dircd] [--snapshot FILE.png]] [--screen WxH]\n"
               "       orvanta [--simulate[=OPTIONS]] [--device PORT] [--frames N] --record -\n"
               "       orvanta [--simulate[=OPTIONS]] [--device PORT] [--trace FILE] [--frames N]\n"
               "               --check [--rule RULE] [--tolerance P] [--json [FILE]] [--junit FILE]\n"
               "               [--log FILE] [--station NAME] [--unit LABEL] [--snapshot FILE.png]\n"
               "               [--screen WxH]\n"
               "       orvanta [--simulate[=OPTIONS]] [--frames N] --all --check [--rule RULE]\n"
               "               [--tolerance P] [--json [FILE]] [--junit FILE] [--log FILE]\n"
               "               [--station NAME] [--unit LABEL]\n"
               "       orvanta [--simulate[=OPTIONS]] [--device PORT] [--frames N] --watch --check\n"
               "               [--rule RULE] [--tolerance P] [--log FILE] [--station NAME]\n"
               "               [--unit -] [--window]\n"
               "       orvanta --replay FILE.dircd|- [--frame K] [--snapshot FILE.png] [--screen WxH]\n"
               "       orvanta [--simulate[=OPTIONS]] [--device PORT] --follow FILE.dircd|-\n") +
           kBackendUsage +
           "  --frames N            without a window: start, stream N frames, pause and exit;\n"
           "                        give up when no frame comes for " +
           std::to_string(kCaptureStallLimit.count() / 1000) + " s; more than " +
           std::to_string(kDefaultAutoStopLimit) + " frames\n" +
           "                        turn Auto Stop off\n" +
           "  --record FILE.dircd   with --frames: record the drawn frames into FILE.dircd\n"
           "  --record -            without a window: stream the recording to the standard\n"
           "                        output as frames are drawn, until stopped (or N frames);\n"
           "                        every line for people goes to standard error\n"
           "  --follow FILE|-       the window on a recording as it arrives (a file still\n"
           "                        growing, or standard input: ... --record - | orvanta\n"
           "                        --follow -): live, the newest frame; Play holds and returns\n"
           "  --replay FILE.dircd   without a window: tell what the recording holds; with\n"
           "                        --snapshot, draw its frame K (--frame K, default 1);\n"
           "                        - reads it from standard input, and a named pipe is read,\n"
           "                        as a stream, to its end\n"
           "  --snapshot FILE.png   with --frames: write the last drawn picture to FILE.png;\n"
           "                        with --replay: the recording's frame K\n"
           "  --screen WxH          screen metrics to draw for (default: the screen, or 1920x1080)\n"
           "  --check               with --frames N (default " +
           std::to_string(kDefaultCheckFrames) + "): judge every channel of every frame\n"
           "                        and give a verdict: the table of the failing channels, exit\n"
           "                        0 pass, 1 fail, 2 no verdict (refused command line, no\n"
           "                        controller, a run that ended early, a report or a line of\n"
           "                        --log not written);\n"
           "                        a channel at or below the ABS threshold in the first frame\n"
           "                        fails; --snapshot marks the failing channels\n"
           "  --rule RULE           with --check: the test in place of the controller's,\n"
           "                        reldiff:P% (P 12, 25, 37, 50 or 75), absdiff:V or abs:V\n"
           "  --tolerance P         with --check: a channel fails when it fails in more than P%\n"
           "                        of the frames (default " +
           std::to_string(kDefaultCheckTolerance) + "%, so a passing touch does not fail)\n"
           "  --json [FILE]         with --check: the report as JSON (docs/report-format.md);\n"
           "                        without FILE, or with -, on standard output, every other\n"
           "                        line then on standard error\n"
           "  --junit FILE          with --check: the verdict as JUnit XML, a test per group\n"
           "                        (- for standard output)\n"
           "  --log FILE            with --check: add a line for each controller checked to the\n"
           "                        station log FILE (docs/report-format.md); FILE is made\n"
           "                        where missing and never rewritten\n" +
           kStationUsage + "                        (both with --check)\n"
           "  --all                 with --check: check every attached controller at once, each\n"
           "                        line under its port; exit 0 when every one passes, 1 when\n"
           "                        one fails, else 2 when one gives no verdict; the reports\n"
           "                        hold all\n"
           "  --watch               with --check: run until stopped, checking each controller\n"
           "                        once as it is plugged in (a unit), its lines under its\n"
           "                        port, a line with its verdict and one in the station log\n"
           "                        (--log) when it is done; Ctrl+C stops; exit 0 when every\n"
           "                        unit passed, 1 when one failed, else 2; with --unit -, each\n"
           "                        unit's label is read from standard input (a scanner types\n"
           "                        a line a unit); a unit without one is not checked\n"
           "  --window              with --watch: show the station in a window, a row per\n"
           "                        port with the last unit's result large; closing it stops\n"
           "  --help                show this text\n"
           "  --version             show the program's version\n"
           "Each option is given at most once; a value follows it after a blank or '='.\n";
}

ViewerCommandLineResult ParseViewerCommandLine(const std::vector<std::string>& args) {
    // Only options registered here can be given, and the readers above look them up by the same
    // names. A new option therefore needs an entry here, a reader and a line in ViewerUsage.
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
        QCommandLineOption(QStringLiteral("follow"), QString(), QStringLiteral("FILE.dircd")));
    commandLine.Add(
        QCommandLineOption(QStringLiteral("replay"), QString(), QStringLiteral("FILE.dircd")));
    commandLine.Add(QCommandLineOption(QStringLiteral("frame"), QString(), QStringLiteral("K")));
    commandLine.Add(QCommandLineOption(QStringLiteral("check")));
    commandLine.Add(QCommandLineOption(QStringLiteral("all")));
    commandLine.Add(QCommandLineOption(QStringLiteral("watch")));
    commandLine.Add(QCommandLineOption(QStringLiteral("window")));
    commandLine.Add(QCommandLineOption(QStringLiteral("rule"), QString(), QStringLiteral("RULE")));
    commandLine.Add(
        QCommandLineOption(QStringLiteral("tolerance"), QString(), QStringLiteral("P")));
    // Registered differently from the other files, because --json may stand without a value.
    commandLine.AddOptionalFile(
        QCommandLineOption(QStringLiteral("json"), QString(), QStringLiteral("FILE")));
    commandLine.Add(
        QCommandLineOption(QStringLiteral("junit"), QString(), QStringLiteral("FILE")));
    commandLine.Add(QCommandLineOption(QStringLiteral("log"), QString(), QStringLiteral("FILE")));
    AddStationOptions(commandLine);

    ViewerCommandLineResult result;
    // When the parsing itself fails, the options keep their defaults, so no report path is known
    // to the caller.
    if (!commandLine.Parse(args)) {
        result.error = commandLine.Error();
        return result;
    }
    // The check's reports are known before anything else is judged, so that a command line
    // refused for another reason can still leave reports that say so.
    ViewerCommandLine& o = result.options;
    // ReadCheckOptions sets this again from the same option, so the two always agree.
    o.check = commandLine.IsSet(QStringLiteral("check"));
    // --json alone, or with -, is standard output.
    if (o.check && commandLine.IsSet(QStringLiteral("json"))) {
        o.jsonPath = commandLine.Value(QStringLiteral("json"));
        // From here on "-" is the single spelling for standard output, and an empty path means
        // that no JSON report was asked for.
        if (o.jsonPath.empty()) o.jsonPath = "-";
    }
    if (o.check && commandLine.IsSet(QStringLiteral("junit")))
        o.junitPath = commandLine.Value(QStringLiteral("junit"));
    // The labels too, so that a refused command line's reports carry them; the station falls
    // back to the host name when its own value is refused.
    if (o.check) {
        // The message is dropped on purpose: ReadViewerOptions reads the same options again and
        // reports a refusal in its proper order.
        std::string ignored;
        ReadStationOptions(commandLine, o.labels, ignored);
    }
    // On a refusal the result carries both the message and the options read so far, so the caller
    // must look at the error before acting on the options.
    ReadViewerOptions(commandLine, o, result.error);
    return result;
}

}  // namespace irtouch
