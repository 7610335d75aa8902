// kestrune, the firmware updater: with an action option, a command line for a terminal or a
// script; without one, its window.

#include <cstdio>
#include <string>
#include <vector>

#include "sim/backend.h"
#include "sim/backend_command_line.h"
#include "sim/program_command_line.h"
#include "updater/app/run_window.h"

int main(int argc, char** argv) {
    using namespace irtouch;
    const std::vector<std::string> args(argv + 1, argv + argc);
    ProgramCommandLine commandLine;
    AddBackendOptions(commandLine);
    commandLine.Add(QCommandLineOption("file", "Start the window with FILE chosen.", "FILE"));
    BackendOptions options;
    std::string error;
    if (!commandLine.Parse(args) || !ReadBackendOptions(commandLine, options, error)) {
        std::fprintf(stderr, "kestrune: %s\n",
                     error.empty() ? commandLine.Error().c_str() : error.c_str());
        return 2;
    }
    UpdaterWindowOptions window;
    window.firmwarePath = commandLine.Value("file");
    auto backend = Backend::Create(options, error);
    if (!backend) {
        std::fprintf(stderr, "kestrune: %s\n", error.c_str());
        return 2;
    }
    return RunUpdaterWindow(argc, argv, *backend, window);
}
