/*
 * Turns a situation and the command that led to it into one line of advice. NextStep picks the
 * phrase; where the wording depends on the port, an empty one gives the form for a lone
 * controller. To repeat the action on a named port, CommandAt joins the program part from Kestrune
 * to the action part from ActionWords. File names and ports go through CommandWord on their way
 * into the line.
 */
#include "updater/app/next_step.h"

#include "platform/system_info.h"

namespace irtouch {

namespace {

std::string ActionWords(const UpdaterCommand& command) {
    switch (command.action) {
        case UpdaterAction::Connect: return command.options ? "--connect --options" : "--connect";
        case UpdaterAction::Download: return "--download " + CommandWord(command.file);
        case UpdaterAction::Erase: return "--erase " + CommandWord(command.file);
        case UpdaterAction::Default: return "--default";
        case UpdaterAction::Info: return "--info " + CommandWord(command.file);
        case UpdaterAction::Status: return "--status";
        case UpdaterAction::List: return "--list";
        case UpdaterAction::None: break;
    }
    return {};
}

// "kestrune", narrowed to `port` when there is one.
std::string Kestrune(const std::string& port) {
    return port.empty() ? "kestrune" : "kestrune --device " + CommandWord(port);
}

}  // namespace

// The port comes from the argument, not from command.port, so one command can be rendered for
// different controllers.
std::string CommandAt(const UpdaterCommand& command, const std::string& port) {
    return Kestrune(port) + " " + ActionWords(command);
}

std::string NextStep(NextSituation situation, const UpdaterCommand& command) {
    const std::string& port = command.port;
    const bool one = port.empty();
    switch (situation) {
        // The action that failed here was itself a download or an erase, so repeating it names the
        // same file again.
        case NextSituation::WaitsForImage:
        case NextSituation::Untouched:
            return one ? "run the same command again" : CommandAt(command, port);
        case NextSituation::InDownloadMode:
            // For port 1-2 this reads "kestrune --device 1-2 --download FILE writes one into it";
            // with no port it starts at "--download".
            return (one ? std::string() : Kestrune(port) + " ") +
                   "--download FILE writes one into it";
        case NextSituation::StillNormal:
            return one ? "run the command again when what is said above is put right"
                       : "put right what is said above, then " + CommandAt(command, port);
        case NextSituation::Absent:
            return one ? "check its cable, then run the command again"
                       : "replug port " + port + ", then kestrune --list";
        case NextSituation::ConfiguredAbsent:
            return "attach it, or remove the file, then run the command again";
        case NextSituation::Several:
            return "choose one with --device PORT (kestrune --list names them), or act on every "
                   "one with --all";
        case NextSituation::Restarting:
            return one ? "check it with --status once it is back"
                       : "kestrune --list shows whether port " + port + " is back in normal mode";
        case NextSituation::NoReturn:
            return one ? "unplug it and plug it in again, then check it with --status"
                       : "replug port " + port + ", then kestrune --list";
        case NextSituation::InUse:
            return one ? "wait for it to finish, then run the same command again"
                       : "wait for it to finish, then " + CommandAt(command, port);
        // CommandAt would repeat the mismatched file, so the line is built with the word FILE
        // instead. Kestrune handles an empty port itself, hence no test of `one`.
        case NextSituation::Mismatch:
            return "choose a firmware file made for this controller, then " + Kestrune(port) +
                   " --download FILE; it leaves download mode once a whole image is written";
    }
    return {};
}

}  // namespace irtouch
