// kestrune's command line against the simulated controller: what it prints and the exit status
// for a whole update, for a failure, for a controller that does not come back and for a command
// asked to stop part of the way.

#include "updater/app/updater_cli.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include <signal.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <fstream>
#include <string_view>
#include <vector>

#include "sim/sim_bus.h"
#include "sim/sim_device_lister.h"
#include "sim/sim_options.h"
#include "updater/firmware/firmware_writer.h"
#include "tests/support/held_platform.h"
#include "tests/support/temp_folder.h"
#include "tests/updater/app/updater_run.h"

namespace irtouch {
namespace {

using Output = test::UpdaterOutput;

Output RunCommand(sim::SimBus& bus, UpdaterCommand command, std::function<int()> stopSignal = {},
                  bool terminal = false, bool one = false) {
    sim::SimDeviceLister lister(bus);
    return test::RunUpdater(bus, lister, std::move(command), std::move(stopSignal), terminal, one);
}

// A path in a folder of this program's own, which goes when the program ends.
std::string TempPath(const std::string& name) {
    static const irtouch::test::TempFolder folder;
    return folder.File(name);
}

std::string WriteImage(std::size_t length) {
    const std::string path = TempPath("cli.rom");
    std::ofstream file(path, std::ios::binary);
    for (std::size_t i = 0; i < length; ++i) file.put(static_cast<char>(i * 7 + 1));
    return path;
}

sim::ControllerOptions Controller(uint32_t replugMs = 0) {
    sim::ControllerOptions options;
    options.latencyUs = 0;
    options.replugMs = replugMs;
    return options;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(UpdaterCommand, ADownloadSwitchesWritesAndSeesTheControllerReturn) {
    sim::SimBus bus;
    bus.AddController(Controller());
    const std::string image = WriteImage(3000);
    UpdaterCommand command;
    command.action = UpdaterAction::Download;
    command.file = image;
    command.wait = std::chrono::seconds(30);  // only bounds a controller that never returns
    const Output o = RunCommand(bus, command);
    std::remove(image.c_str());
    EXPECT_EQ(o.status, kExitSuccess) << o.out << o.err;
    EXPECT_TRUE(Contains(o.out, "The controller is in download mode: USB\\VID_DF51&PID_DF51"));
    EXPECT_TRUE(Contains(o.out, "100%  57/57 packets")) << o.out;
    EXPECT_TRUE(Contains(o.out, "The controller is back in normal mode: USB\\VID_1AAD&PID_000F"));
    EXPECT_EQ(o.err, ":) Download completed......\n");
}

// The file is read once, before the switch to download mode. A file replaced while the
// controller is away switching (a build writing its next image, say) must not be sent: what goes
// out is what was checked, and the station log names those bytes. The file changes when the
// controller leaves the bus, which the bus reports before the controller can come back, so the
// command is certainly still waiting then.
TEST(UpdaterCommand, ADownloadSendsTheBytesItCheckedThoughTheFileChangesDuringTheSwitch) {
    sim::SimBus bus;
    bus.AddController(Controller());
    FirmwareFileFields fields;
    fields.body = SampleImage(3000);
    const std::vector<uint8_t> checkedBody = fields.body;
    const std::string path = TempPath("cli-changing.rom");
    const std::vector<uint8_t> checkedFile = MakeFirmwareFile(fields);
    std::string error;
    ASSERT_TRUE(WriteFileBytes(path, checkedFile, error)) << error;
    // Another image that would load as well, of the same length, so only its bytes tell.
    for (uint8_t& b : fields.body) b = static_cast<uint8_t>(~b);
    const std::vector<uint8_t> replacement = MakeFirmwareFile(fields);

    std::atomic<int> departures{0};
    std::atomic<bool> replaced{false};
    bus.SetListener([&](sim::BusEvent event, const std::string&, const sim::UsbIdentity&) {
        if (event != sim::BusEvent::Removal || departures++ != 0) return;
        std::string writeError;
        replaced = WriteFileBytes(path, replacement, writeError);
    });
    UpdaterCommand command;
    command.action = UpdaterAction::Download;
    command.file = path;
    command.wait = std::chrono::seconds(30);  // only bounds a controller that never returns
    command.logPath = TempPath("cli-changing.jsonl");
    const Output o = RunCommand(bus, command);
    bus.SetListener({});
    std::remove(path.c_str());

    ASSERT_TRUE(replaced) << "the file was replaced while the controller switched";
    EXPECT_EQ(o.status, kExitSuccess) << o.out << o.err;
    std::vector<uint8_t> flash;
    bus.Inspect(0, [&](const sim::SimController& c) {
        const auto f = c.Loader().Flash();
        flash.assign(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(checkedBody.size()));
    });
    EXPECT_TRUE(flash == checkedBody) << "the controller holds the image that was checked";

    std::ifstream logFile(command.logPath, std::ios::binary);
    std::string line;
    ASSERT_TRUE(std::getline(logFile, line));
    const QJsonObject logged = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    const QByteArray sha256 =
        QCryptographicHash::hash(QByteArrayView(checkedFile.data(),
                                                static_cast<qsizetype>(checkedFile.size())),
                                 QCryptographicHash::Sha256)
            .toHex();
    EXPECT_EQ(logged["firmware"]["sha256"].toString().toLatin1(), sha256) << line;
    EXPECT_EQ(logged["result"].toString(), "ok") << line;
    EXPECT_EQ(logged["port"].toString(), "1-1") << line;
    EXPECT_FALSE(std::getline(logFile, line)) << "one line for one controller";
}

TEST(UpdaterCommand, FailuresExitWithOneAndSayWhyLast) {
    struct Case {
        const char* what;
        sim::ControllerOptions controller;
        UpdaterAction action;
        std::size_t imageLength;
        std::string lastLine;
    };
    sim::ControllerOptions spoilt = Controller();
    spoilt.mode = sim::ControllerMode::Download;
    spoilt.faults = {{sim::FaultKind::BadSum, 10}};  // a data packet in the middle
    sim::ControllerOptions pulled = Controller();
    pulled.mode = sim::ControllerMode::Download;
    pulled.faults = {{sim::FaultKind::Unplug, 10}};  // pulled out in the middle of the write
    sim::ControllerOptions away = Controller();
    away.vendorId = 0x1234;
    const Case cases[] = {
        {"a refused data packet", spoilt, UpdaterAction::Download, 3000,
         "kestrune: the controller now holds an incomplete image and stays in download mode; "
         "run the command again\n"
         "kestrune: the controller is in download mode and waits for an image: run the same command again\n"},
        {"a controller pulled out in the middle", pulled, UpdaterAction::Download, 3000,
         "kestrune: the controller left in the middle of the transfer and holds an incomplete "
         "image\n"
         "kestrune: no controller is attached now: check its cable, then run the command again\n"},
        {"an image too large for the area", Controller(), UpdaterAction::Download, 102400,
         "   Please select other firmware files...\n   The file has 102400 bytes; a firmware "
         "file has at most 102399.\n"
         "kestrune: the controller is still in normal mode: run the command again when what is said above is put right\n"},
        {"no controller", away, UpdaterAction::Download, 100,
         "kestrune: Download needs one controller, in normal or download mode; the status is "
         "\":( No device connected...\"\n"
         "kestrune: no controller is attached now: check its cable, then run the command again\n"},
        {"Default without a controller in normal mode", spoilt, UpdaterAction::Default, 0,
         "kestrune: Default needs one controller in normal mode; the status is \":) The "
         "download device is connected...\"\n"
         "kestrune: the controller is in download mode and waits for an image: --download FILE writes one into it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimBus bus;
        bus.AddController(c.controller);
        UpdaterCommand command;
        command.action = c.action;
        command.file = c.imageLength != 0 ? WriteImage(c.imageLength) : "";
        const Output o = RunCommand(bus, command);
        if (!command.file.empty()) std::remove(command.file.c_str());
        EXPECT_EQ(o.status, kExitFailure);
        ASSERT_GE(o.err.size(), c.lastLine.size()) << o.err;
        EXPECT_EQ(o.err.substr(o.err.size() - c.lastLine.size()), c.lastLine) << o.err;
        EXPECT_FALSE(Contains(o.err, "Download completed"));
    }
}

TEST(UpdaterCommand, AControllerThatDoesNotComeBackInTimeIsAFailure) {
    sim::SimBus bus;
    bus.AddController(Controller(600'000));  // away for ten minutes after the switch
    UpdaterCommand command;
    command.action = UpdaterAction::Connect;
    command.wait = std::chrono::seconds(1);
    const Output o = RunCommand(bus, command);
    EXPECT_EQ(o.status, kExitFailure);
    EXPECT_TRUE(Contains(o.out, "Waiting up to 1 s for the controller to come back in download mode"));
    EXPECT_EQ(o.err, "kestrune: the controller did not come back in download mode within 1 s\n"
                     "kestrune: no controller is attached now: check its cable, then run the command again\n");
}

// The whole flash of the bus's one controller.
std::vector<uint8_t> Flash(const sim::SimBus& bus) {
    std::vector<uint8_t> flash;
    bus.Inspect(0, [&](const sim::SimController& c) {
        flash.assign(c.Loader().Flash().begin(), c.Loader().Flash().end());
    });
    return flash;
}

sim::ControllerMode Mode(const sim::SimBus& bus) {
    sim::ControllerMode mode = sim::ControllerMode::Normal;
    bus.Inspect(0, [&](const sim::SimController& c) { mode = c.Mode(); });
    return mode;
}

// A file's name is printed as every quoted argument is: control bytes and bytes that are not
// UTF-8 as \xNN, so that a name cannot act on the terminal.
TEST(UpdaterCommand, FileNamesArePrintedWithEscapes) {
    const test::TempFolder folder;
    const std::string name = folder.File("esc\x1B[2Jname\xFF.rom");
    const std::string shown = folder.File("esc\\x1B[2Jname\\xFF.rom");
    if (!(std::ofstream(name, std::ios::binary) << "x")) {
        GTEST_SKIP() << "this system's file names cannot hold control characters";
    }
    sim::SimBus bus;
    UpdaterCommand command;
    command.action = UpdaterAction::Info;
    command.file = name;
    const Output found = RunCommand(bus, command);
    EXPECT_EQ(found.status, kExitSuccess);
    EXPECT_EQ(found.out, shown + ": an image of 1 bytes without a header\n");
    command.file = name + ".missing";
    const Output missing = RunCommand(bus, command);
    EXPECT_EQ(missing.status, kExitFailure);
    EXPECT_TRUE(Contains(missing.err, "Cannot read the firmware file \"" + shown + ".missing\""))
        << missing.err;
    EXPECT_EQ(missing.err.find('\x1B'), std::string::npos) << missing.err;
}

// Each action on a controller another program drives is refused before anything is sent, in
// one line that names the holder; the way on is to wait.
TEST(UpdaterCommand, AControllerAnotherProgramDrivesIsLeftAlone) {
    sim::SimBus bus;
    bus.AddController(Controller());
    testing::HeldPlatform held(bus, "1-1", "orvanta (process 4242)");
    sim::SimDeviceLister lister(bus);
    const std::string image = WriteImage(3000);
    for (const UpdaterAction action : {UpdaterAction::Connect, UpdaterAction::Download,
                                       UpdaterAction::Erase, UpdaterAction::Default}) {
        UpdaterCommand command;
        command.action = action;
        command.file = image;
        const Output o = test::RunUpdater(held, lister, command, {}, false, true);
        EXPECT_EQ(o.status, kExitFailure) << o.err;
        EXPECT_EQ(o.err, "kestrune: " + held.InUseText() + "\n");
        EXPECT_EQ(o.result.next, "wait for it to finish, then run the same command again");
    }
    EXPECT_EQ(bus.Counters(0).received, 0u);
    std::remove(image.c_str());

    // The status counts it, and says who has it as the window's title does.
    UpdaterCommand status;
    status.action = UpdaterAction::Status;
    const Output o = test::RunUpdater(held, lister, status);
    EXPECT_EQ(o.status, kExitSuccess);
    EXPECT_TRUE(Contains(o.out, "touchscreen 1, family 0, brand 0\n:( " + held.InUseText() + "\n"))
        << o.out;
}

// A settings file in the working folder that configures a device is said wherever it decides
// what is counted: a stray one would otherwise hide an attached controller without a word.
TEST(UpdaterCommand, AConfiguredDeviceIsSaidWhereItHidesTheOthers) {
    const test::TempFolder folder;
    const std::string ini = folder.File("oviktouch.ini");
    std::ofstream(ini) << "[USB_VID_PID]\nUSB_VID=0x1234\nUSB_PID=0x0042\n";
    const std::string note = ini + " is in effect: only the device with USB_VID=0x1234, "
                                   "USB_PID=0x0042 is counted, as the controller in download mode";
    sim::SimBus bus;
    bus.AddController(Controller());
    UpdaterCommand command;
    command.settingsPath = ini;
    command.action = UpdaterAction::Status;
    const Output status = RunCommand(bus, command);
    EXPECT_EQ(status.status, kExitSuccess);
    EXPECT_TRUE(Contains(status.out, note + "\n")) << status.out;
    command.action = UpdaterAction::Download;
    command.file = WriteImage(100);
    const Output download = RunCommand(bus, command);
    EXPECT_EQ(download.status, kExitFailure);
    EXPECT_TRUE(Contains(download.err, "kestrune: " + note + "\n")) << download.err;
    EXPECT_TRUE(Contains(download.err, "kestrune: the device that " + ini +
                                           " names is not attached: attach it, or remove the "
                                           "file, then run the command again\n"))
        << download.err;
    // The list and --all see through the same file, and say so.
    for (const bool all : {false, true}) {
        command.action = all ? UpdaterAction::Default : UpdaterAction::List;
        command.all = all;
        EXPECT_TRUE(Contains(RunCommand(bus, command).err, "kestrune: " + note + "\n")) << all;
    }
    command.all = false;
    command.settingsPath = folder.File("none.ini");
    command.action = UpdaterAction::Status;
    EXPECT_FALSE(Contains(RunCommand(bus, command).out, "is in effect")) << "no file, no note";
}

// Outcomes said plainly: what state the controller is left in and what to do next, with an exit
// status a script can tell apart; and the same outcome given back as a result, for a summary.
TEST(UpdaterCommand, EachOutcomeSaysWhatStateTheControllerIsIn) {
    const test::TempFolder folder;
    FirmwareFileFields headerOnly;
    const std::string headerOnlyPath = folder.File("header_only.Rom");
    std::string error;
    ASSERT_TRUE(WriteFileBytes(headerOnlyPath, MakeFirmwareFile(headerOnly), error)) << error;
    FirmwareFileFields otherIds;  // made for controllers that are 0xDF51 in download mode
    otherIds.body = std::vector<uint8_t>(1024, 0x5A);
    const std::string otherIdsPath = folder.File("other_ids.Rom");
    ASSERT_TRUE(WriteFileBytes(otherIdsPath, MakeFirmwareFile(otherIds), error)) << error;
    const std::string image = WriteImage(1024);
    struct Case {
        const char* what;
        const char* simulate;  // the controller's keys besides latency_us=0
        UpdaterAction action;
        std::string file;
        bool options;
        int status;
        const char* out;   // a line standard output holds; empty for none
        const char* last;  // the end of standard error; empty when it must be empty
        sim::ControllerMode modeAfter;
        const char* cause;  // the result's; after "..." its end only
        DeviceKind state;
        const char* next;
    };
    const Case cases[] = {
        {"Connect on a controller already in download mode", "mode=download",
         UpdaterAction::Connect, "", false, kExitSuccess,
         "The controller is already in download mode.\n", "", sim::ControllerMode::Download,
         "The controller is already in download mode.", DeviceKind::DownloadDevice, ""},
        {"the same with --options", "mode=download", UpdaterAction::Connect, "", true,
         kExitSuccess, "The controller is already in download mode.\n",
         "kestrune: the settings of --options were not rewritten: that needs the controller in "
         "normal mode\n",
         sim::ControllerMode::Download, "The controller is already in download mode.",
         DeviceKind::DownloadDevice, ""},
        {"--options whose settings read is not answered", "fault=noreply@1",
         UpdaterAction::Connect, "", true, kExitFailure,
         "The controller is in download mode: ",
         "kestrune: the controller is in download mode, but its settings were not rewritten; to "
         "rewrite them, bring it back to normal mode and run the command again\n"
         "kestrune: the controller is in download mode and waits for an image: --download FILE writes one into it\n",
         sim::ControllerMode::Download, "the settings of --options (report bytes 30 and 31 of the current settings) were not "
         "rewritten: the controller did not answer their read or write", DeviceKind::DownloadDevice,
         "--download FILE writes one into it"},
        {"a header without an image switches nothing", "", UpdaterAction::Download, headerOnlyPath,
         false, kExitFailure, "",
         " holds no image, only a header: there is nothing to write, and the controller was not "
         "switched\n"
         "kestrune: the controller is still in normal mode: run the command again when what is said above is put right\n",
         sim::ControllerMode::Normal, "... holds no image, only a header: there is nothing to write, and the controller was "
         "not switched", DeviceKind::Touchscreen,
         "run the command again when what is said above is put right"},
        // Fixed layout, 1024 bytes: enter, handshake, start, 19 data packets, stop (report 23).
        {"only the stop command's reply lost", "mode=download,layout=0x0200,fault=noreply@23",
         UpdaterAction::Download, image, false, kExitFailure, "",
         "kestrune: every packet was acknowledged, but the controller did not confirm the end of "
         "the transfer; it stays in download mode: run the command again\n"
         "kestrune: the controller is in download mode and waits for an image: run the same command again\n",
         sim::ControllerMode::Download, ":( The stop command error......", DeviceKind::DownloadDevice,
         "run the same command again"},
        {"a data packet not acknowledged", "mode=download,layout=0x0200,fault=noreply@10",
         UpdaterAction::Download, image, false, kExitFailure, "",
         "kestrune: the controller now holds an incomplete image and stays in download mode; run "
         "the command again\n"
         "kestrune: the controller is in download mode and waits for an image: run the same command again\n",
         sim::ControllerMode::Download, ":( The data packet error!!!", DeviceKind::DownloadDevice,
         "run the same command again"},
        {"a file made for other ids", "mode=download,dfu_vid=0xDF52",
         UpdaterAction::Download, otherIdsPath, false, kExitFailure, "",
         "kestrune: the controller is in download mode and waits for an image of its own: choose "
         "a firmware file made for this controller, then kestrune --download FILE; it leaves "
         "download mode once a whole image is written\n",
         sim::ControllerMode::Download,
         ":( The USB VID PID is not matched\xEF\xBC\x8CPlease select other firmware files...",
         DeviceKind::DownloadDevice,
         "choose a firmware file made for this controller, then kestrune --download FILE; it "
         "leaves download mode once a whole image is written"},
        {"written and confirmed, but it does not come back",
         "mode=download,layout=0x0200,replug_ms=600000", UpdaterAction::Download, image, false,
         kExitNoReturn, "",
         "kestrune: the image was written and its end confirmed, but the controller did not come "
         "back in normal mode within 1 s; unplug it and plug it in again, then check it with "
         "--status\n",
         sim::ControllerMode::Download,  // still away: its restart completes when it returns
         "the image was written and its end confirmed, but the controller did not come back in "
         "normal mode within 1 s; unplug it and plug it in again, then check it with --status", DeviceKind::NoDevice,
         "unplug it and plug it in again, then check it with --status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string keys = "latency_us=0";
        if (std::string(c.simulate).find("replug_ms") == std::string::npos) keys += ",replug_ms=0";
        if (*c.simulate != '\0') keys += std::string(",") + c.simulate;
        const sim::SimOptionsResult parsed = sim::ParseSimOptions(keys);
        ASSERT_TRUE(parsed.options) << parsed.error;
        sim::SimBus bus(*parsed.options);
        UpdaterCommand command;
        command.action = c.action;
        command.file = c.file;
        command.options = c.options;
        command.wait = std::chrono::seconds(std::string(c.simulate).find("600000") != std::string::npos ? 1 : 30);
        const Output o = RunCommand(bus, command, {}, false, /*one=*/true);
        EXPECT_EQ(o.status, c.status) << o.out << o.err;
        const std::string_view cause(c.cause);
        if (cause.starts_with("...")) {
            EXPECT_TRUE(o.result.cause.ends_with(cause.substr(3))) << o.result.cause;
        } else {
            EXPECT_EQ(o.result.cause, cause);
        }
        EXPECT_EQ(o.result.state, c.state);
        EXPECT_EQ(o.result.next, c.next);
        if (*c.out != '\0') {
            EXPECT_TRUE(Contains(o.out, c.out)) << o.out;
        }
        if (*c.last == '\0') {
            EXPECT_EQ(o.err, "");
        } else {
            ASSERT_GE(o.err.size(), std::strlen(c.last)) << o.err;
            EXPECT_EQ(o.err.substr(o.err.size() - std::strlen(c.last)), c.last) << o.err;
        }
        EXPECT_EQ(Mode(bus), c.modeAfter);
    }
}

// Counts the controller's departures and arrivals from its construction on, so a test can wait
// for a controller that is restarting.
class Arrivals {
public:
    explicit Arrivals(sim::SimBus& bus) : m_bus(bus) {
        bus.SetListener([this](sim::BusEvent event, const std::string&, const sim::UsbIdentity&) {
            const std::lock_guard lock(m_mutex);
            if (event == sim::BusEvent::Removal) ++departures;
            if (event == sim::BusEvent::Arrival) ++m_arrivals;
            m_changed.notify_all();
        });
    }
    ~Arrivals() { m_bus.SetListener({}); }
    // The bound only ends a test whose controller never returns; the wait is for the event.
    bool WaitForArrivals(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return m_arrivals >= count; });
    }
    std::atomic<int> departures{0};

private:
    sim::SimBus& m_bus;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrivals = 0;
};

// A stop asked for at a chosen point: the command looks at it before every data packet and
// between two looks for a controller, and the request stays once made, as a signal's does.
TEST(UpdaterCommand, AStopEndsBetweenPacketsAndTheSameCommandCompletesTheUpdateLater) {
    constexpr int kStopAtStart = -2;
    constexpr int kStopOnDeparture = -1;  // while the command waits for download mode
    struct Case {
        const char* what;
        UpdaterAction action;
        int stopAfter;  // packets the controller has taken, or one of the two above
        int signal;
        bool terminal;
        std::string err;  // the last lines
        sim::ControllerMode modeAfter;
    };
    const std::string staysUpdate =
        "kestrune: the controller stays in download mode; running the same command again "
        "completes the update\n";
    const Case cases[] = {
        {"before anything is sent", UpdaterAction::Download, kStopAtStart, SIGINT, false,
         "kestrune: interrupted by SIGINT before the transfer started; nothing was sent\n",
         sim::ControllerMode::Normal},
        {"while the controller switches", UpdaterAction::Download, kStopOnDeparture, SIGTERM,
         false,
         "kestrune: interrupted by SIGTERM before the transfer started; no packets were "
         "written\n" + staysUpdate,
         sim::ControllerMode::Download},
        {"after the first packet", UpdaterAction::Download, 1, SIGTERM, false,
         "kestrune: interrupted by SIGTERM after 1 of 57 packets were written\n" + staysUpdate,
         sim::ControllerMode::Download},
        {"in the middle, on a terminal", UpdaterAction::Download, 20, SIGINT, true,
         "kestrune: interrupted by SIGINT after 20 of 57 packets were written\n" + staysUpdate,
         sim::ControllerMode::Download},
        {"before the last packet", UpdaterAction::Download, 56, SIGINT, false,
         "kestrune: interrupted by SIGINT after 56 of 57 packets were written\n" + staysUpdate,
         sim::ControllerMode::Download},
        {"an erase", UpdaterAction::Erase, 5, SIGINT, false,
         "kestrune: interrupted by SIGINT after 5 of 57 packets were written\n"
         "kestrune: the controller stays in download mode; running the same command again "
         "completes the erase\n",
         sim::ControllerMode::Download},
    };
    const std::string image = WriteImage(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdaterCommand command;
        command.action = c.action;
        command.file = image;
        command.wait = std::chrono::seconds(30);  // only bounds a controller that never returns

        // What the same command leaves on a controller that nobody stops.
        sim::SimBus reference;
        reference.AddController(Controller());
        ASSERT_EQ(RunCommand(reference, command).status, kExitSuccess);

        sim::SimBus bus;
        bus.AddController(Controller());
        Arrivals arrivals(bus);
        const auto stop = [&]() -> int {
            if (c.stopAfter == kStopAtStart) return c.signal;
            if (c.stopAfter == kStopOnDeparture) return arrivals.departures > 0 ? c.signal : 0;
            uint64_t written = 0;
            bus.Inspect(0, [&](const sim::SimController& controller) {
                if (const auto& session = controller.Loader().Session())
                    written = session->packetsWritten;
            });
            return written >= static_cast<uint64_t>(c.stopAfter) ? c.signal : 0;
        };
        const Output stopped = RunCommand(bus, command, stop, c.terminal);
        EXPECT_EQ(stopped.status, 128 + c.signal) << stopped.out << stopped.err;
        ASSERT_GE(stopped.err.size(), c.err.size()) << stopped.err;
        EXPECT_EQ(stopped.err.substr(stopped.err.size() - c.err.size()), c.err) << stopped.err;
        EXPECT_FALSE(Contains(stopped.err, "completed")) << stopped.err;
        EXPECT_FALSE(Contains(stopped.out, "back in normal mode")) << stopped.out;
        if (c.terminal) {
            // The line redrawn in place is ended before the messages.
            const std::string last = stopped.out.substr(stopped.out.rfind('\r'));
            EXPECT_TRUE(Contains(last, " 20/57 packets")) << last;
            EXPECT_EQ(last.back(), '\n') << last;
        }
        // A controller on its way to download mode is waited for, so the next run finds it.
        if (c.stopAfter == kStopOnDeparture) {
            ASSERT_TRUE(arrivals.WaitForArrivals(1));
        }
        EXPECT_EQ(Mode(bus), c.modeAfter);

        const Output again = RunCommand(bus, command);
        EXPECT_EQ(again.status, kExitSuccess) << again.out << again.err;
        EXPECT_TRUE(Flash(bus) == Flash(reference)) << "the flash differs from an update left alone";
    }
    std::remove(image.c_str());
}

TEST(UpdaterCommand, InfoAndStatus) {
    sim::SimBus bus;
    sim::ControllerOptions download = Controller();
    download.mode = sim::ControllerMode::Download;
    bus.AddController(download);
    UpdaterCommand status;
    status.action = UpdaterAction::Status;
    const Output s = RunCommand(bus, status);
    EXPECT_EQ(s.status, kExitSuccess);
    EXPECT_EQ(s.out,
              "Dev Info:USB\\VID_DF51&PID_DF51\\1-1\n"
              "download mode 1, touchscreen 0, family 0, brand 0\n"
              ":) The download device is connected...\n");

    UpdaterCommand info;
    info.action = UpdaterAction::Info;
    info.file = WriteImage(500);
    const Output i = RunCommand(bus, info);
    EXPECT_EQ(i.status, kExitSuccess);
    EXPECT_EQ(i.out, info.file + ": an image of 500 bytes without a header\n");
    std::remove(info.file.c_str());
    info.file = "/nonexistent/x.rom";
    const Output missing = RunCommand(bus, info);
    EXPECT_EQ(missing.status, kExitFailure);
    EXPECT_TRUE(Contains(missing.err, ":( Cannot read the firmware file \"/nonexistent/x.rom\""));
}

}  // namespace
}  // namespace irtouch
