/*
 * Declares kestrune's options, parses the arguments and checks which options may stand together.
 * ParseUpdaterCommandLine declares everything first, the actions from kActions, and then has
 * ProgramCommandLine parse; ReadUpdaterOptions copies the values into UpdaterCommandLine and stops
 * at the first rule that is broken. Its order matters, because later rules read what earlier steps
 * stored, such as the action, `all`, `watch` and the log path. After an error the options may be
 * only partly filled, so a caller has to look at the error first.
 */
#include "updater/app/command_line.h"

#include <charconv>

#include "composition/backend_command_line.h"
#include "composition/program_command_line.h"

namespace irtouch {

namespace {

// The longest --wait accepted, one hour; the error message prints this constant too, so the two
// cannot drift apart.
constexpr long kMaxWaitSeconds = 3600;

// One row per action. The name has no leading dashes, and `takesFile` decides both how the option
// is declared and whether its value is read, so the two stay in step.
struct ActionOption {
    const char* name;
    UpdaterAction action;
    bool takesFile;
};

// The order of the rows decides which of two conflicting actions an error names first.
constexpr ActionOption kActions[] = {
    {"info", UpdaterAction::Info, true},         {"status", UpdaterAction::Status, false},
    {"list", UpdaterAction::List, false},
    {"connect", UpdaterAction::Connect, false},  {"download", UpdaterAction::Download, true},
    {"erase", UpdaterAction::Erase, true},       {"default", UpdaterAction::Default, false},
};

// Accepts only a plain whole number in range. std::from_chars skips no spaces and takes no plus
// sign; comparing `ptr` with `end` refuses "15s", and `ec` refuses an empty or overflowing text.
// "0" and "-5" parse but fail the range test, so `seconds` may have been changed even when the
// result is false.
bool ParseSeconds(const std::string& text, long& seconds) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, seconds);
    return ec == std::errc() && ptr == end && seconds >= 1 && seconds <= kMaxWaitSeconds;
}

// Each rule that fails sets `error` and returns at once, so a command line with several faults
// gets one message, for the first rule below that it breaks.
void ReadUpdaterOptions(const ProgramCommandLine& commandLine, UpdaterCommandLine& o,
                        std::string& error) {
    // Help and version are read before any rule can return, so both flags are right even when the
    // rest of the line is refused.
    o.help = commandLine.IsSet(QStringLiteral("help"));
    o.version = commandLine.IsSet(QStringLiteral("version"));
    if (!ReadBackendOptions(commandLine, o.backend, error)) return;

    // Points to the name of the action found so far; null until there is one. It is needed for the
    // message when a second one turns up.
    const char* chosen = nullptr;
    for (const ActionOption& a : kActions) {
        const QString name = QString::fromLatin1(a.name);
        if (!commandLine.IsSet(name)) continue;
        // The names come in table order, not as typed: "--erase F --list" is told that --list and
        // --erase cannot be given together.
        if (chosen != nullptr) {
            error = std::string("--") + chosen + " and --" + a.name +
                    " cannot be given together: one action at a time";
            return;
        }
        chosen = a.name;
        o.command.action = a.action;
        if (a.takesFile) {
            o.command.file = commandLine.Value(name);
            // Reached when the file name was given as an empty argument, as in --download "".
            if (o.command.file.empty()) {
                error = std::string("--") + a.name + " needs a firmware file";
                return;
            }
        }
    }
    const UpdaterAction action = o.command.action;
    // Both faults can occur at once; the clash with an action is tested first, so an empty --file
    // beside --list gets the message about the window.
    if (commandLine.IsSet(QStringLiteral("file"))) {
        o.windowFile = commandLine.Value(QStringLiteral("file"));
        if (action != UpdaterAction::None) {
            error = "--file goes with the window, not with an action";
            return;
        }
        if (o.windowFile.empty()) {
            error = "--file needs a firmware file";
            return;
        }
    }
    o.command.options = commandLine.IsSet(QStringLiteral("options"));
    // These three are the actions that can switch a controller to download mode, and the settings
    // are rewritten as part of that switch. --default makes no switch, so it is refused here.
    if (o.command.options && action != UpdaterAction::Connect &&
        action != UpdaterAction::Download && action != UpdaterAction::Erase) {
        error = "--options goes with --connect, --download or --erase";
        return;
    }
    if (commandLine.IsSet(QStringLiteral("wait"))) {
        const std::string value = commandLine.Value(QStringLiteral("wait"));
        long seconds = 0;
        // The number is checked before the action, so "--wait 0 --list" is told about the number.
        if (!ParseSeconds(value, seconds)) {
            error = "--wait needs a whole number of seconds from 1 to " +
                    std::to_string(kMaxWaitSeconds) + ", not " + QuotedForMessage(value);
            return;
        }
        if (action != UpdaterAction::Connect && action != UpdaterAction::Download &&
            action != UpdaterAction::Erase) {
            error = "--wait goes with --connect, --download or --erase";
            return;
        }
        // Set only when --wait was given; otherwise the command keeps the wait it was created
        // with.
        o.command.wait = std::chrono::seconds(seconds);
    }
    o.command.verbose = commandLine.IsSet(QStringLiteral("verbose"));
    if (o.command.verbose && action == UpdaterAction::None) {
        error = "--verbose goes with an action, not with the window";
        return;
    }
    // The four actions that do something to a controller, rather than show or list something.
    // --all, --watch and --log all share this test, so an action added here is allowed with each
    // of them.
    const bool changes = action == UpdaterAction::Connect || action == UpdaterAction::Download ||
                         action == UpdaterAction::Erase || action == UpdaterAction::Default;
    o.command.all = commandLine.IsSet(QStringLiteral("all"));
    // The device and trace path tested here were filled by ReadBackendOptions above, so this block
    // has to stay after that call.
    if (o.command.all) {
        if (!changes) {
            error = "--all goes with --connect, --download, --erase or --default";
            return;
        }
        if (!o.backend.device.empty()) {
            error = "--all and --device cannot be given together: --all takes every controller";
            return;
        }
        if (!o.backend.tracePath.empty()) {
            error = "--trace records one controller; it does not go with --all";
            return;
        }
    }
    o.command.watch = commandLine.IsSet(QStringLiteral("watch"));
    if (o.command.watch) {
        if (!changes) {
            error = "--watch goes with --connect, --download, --erase or --default";
            return;
        }
        // --all was stored just above, which is why this rule sits under --watch and the --all
        // block needs no matching one.
        if (o.command.all) {
            error = "--watch and --all cannot be given together: --watch serves each controller "
                    "as it is plugged in";
            return;
        }
        if (!o.backend.tracePath.empty()) {
            error = "--trace records one controller; it does not go with --watch";
            return;
        }
        // One label cannot name every unit: with --watch each unit's is scanned (--unit -).
        if (commandLine.IsSet(QStringLiteral("unit"))) {
            // A fixed label would be repeated for every unit served, so only "-" is let through.
            if (commandLine.Value(QStringLiteral("unit")) != "-") {
                error = "--unit names one unit, and --watch serves one after another: --unit - "
                        "reads each unit's label from standard input, a line each";
                return;
            }
            // Set only for --watch with "--unit -"; it also tells the step after
            // ReadStationOptions to drop the dash.
            o.command.scannedLabels = true;
        }
    }
    o.stationWindow = commandLine.IsSet(QStringLiteral("window"));
    // Tests the stored `watch` flag, so it has to come after the --watch block. Giving --window
    // alone is an error rather than a way to open the ordinary window.
    if (o.stationWindow && !o.command.watch) {
        error = "--window goes with --watch: the station shown in a window";
        return;
    }
    if (commandLine.IsSet(QStringLiteral("json"))) {
        // --json alone, or with -, is standard output.
        o.command.jsonPath = commandLine.Value(QStringLiteral("json"));
        // An empty value becomes "-", so that from here on an empty `jsonPath` can only mean that
        // --json was not given.
        if (o.command.jsonPath.empty()) o.command.jsonPath = "-";
        // With --watch the message also points to --log, the option that does keep a line for each
        // unit.
        if (action != UpdaterAction::List && !o.command.all) {
            error = o.command.watch ? "--json goes with --list or --all; --watch keeps a line for "
                                      "each unit in the station log (--log FILE)"
                                    : "--json goes with --list or --all";
            return;
        }
    }
    if (commandLine.IsSet(QStringLiteral("log"))) {
        o.command.logPath = commandLine.Value(QStringLiteral("log"));
        // The action is checked before the file name, so "--list --log -" is told which actions
        // --log goes with.
        if (!changes) {
            error = "--log goes with --connect, --download, --erase or --default: a line for "
                    "each controller served";
            return;
        }
        // "-" means the standard output to every other option; the log is a file that is kept.
        if (o.command.logPath.empty() || o.command.logPath == "-") {
            error = "--log needs a file name";
            return;
        }
    }
    if (!ReadStationOptions(commandLine, o.command.labels, error)) return;
    // Has to follow ReadStationOptions, which reads the labels: here "-" was a request to scan
    // labels, and left in place it would stand as the unit's own label.
    if (o.command.scannedLabels) o.command.labels.unit.reset();
    // A station or unit name needs something to appear in: a list, the report of --all, the units
    // of --watch or a log. This rule comes last because it reads `all`, `watch` and `logPath`. For
    // example, "--connect --station A" is refused, while adding "--log FILE" makes it valid.
    if ((commandLine.IsSet(QStringLiteral("station")) || commandLine.IsSet(QStringLiteral("unit"))) &&
        action != UpdaterAction::List && !o.command.all && !o.command.watch &&
        o.command.logPath.empty()) {
        error = "--station and --unit name the report of --list or --all, or the lines of --log";
        return;
    }
}

}  // namespace

// The text is written by hand and not built from kActions, so an option added to the parser has to
// be added here as well. The first piece is made a std::string so that the shared station and
// backend texts can be joined to it with +.
std::string UpdaterUsage() {
    return std::string(
               "usage: kestrune [--simulate[=OPTIONS]] [--device PORT] [--trace FILE]\n"
               "                [--file FILE | ACTION [--options] [--wait SECONDS] [--verbose]\n"
               "                [--log FILE [--station NAME] [--unit LABEL]]]\n"
               "       kestrune [--simulate[=OPTIONS]] --list [--json [FILE]] [--station NAME]\n"
               "                [--unit LABEL]\n"
               "       kestrune [--simulate[=OPTIONS]] --all ACTION [--options] [--wait SECONDS]\n"
               "                [--verbose] [--json [FILE]] [--log FILE] [--station NAME]\n"
               "                [--unit LABEL]\n"
               "       kestrune [--simulate[=OPTIONS]] [--device PORT] --watch ACTION [--options]\n"
               "                [--wait SECONDS] [--verbose] [--log FILE] [--station NAME]\n"
               "                [--unit -] [--window]\n"
               "Without an action the window opens:\n"
               "  --file FILE           open it with FILE chosen, as Browse would choose it\n"
               "Actions, one at a time, for a terminal or a script:\n"
               "  --info FILE           show what the firmware file holds, or why it is refused\n"
               "  --status              count the attached controllers once and show the status\n"
               "  --list                one line per attached controller: port, mode, VID:PID,\n"
               "                        instance ID and kind\n"
               "  --connect             switch the controller in normal mode to download mode and\n"
               "                        wait for it to come back in download mode\n"
               "  --download FILE       write FILE into the controller: a controller in normal mode\n"
               "                        is switched first; afterwards wait for it in normal mode\n"
               "  --erase FILE          overwrite as many bytes as FILE's image has with 0xFF\n"
               "  --default             restore the factory settings of the controller in normal mode\n"
               "  --options             with a switch: first set the two settings of the Options box\n"
               "  --wait SECONDS        how long to wait for the controller after a switch (15)\n"
               "  --verbose             also say whether sleep and shutdown are held off while the\n"
               "                        controller is written, or why they cannot be\n"
               "  --all                 with --connect, --download, --erase or --default: run it\n"
               "                        on every attached controller at once, then show a summary\n"
               "  --watch               with --connect, --download, --erase or --default: run\n"
               "                        until stopped, serving each controller once as it is\n"
               "                        plugged in (a unit), each on its own, its lines marked\n"
               "                        with its port; the next unit at a port is the controller\n"
               "                        plugged in after the last one was pulled out. Ctrl+C\n"
               "                        stops taking units and ends those running at a safe point;\n"
               "                        with --unit -, each unit's label is read from standard\n"
               "                        input (a scanner types a line a unit) and goes to the\n"
               "                        next unit plugged in; a unit without one is not served\n"
               "  --window              with --watch: show the station in a window, a row per\n"
               "                        port with the last unit's result large; closing it stops\n"
               "  --json [FILE]         with --list or --all: the report as JSON in FILE\n"
               "                        (docs/report-format.md); without FILE, or with -, on\n"
               "                        standard output, every other line then on standard error\n"
               "  --log FILE            with --connect, --download, --erase or --default, on one\n"
               "                        controller, --all or --watch: add a line for each\n"
               "                        controller served to the station log FILE\n"
               "                        (docs/report-format.md); FILE is made where missing\n"
               "                        and never rewritten\n") +
           kStationUsage + "                        (both with --list, --all or --log)\n" +
           kBackendUsage +
           "  --help                show this text\n"
           "  --version             show the program's version\n"
           "Exit status: 0 on success, 1 when the action failed (its message printed last),\n"
           "2 for a command line that is refused, 3 when a download was written and confirmed\n"
           "but the controller did not come back in normal mode within --wait, 130 and 143\n"
           "when SIGINT or SIGTERM stopped it. With --all: 0 when every controller succeeded,\n"
           "3 when none failed but one did not come back, 1 otherwise; with --watch the same\n"
           "for the units served, and 130 or 143 when the stop cut a unit short. A success\n"
           "whose report or log line cannot be written is 1. Each option is given at most once.\n";
}

// Parsing goes in two stages: ProgramCommandLine judges the arguments against the declared
// options, and only a line that passes is checked for combinations. If the first stage fails, the
// options returned are still the defaults.
UpdaterCommandLineResult ParseUpdaterCommandLine(const std::vector<std::string>& args) {
    ProgramCommandLine commandLine;
    // Two names for one option; ReadUpdaterOptions asks for it by the long one.
    commandLine.Add(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    commandLine.Add(QCommandLineOption(QStringLiteral("version")));
    AddBackendOptions(commandLine);
    // Declares from the same table that ReadUpdaterOptions walks, so a new row is both accepted
    // and recognised without further code in either loop.
    for (const ActionOption& a : kActions) {
        const QString name = QString::fromLatin1(a.name);
        if (a.takesFile) {
            // The value name is what makes Qt expect a value after the option; without it the
            // option is a plain flag.
            commandLine.Add(QCommandLineOption(name, QString(), QStringLiteral("FILE")));
        } else {
            commandLine.Add(QCommandLineOption(name));
        }
    }
    commandLine.Add(QCommandLineOption(QStringLiteral("file"), QString(), QStringLiteral("FILE")));
    commandLine.Add(QCommandLineOption(QStringLiteral("options")));
    commandLine.Add(QCommandLineOption(QStringLiteral("all")));
    commandLine.Add(QCommandLineOption(QStringLiteral("watch")));
    commandLine.Add(QCommandLineOption(QStringLiteral("window")));
    commandLine.Add(QCommandLineOption(QStringLiteral("verbose")));
    // Declared apart from the other file options because --json may stand without a file; the
    // empty value it then has is turned into "-" later.
    commandLine.AddOptionalFile(
        QCommandLineOption(QStringLiteral("json"), QString(), QStringLiteral("FILE")));
    commandLine.Add(QCommandLineOption(QStringLiteral("log"), QString(), QStringLiteral("FILE")));
    AddStationOptions(commandLine);
    commandLine.Add(QCommandLineOption(QStringLiteral("wait"), QString(), QStringLiteral("SECONDS")));

    UpdaterCommandLineResult result;
    // All options have to be declared before this call, since the arguments are judged against
    // them.
    if (!commandLine.Parse(args)) {
        result.error = commandLine.Error();
        return result;
    }
    // Fills the options and the error together; an error left empty means the line was accepted.
    ReadUpdaterOptions(commandLine, result.options, result.error);
    return result;
}

}  // namespace irtouch
