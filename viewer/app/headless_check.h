#pragma once
// The end-of-line check without a window: the headless capture of N frames with every frame
// judged by a ChannelCheck as it is drawn, then the table and the verdict, the JSON and JUnit
// reports and the marked snapshot. It checks whatever controller the capture opens.

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "composition/run_report.h"
#include "composition/station_board.h"
#include "composition/station_loop.h"
#include "link/controller_ports.h"
#include "platform/device_lister.h"
#include "platform/device_watcher.h"
#include "platform/hid_platform.h"
#include "viewer/app/headless_capture.h"
#include "viewer/display/channel_check.h"

namespace irtouch {

struct CheckRunOptions {
    CaptureOptions capture;  // frames, snapshot, recording, transcript, screen, clock, errors
    CheckSettings settings;
    std::string jsonPath;   // empty: none; "-": standard output
    std::string junitPath;  // empty: none; "-": standard output
    std::string logPath;    // the station log a line per controller is added to; empty: none
    // What the reports name beside the results: the station, the unit, the program's version,
    // and when the run began (by default when the options were made).
    StationLabels labels;
    std::string toolVersion;
    std::chrono::system_clock::time_point started = std::chrono::system_clock::now();
    std::chrono::steady_clock::time_point steadyStarted = std::chrono::steady_clock::now();
};

// Exit status of a check.
inline constexpr int kCheckPassed = 0;
inline constexpr int kCheckFailed = 1;
inline constexpr int kCheckNoVerdict = 2;

// kCheckPassed or kCheckFailed with the verdict of the N frames; kCheckNoVerdict when no
// verdict could be given as asked: no controller, a run that ended before the N frames, a report,
// picture, recording or transcript that could not be written (its reason is printed, and so is
// the verdict when the frames were all judged), or a pass whose line of the station log could
// not be written.
int RunHeadlessCheck(HidPlatform& platform, std::function<void()> census,
                     const CheckRunOptions& options, std::FILE* out);

// The reports of a check that gave no verdict, for `reason`: each of `controllers` unjudged for
// that reason, or the run itself when there are none to name; each report only where asked for.
// False when one could not be written (said on the options' error stream, or `out`).
bool WriteNoVerdictReports(const CheckRunOptions& options,
                           const std::vector<AttachedController>& controllers,
                           const std::string& reason, std::FILE* out);

// Why a run on one controller cannot go ahead: several controllers are visible and none was
// chosen. Empty when at most one is visible (a platform narrowed by --device shows one).
// `check`: the run is a check, which --all also offers.
std::string SeveralControllersRefusal(const std::vector<AttachedController>& visible, bool check);

// The check of every attached controller at once (--all --check), each through a platform that
// shows only its port, on a thread of its own, its lines printed under its port ("[1-2] ...").
// Then one verdict line per port, and reports that hold every controller: JUnit a testsuite each,
// JSON a controller object each, as for one controller.
// Exit status: kCheckFailed when any failed, whatever the others; kCheckNoVerdict when none
// failed and one gave no verdict, or none is attached, or a report or a line of the station log
// was not written; kCheckPassed when every one passed. No snapshot or recording.
int RunCheckOnEveryController(HidPlatform& platform, DeviceLister& lister,
                              const CheckRunOptions& options, std::FILE* out);

// The check as a station on a production line (--watch --check): runs until stopped and checks
// each controller once as it is plugged in (composition/station_loop.h), on a worker of its own,
// its lines printed under its port; when it is done, a line with its verdict and a line in the
// station log. No reports but the log, no snapshot or recording. Exit status: kCheckFailed when
// a unit failed; kCheckNoVerdict when none failed but one gave no verdict or a log line was not
// written (which also stops the station from taking more units); kCheckPassed otherwise, also
// for none; 128 + the signal when a stop cut a unit's check short. Needs a QCoreApplication.
// `observer`, when given, is told of every unit as it comes, works and ends (the station's
// window).
// `labels`, when given (--unit -), name each unit; a unit without one is not checked.
int RunCheckStation(HidPlatform& platform, DeviceLister& lister, DeviceWatcher& watcher,
                    const CheckRunOptions& options, std::FILE* out,
                    StationObserver* observer = nullptr, UnitLabels* labels = nullptr);

}  // namespace irtouch
