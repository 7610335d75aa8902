// The step advised after an action that did not end well: the same command for the only
// controller, an exact command naming the port where several are attached.

#include "updater/app/next_step.h"

#include "composition/run_report.h"

#include <gtest/gtest.h>

namespace irtouch {
namespace {

TEST(NextStep, NamesThePortWhereSeveralControllersAreAttached) {
    UpdaterCommand download;
    download.action = UpdaterAction::Download;
    download.file = "fw.rom";
    UpdaterCommand erase = download;
    erase.action = UpdaterAction::Erase;
    UpdaterCommand connect;
    connect.action = UpdaterAction::Connect;
    using S = NextSituation;
    const struct {
        S situation;
        const UpdaterCommand* command;
        const char* port;
        const char* next;
    } cases[] = {
        {S::WaitsForImage, &download, "", "run the same command again"},
        {S::WaitsForImage, &download, "1-2", "kestrune --device 1-2 --download fw.rom"},
        {S::WaitsForImage, &erase, "1-2", "kestrune --device 1-2 --erase fw.rom"},
        {S::InDownloadMode, &connect, "", "--download FILE writes one into it"},
        {S::InDownloadMode, &connect, "1-3",
         "kestrune --device 1-3 --download FILE writes one into it"},
        {S::StillNormal, &connect, "1-1.4",
         "put right what is said above, then kestrune --device 1-1.4 --connect"},
        {S::Absent, &download, "", "check its cable, then run the command again"},
        {S::Absent, &download, "1-3", "replug port 1-3, then kestrune --list"},
        {S::NoReturn, &download, "", "unplug it and plug it in again, then check it with --status"},
        // --status refuses several controllers, so it is not what a port's step names.
        {S::NoReturn, &download, "1-3", "replug port 1-3, then kestrune --list"},
        {S::Several, &download, "",
         "choose one with --device PORT (kestrune --list names them), or act on every one with "
         "--all"},
        // Stopped before anything was sent: the same action at that port.
        {S::Untouched, &download, "", "run the same command again"},
        {S::Untouched, &connect, "1-4", "kestrune --device 1-4 --connect"},
        {S::Restarting, &download, "1-4", "kestrune --list shows whether port 1-4 is back in "
                                          "normal mode"},
        // The same file can never be written: the step is another file.
        {S::Mismatch, &download, "1-2",
         "choose a firmware file made for this controller, then kestrune --device 1-2 --download "
         "FILE; it leaves download mode once a whole image is written"},
    };
    for (const auto& c : cases) {
        UpdaterCommand command = *c.command;
        command.port = c.port;
        EXPECT_EQ(NextStep(c.situation, command), c.next) << c.next;
    }
}

}  // namespace
}  // namespace irtouch

namespace irtouch {
namespace {

// The start a report names, in UTC to the millisecond, whatever the time zone.
TEST(RunReport, StartsAreIsoTimesInUtc) {
    using namespace std::chrono;
    const struct {
        sys_time<milliseconds> time;
        const char* text;
    } cases[] = {
        {sys_days{year{1970} / 1 / 1} + milliseconds{0}, "1970-01-01T00:00:00.000Z"},
        {sys_days{year{2026} / 12 / 18} + hours{9} + minutes{14} + seconds{3} + milliseconds{127},
         "2026-12-18T09:14:03.127Z"},
        {sys_days{year{2028} / 2 / 29} + hours{23} + minutes{59} + seconds{59} +
             milliseconds{999},
         "2028-02-29T23:59:59.999Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(IsoUtc(c.time), c.text);
}

}  // namespace
}  // namespace irtouch
