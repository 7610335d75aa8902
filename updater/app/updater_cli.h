#pragma once
// kestrune's command line: the updater's procedures for a terminal or a script, without a
// window and without questions. Message boxes become lines on standard error with their caption;
// results go to standard output; the exit status is 0 on success only.

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/device_lister.h"
#include "platform/hid_platform.h"

namespace irtouch {

class ProcedureView;

enum class UpdaterAction { None, Info, Status, List, Connect, Download, Erase, Default };

struct UpdaterCommand {
    UpdaterAction action = UpdaterAction::None;
    std::string file;          // --info, --download, --erase
    bool options = false;      // --options: Connect rewrites the two settings first
    std::chrono::seconds wait{15};  // --wait: for the controller to come back after a switch
    std::string settingsPath;  // the settings file that may configure a device
    bool all = false;          // --all: the action on every attached controller at once
    bool json = false;         // --json: --list and --all write JSON on standard output
};

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// The image was written and its end confirmed, but the controller did not come back in normal
// mode within --wait: a production line tells this from a failed write.
inline constexpr int kExitNoReturn = 3;
// A command stopped by a signal exits as a shell reports a program killed by it: 128 + the
// signal's number, 130 for SIGINT and 143 for SIGTERM.
inline constexpr int kExitSignalBase = 128;

struct UpdaterConsole {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool terminal = false;  // `out` is a terminal: progress is redrawn in place
    // How often the command looks for a controller while it waits for one.
    std::chrono::milliseconds pollInterval{250};
    // The signal that asks the command to stop at its next safe point (before a data packet,
    // between two looks for a controller, before the transfer starts), or 0. Empty: never.
    std::function<int()> stopSignal;
    // Where a transfer's progress goes instead of a progress line on `out`; null for the line.
    ProcedureView* progress = nullptr;
};

int RunUpdaterCommand(const UpdaterCommand& command, HidPlatform& platform, DeviceLister& lister,
                      const UpdaterConsole& console);

}  // namespace irtouch
