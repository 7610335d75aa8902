// kestrune holds off sleep and shutdown while it writes a controller: from before the first
// report of a download or an erase until the write is over, whichever way it ends, with a lock of
// its own for each controller of --all; --verbose says whether it could. logind is a fake on a
// system bus of the test's own.

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <fstream>
#include <set>
#include <string>

#include "sim/sim_bus.h"
#include "sim/sim_device_lister.h"
#include "tests/support/fake_logind.h"
#include "tests/support/memory_file.h"
#include "tests/support/temp_folder.h"
#include "tests/updater/app/updater_run.h"
#include "updater/app/controller_session.h"
#include "updater/app/updater_cli.h"
#include "updater/firmware/updater_context.h"

namespace irtouch {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 30s;  // only bounds a lock that is never let go

sim::ControllerOptions InDownloadMode() {
    sim::ControllerOptions options;
    options.latencyUs = 0;
    options.replugMs = 0;
    options.mode = sim::ControllerMode::Download;
    return options;
}

std::string WriteImage(const test::TempFolder& folder) {
    const std::string path = folder.File("image.rom");
    std::ofstream file(path, std::ios::binary);
    for (int i = 0; i < 3000; ++i) file.put(static_cast<char>(i * 7 + 1));
    return path;
}

// The transfer's progress as the command reports it: how far the write has come.
class Progress final : public ProcedureView {
public:
    void SetProgressRange(uint16_t high) override { total = high; }
    void SetProgressPosition(uint16_t position) override {
        if (position != 0) acked = position;
    }
    std::atomic<int> total{0};
    std::atomic<int> acked{0};
};

TEST(WriteSleepHold, EachWriteHoldsOffSleepFromItsFirstReportUntilItIsOver) {
    constexpr int kPackets = 57;  // of the 3000-byte image
    struct Case {
        const char* what;
        UpdaterAction action;
        std::vector<sim::Fault> faults;
        int stopAfter;  // packets acknowledged when SIGINT is asked for; 0: never
        int status;
        std::string why;
    };
    const std::string writing = "Writing firmware into the touchscreen controller at port 1-1.";
    const Case cases[] = {
        // Stopped only once the image is written, while the command waits for the controller
        // to come back, which it does not do here; only then is the wait after the write seen.
        {"a download", UpdaterAction::Download, {}, kPackets, 128 + SIGINT, writing},
        {"an erase", UpdaterAction::Erase, {}, 0, kExitSuccess,
         "Erasing the firmware of the touchscreen controller at port 1-1."},
        {"a download whose packet is refused", UpdaterAction::Download,
         {{sim::FaultKind::BadSum, 12}}, 0, kExitFailure, writing},
        {"a download stopped between two packets", UpdaterAction::Download, {}, 20, 128 + SIGINT,
         writing},
    };
    const test::TempFolder folder;
    const std::string image = WriteImage(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimBus bus;
        sim::ControllerOptions controller = InDownloadMode();
        controller.faults = c.faults;
        controller.replugMs = 600'000;  // away for ten minutes once written
        bus.AddController(controller);
        sim::SimDeviceLister lister(bus);
        // Reports the controller had received when logind was asked: none, if the hold comes
        // before the write.
        std::atomic<uint64_t> receivedBeforeHold{~0ull};
        test::FakeLogind logind(test::FakeLogind::Answer::Lock,
                                [&] { receivedBeforeHold = bus.Counters(0).received; });
        ASSERT_TRUE(logind.Ready());

        Progress progress;
        bool heldWhileWriting = false;
        bool closedTooSoon = false;
        bool closedOnceWritten = false;
        bool stopAsked = false;
        UpdaterCommand command;
        command.action = c.action;
        command.file = image;
        command.wait = 30s;  // only bounds a controller that never returns
        command.settingsPath = folder.File("absent.ini");
        test::MemoryFile out, err;
        UpdaterConsole console;
        console.out = out.file;
        console.err = err.file;
        console.pollInterval = 1ms;
        console.progress = &progress;
        // Asked before every data packet, and between two looks for the controller after the
        // write: the command's thread stands still meanwhile, so what is seen here is its state.
        console.stopSignal = [&]() -> int {
            if (stopAsked) return SIGINT;  // asked again as the command ends
            const int acked = progress.acked;
            if (acked > 0 && acked < progress.total) {
                heldWhileWriting = true;
                closedTooSoon = closedTooSoon || logind.LockClosed(0);
            } else if (acked > 0 && acked == progress.total) {
                closedOnceWritten = logind.LockClosed(0, kPatience);
            }
            stopAsked = c.stopAfter != 0 && acked >= c.stopAfter;
            return stopAsked ? SIGINT : 0;
        };
        const ActionResult result = RunOnController(command, bus, lister, console);
        EXPECT_EQ(result.status, c.status) << out.Take() << err.Take();

        ASSERT_EQ(logind.Calls().size(), 1u);
        const test::FakeLogind::Call call = logind.Calls()[0];
        EXPECT_EQ(call.what, "sleep:shutdown");
        EXPECT_EQ(call.who, "kestrune");
        EXPECT_EQ(call.why, c.why);
        EXPECT_EQ(call.mode, "block");
        EXPECT_EQ(receivedBeforeHold, 0u) << "the controller was written before the hold";
        EXPECT_TRUE(heldWhileWriting);
        EXPECT_FALSE(closedTooSoon) << "the lock went while packets were still being written";
        if (c.stopAfter == kPackets) {
            EXPECT_TRUE(closedOnceWritten) << "the lock outlived the write";
        }
        EXPECT_TRUE(logind.LockClosed(0, kPatience)) << "the lock outlived the command";
    }
}

// --verbose says in one line, before the transfer's progress, whether sleep and shutdown are
// held off; without a system bus the update runs on and says why nothing is held.
TEST(WriteSleepHold, VerboseSaysWhetherSleepAndShutdownAreHeldOff) {
    const test::TempFolder folder;
    const std::string image = WriteImage(folder);
    for (const bool busThere : {true, false}) {
        SCOPED_TRACE(busThere ? "a logind that locks" : "no system bus");
        std::optional<test::FakeLogind> logind;
        std::optional<test::NoSystemBus> none;
        std::string line;
        if (busThere) {
            logind.emplace();
            ASSERT_TRUE(logind->Ready());
            line = "Sleep and shutdown are held off while the firmware is written.\n";
        } else {
            none.emplace();
            line = "logind is not reachable: no system bus at " + none->Address() +
                   " (No such file or directory); the update runs on\n";
        }
        sim::SimBus bus;
        bus.AddController(InDownloadMode());
        sim::SimDeviceLister lister(bus);
        UpdaterCommand command;
        command.action = UpdaterAction::Download;
        command.file = image;
        command.wait = 30s;
        command.verbose = true;
        const test::UpdaterOutput o = test::RunUpdater(bus, lister, command);
        EXPECT_EQ(o.status, kExitSuccess) << o.out << o.err;
        const std::size_t said = o.out.find(line);
        EXPECT_NE(said, std::string::npos) << o.out;
        EXPECT_LT(said, o.out.find("packets")) << o.out;
        EXPECT_EQ(o.err.find("logind"), std::string::npos) << o.err;

        // Unasked, the command holds all the same and says nothing of it.
        command.verbose = false;
        const test::UpdaterOutput quiet = test::RunUpdater(bus, lister, command);
        EXPECT_EQ(quiet.status, kExitSuccess) << quiet.out << quiet.err;
        EXPECT_EQ(quiet.out.find(line), std::string::npos) << quiet.out;
        if (logind) {
            EXPECT_EQ(logind->Calls().size(), 2u);
        }
    }
}

// Each controller of --all is written on a thread of its own and takes its own lock, which names
// its port, and says under its port whether it holds.
TEST(WriteSleepHold, EveryControllerOfAllHoldsItsOwnLock) {
    test::FakeLogind logind;
    ASSERT_TRUE(logind.Ready());
    const test::TempFolder folder;
    sim::SimBus bus;
    bus.AddController(InDownloadMode());
    bus.AddController(InDownloadMode());
    sim::SimDeviceLister lister(bus);
    UpdaterCommand command;
    command.action = UpdaterAction::Erase;
    command.file = WriteImage(folder);
    command.all = true;
    command.verbose = true;
    const test::UpdaterOutput o = test::RunUpdater(bus, lister, command);
    EXPECT_EQ(o.status, kExitSuccess) << o.out << o.err;

    ASSERT_EQ(logind.Calls().size(), 2u);
    std::set<std::string> whys;
    for (const test::FakeLogind::Call& call : logind.Calls()) whys.insert(call.why);
    EXPECT_EQ(whys, (std::set<std::string>{
                        "Erasing the firmware of the touchscreen controller at port 1-1.",
                        "Erasing the firmware of the touchscreen controller at port 1-2.",
                    }));
    EXPECT_TRUE(logind.LockClosed(0, kPatience));
    EXPECT_TRUE(logind.LockClosed(1, kPatience));
    for (const char* port : {"1-1", "1-2"})
        EXPECT_NE(o.out.find(std::string("[") + port +
                             "] Sleep and shutdown are held off while the controller is erased.\n"),
                  std::string::npos)
            << o.out;
}

}  // namespace
}  // namespace irtouch
