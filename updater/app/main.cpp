// kestrune, the firmware updater: with an action option, a command line for a terminal or a
// script; without one, its window.


#include <QApplication>

#include <csignal>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/printable_text.h"
#include "platform/system_info.h"
#include "platform/stream_errors.h"
#include "composition/backend.h"
#include "composition/program_command_line.h"
#include "composition/same_file.h"
#include "updater/app/command_line.h"
#include "updater/firmware/device_status.h"
#include "updater/app/run_window.h"
#include "composition/stop_signals.h"
#include "composition/station_window.h"
#include "updater/app/station_watch.h"
#include "updater/app/updater_cli.h"

int main(int argc, char** argv) {
    using namespace irtouch;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const UpdaterCommandLineResult parsed = ParseUpdaterCommandLine(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "kestrune: %s\n%s", parsed.error.c_str(), UpdaterUsage().c_str());
        return kExitUsage;
    }
    const UpdaterCommandLine& options = parsed.options;
    if (options.help) {
        std::fputs(UpdaterUsage().c_str(), stdout);
        return kExitSuccess;
    }
    if (options.version) {
        std::printf("kestrune %s\n", IRTOUCH_VERSION);
        return kExitSuccess;
    }
    const bool window = options.command.action == UpdaterAction::None;
    if (window && !DisplayAvailable()) {
        std::fputs("kestrune: no display for the window (DISPLAY, WAYLAND_DISPLAY and "
                   "QT_QPA_PLATFORM are unset); --help lists the actions that need none\n",
                   stderr);
        return kExitUsage;
    }
    // Checked before anything is opened or written: the simulator's dump must not replace the
    // firmware file it is about to be sent.
    const UpdaterAction action = options.command.action;
    // Nor may a report or the station log land on another file of the run.
    const std::string& json = options.command.jsonPath;
    std::vector<NamedFile> files = {{"--file", options.windowFile},
                                    {"--json", json == "-" ? std::string() : json},
                                    {"--log", options.command.logPath}};
    if (action == UpdaterAction::Download || action == UpdaterAction::Erase)
        files.push_back({action == UpdaterAction::Download ? "--download" : "--erase",
                         options.command.file});
    for (NamedFile& file : BackendFiles(options.backend)) files.push_back(std::move(file));
    if (const std::string clash = SameFileRefusal(files); !clash.empty()) {
        std::fprintf(stderr, "kestrune: %s\n", clash.c_str());
        return kExitUsage;
    }
    std::string error;
    auto backend = Backend::Create(options.backend, error);
    if (!backend) {
        std::fprintf(stderr, "kestrune: %s\n", PrintableText(error).c_str());
        return kExitUsage;
    }
    int status = kExitSuccess;
    if (window) {
        UpdaterWindowOptions windowOptions;
        windowOptions.firmwarePath = options.windowFile;
        status = RunUpdaterWindow(argc, argv, *backend, windowOptions);
    } else {
        UpdaterCommand command = options.command;
        command.settingsPath = kSettingsFileName;  // in the working directory
        command.port = options.backend.device;
        command.toolVersion = IRTOUCH_VERSION;
        UpdaterConsole console;
        console.terminal = IsTerminal(stdout);
        console.columns = TerminalColumns(stdout);
        // Only the actions that switch or write the controller stop at a safe point; the others
        // are a few short exchanges, and Ctrl+C ends them at once as it ends any program. The
        // window keeps the default dispositions: its procedures have no stop of their own.
        // A station that watches is stopped by them too, whatever its action.
        if (command.action == UpdaterAction::Connect || command.action == UpdaterAction::Download ||
            command.action == UpdaterAction::Erase || command.watch) {
            InstallStopSignals();
            console.stopSignal = ReceivedStopSignal;
        }
        if (command.watch && options.stationWindow) {
            if (!DisplayAvailable()) {
                std::fputs("kestrune: no display for the station's window (DISPLAY, "
                           "WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset)\n",
                           stderr);
                return kExitUsage;
            }
            QApplication app(argc, argv);
            StationWindow window("kestrune", command.logPath);
            window.show();
            // Closing the window stops the station as Ctrl+C does.
            UpdaterConsole windowed = console;
            windowed.stopSignal = [&window] {
                const int signal = ReceivedStopSignal();
                return signal != 0 ? signal : window.Closed() ? SIGINT : 0;
            };
            const std::unique_ptr<DeviceWatcher> watcher = backend->MakeWatcher();
            std::optional<UnitLabels> labels;
            if (command.scannedLabels) labels.emplace(stdin);
            status = RunStationWatch(command, backend->Platform(), backend->Lister(), *watcher,
                                     windowed, &window, labels ? &*labels : nullptr);
        } else if (command.watch) {
            // The watcher tells of controllers that leave through Qt's event loop.
            QCoreApplication app(argc, argv);
            const std::unique_ptr<DeviceWatcher> watcher = backend->MakeWatcher();
            std::optional<UnitLabels> labels;
            if (command.scannedLabels) labels.emplace(stdin);
            status = RunStationWatch(command, backend->Platform(), backend->Lister(), *watcher,
                                     console, nullptr, labels ? &*labels : nullptr);
        } else {
            status = RunUpdaterCommand(command, backend->Platform(), backend->Lister(), console);
        }
        // Output that was lost is always said. Where standard output is the result itself (a
        // list, a status, a file's information, JSON) it is no success either; an update whose
        // progress lines were lost is still told by its exit status, since the controller holds
        // what the status says.
        if (const std::string lost = FlushAndCheck(stdout); !lost.empty()) {
            std::fprintf(stderr, "kestrune: cannot write the standard output: %s\n", lost.c_str());
            const bool result = command.jsonPath == "-" || command.action == UpdaterAction::List ||
                                command.action == UpdaterAction::Status ||
                                command.action == UpdaterAction::Info;
            if (result && status == kExitSuccess) status = kExitFailure;
        }
    }
    if (const Transcript* transcript = backend->TranscriptFile()) {
        const std::string failure = transcript->Error();
        if (!failure.empty()) {
            std::fprintf(stderr, "kestrune: cannot write the transcript: %s\n",
                         PrintableText(failure).c_str());
            return kExitFailure;
        }
    }
    return status;
}
