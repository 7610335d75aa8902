#pragma once
// What to do after an action on a controller did not end well, as one line a person can follow
// or a script can run. With one controller attached "the same command" is the way on; with
// several, the same command would act on every one again, so the step names the controller's
// port in an exact command, and a controller that is gone is found again by its port.

#include <string>

#include "updater/app/updater_command.h"

namespace irtouch {

enum class NextSituation {
    WaitsForImage,      // in download mode after a download or an erase that did not end well
    Untouched,          // stopped before anything was sent: the same action is the way on
    InDownloadMode,     // in download mode after another action
    StillNormal,        // in normal mode: what was said before it is to be put right first
    Absent,             // gone from the bus
    ConfiguredAbsent,   // the device the settings file names is not attached
    Several,            // more than one controller where one was wanted
    NoReturn,           // written and confirmed, but not back in normal mode in time
    Restarting,         // written and confirmed; its return was not waited for
    Mismatch,           // the file's ids are not the controller's
    InUse,              // another program drives it
};

// `command.port` is the port the action was narrowed to (--device, or a port of --all); empty
// when the action saw the only controller attached.
std::string NextStep(NextSituation situation, const UpdaterCommand& command);

// The command line that runs `command` again on the controller at `port` alone, as it can be
// pasted into the system's shell: "kestrune --device 1-2 --download 'new fw.rom'" (on Windows
// "... --download "new fw.rom"").
std::string CommandAt(const UpdaterCommand& command, const std::string& port);

}  // namespace irtouch
