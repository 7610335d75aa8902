#pragma once
// What kestrune's command line asks for, where it writes, how it exits, and what one action on
// one controller gives back. The consoles, the summary of --all and the reports are all made from
// an ActionResult; none of them reads back what an action printed.

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "composition/run_report.h"
#include "composition/stop_signals.h"
#include "updater/firmware/device_status.h"

namespace irtouch {

class ProcedureView;

enum class UpdaterAction { None, Info, Status, List, Connect, Download, Erase, Default };

struct UpdaterCommand {
    UpdaterAction action = UpdaterAction::None;
    std::string file;          // --info, --download, --erase
    bool options = false;      // --options: Connect rewrites the two settings first
    std::chrono::seconds wait{15};  // --wait: for the controller to come back after a switch
    // --verbose: also say whether sleep and shutdown are held off while the controller is
    // written.
    bool verbose = false;
    std::string settingsPath;  // the settings file that may configure a device
    bool all = false;          // --all: the action on every attached controller at once
    // --watch: the action on each controller as it is plugged in, until stopped.
    bool watch = false;
    // --unit - with --watch: each unit's label is read from standard input, a line each, as a
    // scanner types it.
    bool scannedLabels = false;
    // --json [FILE]: --list and --all write their report as JSON there; "-" standard output;
    // empty: none.
    std::string jsonPath;
    // --log FILE: the station log, a line added for each controller an action served; empty:
    // none.
    std::string logPath;
    StationLabels labels;      // --station NAME, --unit LABEL: named in the report and the log
    std::string toolVersion;   // the program's version, named in the report
    // The port the action is narrowed to (--device, or one controller's of --all), so that the
    // steps it advises name that controller; empty when it acts on the only one attached.
    std::string port;
};

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// The image was written and its end confirmed, but the controller did not come back in normal
// mode within --wait: a production line tells this from a failed write.
inline constexpr int kExitNoReturn = 3;

struct UpdaterConsole {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool terminal = false;  // `out` is a terminal: progress is redrawn in place
    int columns = 0;        // the terminal's width; 0 when unknown (80 is assumed)
    // How often the command looks for a controller while it waits for one.
    std::chrono::milliseconds pollInterval{250};
    // The signal that asks the command to stop at its next safe point (before a data packet,
    // between two looks for a controller, before the transfer starts), or 0. Empty: never.
    std::function<int()> stopSignal;
    // Where a transfer's progress goes instead of a progress line on `out`; null for the line.
    ProcedureView* progress = nullptr;
};

// How an action on one controller ended, as it was said to the user.
struct ActionResult {
    int status = kExitFailure;  // the exit status of the action alone
    // After a failure the first error said, as its first line reads (":( The data packet
    // error!!!", or kestrune's own words without the program's name); after a success the last
    // line said of it. Empty when nothing was said.
    std::string cause;
    // The controllers the action saw last: counted afresh after a failure, known from the last
    // wait or count after a success; empty where the action counts none (--info).
    std::optional<DeviceKind> state;
    // The step that the line after a failure advises; empty when none is needed.
    std::string next;
};

}  // namespace irtouch
