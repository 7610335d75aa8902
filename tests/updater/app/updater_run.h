#pragma once
// Runs one kestrune command line in-process, as main runs it, and keeps what it printed.

#include <functional>
#include <string>

#include "tests/support/memory_file.h"
#include "updater/app/controller_session.h"
#include "updater/app/updater_cli.h"

namespace irtouch::test {

struct UpdaterOutput {
    int status = 0;
    std::string out;
    std::string err;
    ActionResult result;  // for an action run on one controller alone
};

// Looks for a controller every millisecond while it waits for one. No settings file unless the
// command names one: the working folder's must not count.
// `one`: the action on the one controller there is, with the result it gives back.
inline UpdaterOutput RunUpdater(HidPlatform& platform, DeviceLister& lister,
                                UpdaterCommand command, std::function<int()> stopSignal = {},
                                bool terminal = false, bool one = false) {
    MemoryFile out, err;
    UpdaterConsole console;
    console.out = out.file;
    console.err = err.file;
    console.terminal = terminal;
    console.pollInterval = std::chrono::milliseconds(1);
    console.stopSignal = std::move(stopSignal);
    if (command.settingsPath.empty()) command.settingsPath = "/nonexistent/oviktouch.ini";
    UpdaterOutput o;
    if (one) {
        o.result = RunOnController(command, platform, lister, console);
        o.status = o.result.status;
    } else {
        o.status = RunUpdaterCommand(command, platform, lister, console);
    }
    o.out = out.Take();
    o.err = err.Take();
    return o;
}

}  // namespace irtouch::test
