#pragma once
// kestrune's command line: at most one action, the backend options both programs share, and the
// options that tune an action. Without an action the window opens.

#include <string>
#include <vector>

#include "composition/backend.h"
#include "updater/app/updater_command.h"

namespace irtouch {

struct UpdaterCommandLine {
    bool help = false;
    bool version = false;
    BackendOptions backend;
    UpdaterCommand command;
    std::string windowFile;  // --file: the window starts with this firmware file chosen
    bool stationWindow = false;  // --window with --watch: the station shown in a window
};

struct UpdaterCommandLineResult {
    UpdaterCommandLine options;
    std::string error;  // empty when the command line was accepted; printable
};

// `args` without the program's name, as the bytes they were given in.
UpdaterCommandLineResult ParseUpdaterCommandLine(const std::vector<std::string>& args);

std::string UpdaterUsage();

}  // namespace irtouch
