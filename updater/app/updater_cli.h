#pragma once
// kestrune's command line: the updater's procedures for a terminal or a script, without a
// window and without questions. Message boxes become lines on standard error with their caption;
// results go to standard output; the exit status is 0 on success only.

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/device_lister.h"
#include "platform/hid_platform.h"

namespace irtouch {

enum class UpdaterAction { None, Info, Status, Connect, Download, Erase, Default };

struct UpdaterCommand {
    UpdaterAction action = UpdaterAction::None;
    std::string file;          // --info, --download, --erase
    bool options = false;      // --options: Connect rewrites the two settings first
    std::chrono::seconds wait{15};  // --wait: for the controller to come back after a switch
    std::string settingsPath;  // the settings file that may configure a device
};

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct UpdaterConsole {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool terminal = false;  // `out` is a terminal: progress is redrawn in place
    // How often the command looks for a controller while it waits for one.
    std::chrono::milliseconds pollInterval{250};
};

int RunUpdaterCommand(const UpdaterCommand& command, HidPlatform& platform, DeviceLister& lister,
                      const UpdaterConsole& console);

}  // namespace irtouch
