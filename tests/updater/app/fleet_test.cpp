// kestrune on several controllers at once: --list, --all with its summary and exit status, and a
// command kept to one controller by its port while that controller switches modes.

#include "updater/app/fleet.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "link/controller_ports.h"
#include "platform/port_filter.h"
#include "sim/sim_bus.h"
#include "sim/sim_device_lister.h"
#include "sim/sim_options.h"
#include "tests/support/held_platform.h"
#include "tests/support/temp_folder.h"
#include "updater/app/command_line.h"
#include "updater/firmware/firmware_writer.h"
#include "tests/updater/app/updater_run.h"

namespace irtouch {
namespace {

using Output = test::UpdaterOutput;

// The command is taken by value, so a test can keep its own copy, change a field or two and run it
// again. The tests below do this, and fields set for an earlier run, such as jsonPath, then still
// hold in the next.
Output RunKestrune(HidPlatform& platform, DeviceLister& lister, UpdaterCommand command,
                   std::function<int()> stopSignal = {}) {
    return test::RunUpdater(platform, lister, std::move(command), std::move(stopSignal));
}

// A bus of the controllers `keys` describes (the text of --simulate), with no wire time.
sim::SimBus& Bus(std::unique_ptr<sim::SimBus>& holder, const std::string& keys) {
    // Semicolons part the controllers and commas part the keys of one. A text that does not parse
    // is reported as a failure, and the test goes on with a default bus, since an ASSERT cannot be
    // used in a function that returns a value. The bus belongs to `holder`, which must outlive the
    // reference returned.
    const sim::SimOptionsResult parsed = sim::ParseSimOptions(keys);
    EXPECT_TRUE(parsed.options.has_value()) << parsed.error;
    holder = std::make_unique<sim::SimBus>(parsed.options.value_or(sim::SimOptions{}));
    return *holder;
}

// Neighbouring bytes differ and the pattern repeats only after 256 bytes, as 7 is odd: 1, 8, 15
// and so on up to 253 at index 36, then 260 wraps round to 4. Data written at a wrong offset
// therefore shows up unless the shift is a multiple of 256.
std::vector<uint8_t> Image(std::size_t length) {
    std::vector<uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

// The name is fixed, so a second call in the same folder overwrites the first file. The stream
// closes as the function returns, which puts the bytes on disk before the caller runs a command on
// the path.
std::string WriteImage(const test::TempFolder& folder, const std::vector<uint8_t>& bytes) {
    const std::string path = folder.File("fleet.rom");
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Compares only the start of the flash, as the flash may be longer than the image. The size is
// tested first so that std::equal does not read past the end of a shorter flash. An empty image
// would match anything, so the tests pass images with contents.
bool Holds(sim::SimBus& bus, std::size_t index, const std::vector<uint8_t>& image) {
    bool same = false;
    bus.Inspect(index, [&](const sim::SimController& c) {
        const auto flash = c.Loader().Flash();
        same = flash.size() >= image.size() &&
               std::equal(image.begin(), image.end(), flash.begin());
    });
    return same;
}

// The controller with the unknown ids takes no line and no place in the report, so 3 of the 4 are
// listed. The port column is as wide as its longest entry: 1-10 is followed by two spaces, and 1-1
// by three.
TEST(ControllerList, NamesEveryControllerByItsPortInEitherMode) {
    std::unique_ptr<sim::SimBus> holder;
    // The third is no controller the updater knows; the fourth is plugged in behind a hub.
    sim::SimBus& bus = Bus(holder, "latency_us=0;latency_us=0,mode=download;latency_us=0,"
                                   "vid=0x1234,pid=1;latency_us=0,vid=0x1FF7,pid=0x13,port=1-10");
    sim::SimDeviceLister lister(bus);
    UpdaterCommand command;
    command.action = UpdaterAction::List;
    const Output text = RunKestrune(bus, lister, command);
    EXPECT_EQ(text.status, kExitSuccess);
    EXPECT_EQ(text.out,
              "1-1   normal    1AAD:000F  USB\\VID_1AAD&PID_000F\\1-1   touchscreen\n"
              "1-2   download  DF51:DF51  USB\\VID_DF51&PID_DF51\\1-2   download mode\n"
              "1-10  normal    1FF7:0013  USB\\VID_1FF7&PID_0013\\1-10  brand\n");

    // The report on standard output in place of the lines: the run, then each controller.
    command.jsonPath = "-";
    command.labels = {"bench 4", "U-9"};
    command.toolVersion = "9.8.7";
    const Output json = RunKestrune(bus, lister, command);
    // Text that is not JSON parses to an empty object, whose version reads as 0, so the first
    // check below also catches lines printed in place of the report.
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    EXPECT_EQ(report["version"].toInt(), 1);
    EXPECT_EQ(report["tool"].toString(), "kestrune");
    EXPECT_EQ(report["toolVersion"].toString(), "9.8.7");
    EXPECT_EQ(report["command"].toString(), "list");
    EXPECT_EQ(report["station"].toString(), "bench 4");
    EXPECT_EQ(report["unit"].toString(), "U-9");
    EXPECT_TRUE(report["reason"].isNull());
    const QJsonArray array = report["controllers"].toArray();
    // Stops the test on a wrong count, since the lines below reach into the array by index.
    ASSERT_EQ(array.size(), 3) << json.out;
    const QJsonObject second = array[1].toObject();
    EXPECT_EQ(second["port"].toString(), "1-2");
    EXPECT_EQ(second["mode"].toString(), "download");
    EXPECT_EQ(second["vendorId"].toString(), "DF51");
    EXPECT_EQ(second["productId"].toString(), "DF51");
    EXPECT_EQ(second["instance"].toString(), "USB\\VID_DF51&PID_DF51\\1-2");
    EXPECT_TRUE(second["serial"].isNull());
    EXPECT_EQ(array[2].toObject()["mode"].toString(), "normal");

    // To a file the report goes beside the lines, which stay on standard output.
    const test::TempFolder folder;
    command.jsonPath = folder.File("list.json");
    const Output filed = RunKestrune(bus, lister, command);
    EXPECT_EQ(filed.out, text.out);
    QFile written(QString::fromStdString(command.jsonPath));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(written.readAll()).object()["controllers"].toArray().size(),
              3);
    // The folder in this path does not exist, so the report cannot be written. The controllers
    // were listed all the same, yet the run must end as a failure, or a script would go on without
    // its report.
    command.jsonPath = folder.File("no-such-folder/list.json");
    EXPECT_EQ(RunKestrune(bus, lister, command).status, kExitFailure);
    command.jsonPath = "-";

    // With nothing attached the list still succeeds: an empty list is an answer. The reason stands
    // both in the report and on standard error, so standard output stays pure JSON.
    sim::SimBus empty;
    sim::SimDeviceLister none(empty);
    const Output nothing = RunKestrune(empty, none, command);
    EXPECT_EQ(nothing.status, kExitSuccess);
    const QJsonObject noReport =
        QJsonDocument::fromJson(QByteArray::fromStdString(nothing.out)).object();
    EXPECT_EQ(noReport["controllers"].toArray().size(), 0) << nothing.out;
    EXPECT_EQ(noReport["reason"].toString(), "no controller is attached");
    EXPECT_EQ(nothing.err, "kestrune: no controller is attached\n");
}

TEST(ControllerList, AnUnknownPortIsRefusedWithThePortsThereAre) {
    std::unique_ptr<sim::SimBus> holder;
    // The text before the semicolon is empty, which still describes a controller, one with the
    // defaults at port 1-1; the second sets nothing but its port. An empty string from the check
    // means that the port is fine.
    sim::SimBus& bus = Bus(holder, ";port=2-3");
    EXPECT_EQ(CheckControllerPort(bus, ChannelKind::Updater, "2-3"), "");
    EXPECT_EQ(CheckControllerPort(bus, ChannelKind::Updater, "1-2"),
              "no controller is attached at port 1-2; the ports with one: 1-1, 2-3");
    sim::SimBus empty;
    EXPECT_EQ(CheckControllerPort(empty, ChannelKind::Updater, "1-1"),
              "no controller is attached at port 1-1, nor anywhere");
}

TEST(Fleet, OneControllerIsFollowedByItsPortAcrossTheSwitch) {
    // Two controllers in normal mode: without a port the updater would refuse them as too many.
    std::unique_ptr<sim::SimBus> holder;
    sim::SimBus& bus = Bus(holder, "latency_us=0,replug_ms=0;latency_us=0,replug_ms=0");
    const test::TempFolder folder;
    const std::vector<uint8_t> image = Image(3000);
    // Both views are narrowed to port 1-2: the platform, through which controllers are opened, and
    // the lister, which names them. With the lister left whole, the command would still be told of
    // the controller at 1-1.
    PortFilteredPlatform atPort(bus, "1-2");
    sim::SimDeviceLister all(bus);
    PortFilteredLister lister(all, atPort);
    UpdaterCommand command;
    command.action = UpdaterAction::Download;
    command.file = WriteImage(folder, image);
    command.wait = std::chrono::seconds(30);
    const Output o = RunKestrune(atPort, lister, command);
    EXPECT_EQ(o.status, kExitSuccess) << o.out << o.err;
    // Index 1 on the bus is port 1-2 and index 0 is port 1-1, as the ports are given out in order
    // from 1-1.
    EXPECT_TRUE(Holds(bus, 1, image));
    EXPECT_EQ(bus.Counters(0).received, 0u) << "the controller at the other port was not spoken to";
}

TEST(Fleet, AllWritesEveryHealthyControllerAndNamesTheFaultyOne) {
    std::unique_ptr<sim::SimBus> holder;
    // The faulty controller stands between two healthy ones, so the test shows that its failure
    // stops neither the one before it nor the one after it.
    sim::SimBus& bus = Bus(holder, "latency_us=0,replug_ms=0;latency_us=0,replug_ms=0,"
                                   "fault=badsum@12;latency_us=0,replug_ms=0");
    sim::SimDeviceLister lister(bus);
    const test::TempFolder folder;
    const std::vector<uint8_t> image = Image(3000);
    UpdaterCommand command;
    command.action = UpdaterAction::Download;
    command.file = WriteImage(folder, image);
    command.wait = std::chrono::seconds(30);
    command.all = true;
    command.jsonPath = "-";
    const Output o = RunKestrune(bus, lister, command);

    // One failure decides the exit status of the whole, though two of the three controllers were
    // written; the rows below tell which.
    EXPECT_EQ(o.status, kExitFailure) << o.err;
    EXPECT_TRUE(Holds(bus, 0, image));
    EXPECT_TRUE(Holds(bus, 2, image));
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(o.out)).object();
    EXPECT_EQ(report["command"].toString(), "download");
    EXPECT_EQ(report["result"].toString(), "failed");
    // The file every controller was sent: its name, size and digest.
    const QJsonObject firmware = report["firmware"].toObject();
    EXPECT_EQ(firmware["file"].toString().toStdString(), command.file);
    EXPECT_EQ(firmware["bytes"].toInt(), 3000);
    // Computed from the bytes in memory and not from the file, so it also vouches that the command
    // read the file whole. The image has no header, which the report states as null.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(image.data(), qsizetype(image.size())),
                                 QCryptographicHash::Sha256)
            .toHex();
    EXPECT_EQ(firmware["sha256"].toString(), QString::fromLatin1(digest));
    EXPECT_TRUE(firmware["header"].isNull());
    const QJsonArray results = report["controllers"].toArray();
    ASSERT_EQ(results.size(), 3) << o.out;
    const char* const expected[][2] = {{"1-1", "ok"}, {"1-2", "failed"}, {"1-3", "ok"}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject result = results[i].toObject();
        EXPECT_EQ(result["port"].toString(), expected[i][0]);
        EXPECT_EQ(result["result"].toString(), expected[i][1]);
        // Holds for port 1-2 as well, though that controller ends in download mode, where its ids
        // would be others: the row keeps the ids of the controller as the command found it.
        EXPECT_EQ(result["vendorId"].toString(), "1AAD");
        EXPECT_TRUE(result["seconds"].isDouble());
    }
    EXPECT_EQ(results[1].toObject()["message"].toString(), ":( The data packet error!!!");
    EXPECT_EQ(results[0].toObject()["message"].toString(),
              "The controller is back in normal mode: USB\\VID_1AAD&PID_000F");
    // Each port's state and its own step: the same command again would flash the good ones too.
    EXPECT_EQ(results[0].toObject()["state"].toString(), "normal");
    EXPECT_EQ(results[0].toObject()["next"].toString(), "");
    EXPECT_EQ(results[1].toObject()["state"].toString(), "download");
    EXPECT_EQ(results[1].toObject()["next"].toString().toStdString(),
              "kestrune --device 1-2 --download " + command.file);
    EXPECT_NE(o.err.find("[1-2] kestrune: the controller is in download mode and waits for an "
                         "image: kestrune --device 1-2 --download " + command.file),
              std::string::npos)
        << o.err;
    // With --json the lines go to standard error, each under its port, and so does the table.
    EXPECT_NE(o.err.find("[1-2] :( The data packet error!!!\n"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("1-2   failed "), std::string::npos) << o.err;
}

// A controller another program drives is named with its holder in the list, and left alone by
// an action: refused before anything is sent, with the holder and the way on; the others are
// served as ever. Once the holder lets go, the same command serves it.
TEST(Fleet, AControllerAnotherProgramDrivesIsNamedAndLeftAlone) {
    std::unique_ptr<sim::SimBus> holder;
    sim::SimBus& bus = Bus(holder, "latency_us=0,replug_ms=0;latency_us=0,replug_ms=0");
    // Only the platform is wrapped. The lister works on the bus itself, so the held controller
    // still appears in the list, and its holder can be learnt only from the refusal to open it.
    testing::HeldPlatform held(bus, "1-2", "orvanta (process 4242)");
    sim::SimDeviceLister lister(bus);
    UpdaterCommand command;
    command.action = UpdaterAction::List;
    const Output list = RunKestrune(held, lister, command);
    EXPECT_EQ(list.out,
              "1-1  normal    1AAD:000F  USB\\VID_1AAD&PID_000F\\1-1  touchscreen\n"
              "1-2  normal    1AAD:000F  USB\\VID_1AAD&PID_000F\\1-2  touchscreen  in use by "
              "orvanta (process 4242)\n");
    command.jsonPath = "-";
    // The action is still List here, now with its report on standard output. A free controller has
    // null for inUseBy, so a script can tell it from a held one without reading the text.
    const QJsonArray listed = QJsonDocument::fromJson(QByteArray::fromStdString(
                                  RunKestrune(held, lister, command).out))
                                  .object()["controllers"]
                                  .toArray();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed[0].toObject()["inUseBy"].isNull());
    EXPECT_EQ(listed[1].toObject()["inUseBy"].toString(), "orvanta (process 4242)");

    const test::TempFolder folder;
    const std::vector<uint8_t> image = Image(3000);
    // Reuses the command of the list, whose jsonPath is still "-", so the results are again read
    // from standard output.
    command.action = UpdaterAction::Download;
    command.file = WriteImage(folder, image);
    command.wait = std::chrono::seconds(30);
    command.all = true;
    const Output o = RunKestrune(held, lister, command);
    EXPECT_EQ(o.status, kExitFailure) << o.err;
    EXPECT_TRUE(Holds(bus, 0, image));
    EXPECT_EQ(bus.Counters(1).received, 0u) << "nothing was sent to the held controller";
    const QJsonArray results =
        QJsonDocument::fromJson(QByteArray::fromStdString(o.out)).object()["controllers"].toArray();
    ASSERT_EQ(results.size(), 2) << o.out;
    const QJsonObject refused = results[1].toObject();
    EXPECT_EQ(refused["result"].toString(), "failed");
    EXPECT_EQ(refused["state"].toString(), "normal");
    // The refusal's own text is passed on unchanged as the message, while `next` puts the wait
    // before the command, since the same command given at once would be refused again.
    EXPECT_EQ(refused["message"].toString().toStdString(), held.InUseText());
    EXPECT_EQ(refused["next"].toString().toStdString(),
              "wait for it to finish, then kestrune --device 1-2 --download " + command.file);
    EXPECT_NE(o.err.find("[1-2] kestrune: " + held.InUseText() + "\n"), std::string::npos)
        << o.err;

    // From here the wrapper passes opens and claims through. The command is narrowed to one port
    // and loses its report, and the port filter is laid over the wrapper, so the run still goes by
    // way of the platform that refused it before.
    held.Release();
    command.all = false;
    command.jsonPath.clear();
    command.port = "1-2";
    PortFilteredPlatform atPort(held, "1-2");
    PortFilteredLister listerAtPort(lister, atPort);
    const Output again = RunKestrune(atPort, listerAtPort, command);
    EXPECT_EQ(again.status, kExitSuccess) << again.err;
    EXPECT_TRUE(Holds(bus, 1, image));
}

// The summary's message of a success is the action's own last word, also where that is a box
// and not a line on standard output.
TEST(Fleet, ASuccessIsSummedUpByWhatTheActionSaidOfIt) {
    std::unique_ptr<sim::SimBus> holder;
    sim::SimBus& bus = Bus(holder, "latency_us=0;latency_us=0,mode=download,layout=0x0200");
    sim::SimDeviceLister lister(bus);
    const test::TempFolder folder;
    struct Case {
        UpdaterAction action;
        const char* port;
        const char* message;
    };
    const Case cases[] = {
        {UpdaterAction::Default, "1-1", ":) Restore factory settings successfully :)"},
        {UpdaterAction::Erase, "1-2", ":) Download completed......"},
    };
    // Both cases run on the same bus, so Erase meets the controllers as Default left them. Each
    // run covers both ports, but only the row of the case's own port is judged; the other
    // controller may end as it likes.
    for (const Case& c : cases) {
        UpdaterCommand command;
        command.action = c.action;
        command.file = WriteImage(folder, Image(1024));
        command.all = true;
        command.jsonPath = "-";
        const Output o = RunKestrune(bus, lister, command);
        const QJsonArray results = QJsonDocument::fromJson(QByteArray::fromStdString(o.out))
                                       .object()["controllers"].toArray();
        bool found = false;
        for (const auto& value : results) {
            const QJsonObject result = value.toObject();
            if (result["port"].toString() != c.port) continue;
            found = true;
            EXPECT_EQ(result["result"].toString(), "ok") << o.err;
            EXPECT_EQ(result["message"].toString(), c.message);
        }
        // Without this, a report that lacks the port's row would pass, as the loop would then
        // check nothing.
        EXPECT_TRUE(found) << o.out;
    }
}

TEST(Fleet, AControllerThatDoesNotComeBackMakesTheWholeExitThree) {
    std::unique_ptr<sim::SimBus> holder;
    // The second controller stays away for 600000 ms, ten minutes, against a wait of one second,
    // so it cannot be back in time; the first returns at once. Both start in download mode, which
    // leaves the return after the download as the one thing to wait for.
    sim::SimBus& bus = Bus(holder, "latency_us=0,replug_ms=0,mode=download,layout=0x0200;"
                                   "latency_us=0,replug_ms=600000,mode=download,layout=0x0200");
    sim::SimDeviceLister lister(bus);
    const test::TempFolder folder;
    UpdaterCommand command;
    command.action = UpdaterAction::Download;
    command.file = WriteImage(folder, Image(1024));
    command.wait = std::chrono::seconds(1);
    command.all = true;
    const Output o = RunKestrune(bus, lister, command);
    // A controller that was written but did not come back has a status of its own, apart from a
    // failure, and it outranks the success of the other. No report was asked for, so the summary
    // is on standard output.
    EXPECT_EQ(o.status, kExitNoReturn) << o.out << o.err;
    EXPECT_NE(o.out.find("1-1   ok "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("1-2   no-return "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("[1-1] The controller is back in normal mode"), std::string::npos);
}

TEST(Fleet, AStopReachesEveryControllerAndTheWholeExitsAsTheSignalSays) {
    std::unique_ptr<sim::SimBus> holder;
    sim::SimBus& bus = Bus(holder, "latency_us=0,mode=download;latency_us=0,mode=download");
    sim::SimDeviceLister lister(bus);
    const test::TempFolder folder;
    UpdaterCommand command;
    command.action = UpdaterAction::Download;
    command.file = WriteImage(folder, Image(3000));
    command.all = true;
    // The signal is up from the first time it is asked for, so the commands must stop before they
    // send anything, which the counters below confirm. The status follows the shell's custom of
    // 128 plus the signal's number: 130 for SIGINT, which is 2.
    const Output o = RunKestrune(bus, lister, command, [] { return SIGINT; });
    EXPECT_EQ(o.status, 128 + SIGINT) << o.out << o.err;
    for (const char* port : {"1-1", "1-2"}) {
        EXPECT_NE(o.err.find(std::string("[") + port + "] kestrune: interrupted by SIGINT"),
                  std::string::npos)
            << o.err;
        EXPECT_NE(o.out.find(std::string(port) + "   failed "), std::string::npos) << o.out;
        // The third character of the port tells the two apart: "1-1" has '1' there and maps to
        // index 0, "1-2" maps to index 1.
        EXPECT_EQ(bus.Counters(port[2] == '1' ? 0 : 1).received, 0u) << "nothing was sent";
    }
}

// The file is read once for every controller, and what its header says is shown once.
TEST(Fleet, TheFilesInformationIsShownOnce) {
    std::unique_ptr<sim::SimBus> holder;
    sim::SimBus& bus = Bus(holder, "latency_us=0,mode=download;latency_us=0,mode=download");
    sim::SimDeviceLister lister(bus);
    const test::TempFolder folder;
    FirmwareFileFields fields;  // made for the simulated controllers' download-mode ids
    fields.body = Image(2048);
    UpdaterCommand command;
    command.action = UpdaterAction::Download;
    command.file = folder.File("with_header.rom");
    std::string error;
    ASSERT_TRUE(WriteFileBytes(command.file, MakeFirmwareFile(fields), error)) << error;
    command.all = true;
    const Output o = RunKestrune(bus, lister, command);
    EXPECT_EQ(o.status, kExitSuccess) << o.out << o.err;
    // Joins both streams, so a second copy of the text is found whichever of them it went to.
    const std::string said = o.out + o.err;
    const std::size_t first = said.find("Firmware Info");
    ASSERT_NE(first, std::string::npos) << said;
    // The search starts one character past the first find, or it would find the same place again.
    EXPECT_EQ(said.find("Firmware Info", first + 1), std::string::npos) << said;
    EXPECT_TRUE(Holds(bus, 0, fields.body));
    EXPECT_TRUE(Holds(bus, 1, fields.body));
}

// A row that wrapped would break the redraw of the rows under it.
TEST(Fleet, RowsFitTheTerminal) {
    // The last column stays free, so a row may have at most columns - 1 characters. "1-2  waiting"
    // has 12: it fits in 13 columns but not in 12, where 11 may be used, 8 of the text and 3 dots.
    // The same sum gives 16 and 3 for 20 columns. In 22 columns the comma counts as one: 16 before
    // it, the comma, the P and 3 dots make 21.
    const struct {
        const char* row;
        std::size_t columns;
        const char* fitted;
    } cases[] = {
        {"1-2  waiting", 80, "1-2  waiting"},
        {"1-2  waiting", 13, "1-2  waiting"},
        {"1-2  waiting", 12, "1-2  wai..."},
        {"1-2  :( The data packet error!!!", 20, "1-2  :( The data..."},
        // The full-width comma is one character of three bytes, and is not cut in two.
        {"1-2  not matched\xEF\xBC\x8CPlease", 19, "1-2  not matche..."},
        {"1-2  not matched\xEF\xBC\x8CPlease", 22, "1-2  not matched\xEF\xBC\x8C" "P..."},
    };
    for (const auto& c : cases) EXPECT_EQ(FitToColumns(c.row, c.columns), c.fitted) << c.row;
}

// Runs a step that `next` names as a command ("kestrune --device 1-2 --download fw.rom") on
// the controller at its port, as a script that follows the summary would.
Output FollowStep(sim::SimBus& bus, const std::string& step) {
    // Splits at single spaces and knows no quotes, so a file path with a space in it would fall
    // apart into two words. For "kestrune --list" the first word ends at 8 and the next starts at
    // 9; no further space is found, so std::min takes the length, 15, as the end, and the loop
    // stops at 16.
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < step.size()) {
        const std::size_t end = std::min(step.find(' ', at), step.size());
        words.push_back(step.substr(at, end - at));
        at = end + 1;
    }
    // A step that begins with a hardware action, such as "replug port 1-2", is no command: it is
    // reported as a failure, and an Output with nothing filled in is returned.
    if (words.empty() || words.front() != "kestrune") {
        ADD_FAILURE() << "not a command: '" << step << "'";
        return {};
    }
    const UpdaterCommandLineResult parsed =
        ParseUpdaterCommandLine(std::vector<std::string>(words.begin() + 1, words.end()));
    EXPECT_EQ(parsed.error, "") << step;
    // The port named by --device is applied in two places: the filters keep the run to that
    // controller, and command.port tells the command which port it serves.
    PortFilteredPlatform atPort(bus, parsed.options.backend.device);
    sim::SimDeviceLister all(bus);
    PortFilteredLister lister(all, atPort);
    UpdaterCommand command = parsed.options.command;
    command.port = parsed.options.backend.device;
    return RunKestrune(atPort, lister, command);
}

// Each port's `next` is the way on: followed, a command reaches "ok"; otherwise it is a hardware
// action. Lost replies, a controller that does not come back, a file for other ids and Ctrl+C.
TEST(Fleet, FollowingEachPortsNextStepReachesOkOrAHardwareAction) {
    std::unique_ptr<sim::SimBus> holder;
    // Three ways to end badly, one for each port: replies that stop coming, a return after 4 s
    // where the wait is 1 s, and download-mode ids of 0xDF52 where the file sent is made for
    // 0xDF51.
    sim::SimBus& bus = Bus(holder, "latency_us=0,replug_ms=0,fault=noreply@12;"
                                   "latency_us=0,replug_ms=4000;"
                                   "latency_us=0,replug_ms=0,mode=download,dfu_vid=0xDF52");
    const test::TempFolder folder;
    const std::vector<uint8_t> image = SampleImage(3000);
    FirmwareFileFields fields;
    fields.body = image;
    const std::string forDf51 = folder.File("df51.rom");
    // The same fields make both files, with only the ids changed in between. The body is the same,
    // so one image serves to check a controller whichever file it was sent.
    fields.usbVid = fields.usbPid = 0xDF52;
    const std::string forDf52 = folder.File("df52.rom");
    std::string error;
    ASSERT_TRUE(WriteFileBytes(forDf52, MakeFirmwareFile(fields), error)) << error;
    fields.usbVid = fields.usbPid = 0xDF51;
    ASSERT_TRUE(WriteFileBytes(forDf51, MakeFirmwareFile(fields), error)) << error;

    UpdaterCommand command;
    command.action = UpdaterAction::Download;
    command.file = forDf51;
    command.wait = std::chrono::seconds(1);
    command.all = true;
    command.jsonPath = "-";
    sim::SimDeviceLister lister(bus);
    const Output o = RunKestrune(bus, lister, command);
    // The controller at 1-2 alone would give the status for no return, but the failures of the
    // other two outrank it.
    EXPECT_EQ(o.status, kExitFailure) << o.err;
    const QJsonArray results = QJsonDocument::fromJson(QByteArray::fromStdString(o.out))
                                   .object()["controllers"].toArray();
    ASSERT_EQ(results.size(), 3) << o.out;
    const auto next = [&](int i) { return results[i].toObject()["next"].toString().toStdString(); };

    // Replies lost in the data phase: the same file again, at that port alone.
    EXPECT_EQ(next(0), "kestrune --device 1-1 --download " + forDf51);
    // The step carries no --wait, so this run has the parser's default wait and not the one second
    // of the run before.
    const Output again = FollowStep(bus, next(0));
    EXPECT_EQ(again.status, kExitSuccess) << again.out << again.err;
    EXPECT_TRUE(Holds(bus, 0, image));
    // Away for longer than the wait: a hand must replug it.
    EXPECT_EQ(next(1), "replug port 1-2, then kestrune --list") << o.err;
    // A file for other ids: another file, then the command the step names.
    const std::string mismatch = next(2);
    const std::string prefix = "choose a firmware file made for this controller, then ";
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the prefix. It must hold, since the next line cuts the text by the
    // prefix's length.
    ASSERT_EQ(mismatch.rfind(prefix, 0), 0u) << mismatch;
    // Takes what lies between the prefix and the first semicolon, which is the command by itself;
    // what follows the semicolon is left out.
    std::string step = mismatch.substr(prefix.size(), mismatch.find(';') - prefix.size());
    ASSERT_EQ(step, "kestrune --device 1-3 --download FILE");
    // FILE holds the place of a name that the updater cannot know. Its 4 letters are replaced by
    // the path of the file for 0xDF52, as a person who has chosen the right file would do.
    step.replace(step.find("FILE"), 4, forDf52);
    const Output chosen = FollowStep(bus, step);
    EXPECT_EQ(chosen.status, kExitSuccess) << chosen.out << chosen.err;
    EXPECT_TRUE(Holds(bus, 2, image));

    // Ctrl+C in the data phase: each stopped port's step finishes it.
    std::unique_ptr<sim::SimBus> stoppedHolder;
    sim::SimBus& stopped = Bus(stoppedHolder, "latency_us=0,replug_ms=0;latency_us=0,replug_ms=0");
    sim::SimDeviceLister stoppedLister(stopped);
    // Long enough that the wait does not run out first: the stop is what must end this run.
    command.wait = std::chrono::seconds(30);
    // The signal rises once either controller has received more than 20 reports, when the download
    // is under way. The two run side by side, so the other may be at an earlier or later point, or
    // done; the loop below allows for each of these.
    const Output interrupted = RunKestrune(stopped, stoppedLister, command, [&] {
        return stopped.Counters(0).received > 20 || stopped.Counters(1).received > 20 ? SIGINT : 0;
    });
    EXPECT_EQ(interrupted.status, 128 + SIGINT) << interrupted.err;
    const QJsonArray stops = QJsonDocument::fromJson(QByteArray::fromStdString(interrupted.out))
                                 .object()["controllers"].toArray();
    ASSERT_EQ(stops.size(), 2) << interrupted.out;
    int followed = 0;
    for (int i = 0; i < 2; ++i) {
        const std::string step = stops[i].toObject()["next"].toString().toStdString();
        SCOPED_TRACE(step);
        if (stops[i].toObject()["result"].toString() == "ok") continue;  // done before the stop
        // Counts the stopped ports, and the check after the loop asks for at least one. Otherwise
        // a run in which both had finished before the stop would pass without a single step
        // followed.
        ++followed;
        EXPECT_FALSE(step.empty()) << interrupted.out << interrupted.err;
        const Output finished = FollowStep(stopped, step);
        EXPECT_EQ(finished.status, kExitSuccess) << finished.out << finished.err;
        EXPECT_TRUE(Holds(stopped, static_cast<std::size_t>(i), image));
    }
    EXPECT_GE(followed, 1) << interrupted.out;
}

TEST(Fleet, ExitStatusOfTheWhole) {
    using R = FleetResult;
    struct Case {
        std::vector<std::pair<R, int>> outcomes;
        int status;
    };
    // The worst result decides, not the highest number: a failure with 1 beats a no-return with 3.
    // A failure's own status is passed on, so 130 from an interrupted controller stays 130. No
    // outcomes at all count as a failure, since nothing was done.
    const Case cases[] = {
        {{{R::Ok, 0}, {R::Ok, 0}}, kExitSuccess},
        {{{R::Ok, 0}, {R::NoReturn, 3}}, kExitNoReturn},
        {{{R::NoReturn, 3}, {R::Failed, 1}}, kExitFailure},
        {{{R::Ok, 0}, {R::Failed, 130}}, 130},
        {{}, kExitFailure},
    };
    for (const Case& c : cases) {
        std::vector<FleetOutcome> outcomes;
        // Only the result and the status vary; the port and the other fields are the same filler
        // in each outcome, as the exit status must not depend on them.
        for (const auto& [result, status] : c.outcomes)
            outcomes.push_back({"p", result, 0, "", status, "", "", {}});
        EXPECT_EQ(FleetExitStatus(outcomes), c.status);
    }
}

}  // namespace
}  // namespace irtouch
