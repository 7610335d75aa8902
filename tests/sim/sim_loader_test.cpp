// The controller in download mode, driven report by report: the loader's replies, the flash it
// writes, the dump, and the commands it refuses.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_controller.h"
#include "tests/sim/sim_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/system_files.h"

namespace irtouch::sim {
namespace {

using namespace irtouch::sim::testing;
using Action = ControllerResponse::Action;

// A region small enough to check whole: blocks of 200 bytes make packets of 55, 55, 55 and 35.
constexpr DownloadLayout kSmallLayout{0x0288, 200, 0x08004000, 0x1000};
constexpr DownloadLayout kFixedLayout{0x0200, 0, 0, 0};

ControllerOptions InDownloadMode(const DownloadLayout& layout, const std::string& dump = {}) {
    ControllerOptions options;
    options.mode = ControllerMode::Download;
    options.layout = layout;
    options.dumpPath = dump;
    return options;
}

// Sends `command` and expects exactly `expected` back.
void ExpectReply(SimController& controller, const Report& command, const Report& expected,
                 const char* what) {
    const ControllerResponse response = controller.Receive(command.data(), command.size());
    ASSERT_EQ(response.action, Action::Reply) << what;
    EXPECT_EQ(response.reply, expected) << what;
    EXPECT_FALSE(response.restart.has_value()) << what;
}

bool Answers(SimController& controller, const Report& command) {
    return controller.Receive(command.data(), command.size()).action == Action::Reply;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The handshake reply: the word, the variant, and for 0x0288 the block size and the region; the
// fields the updater does not use hold 0x5A5A0000 onwards, so that a misplaced read shows.
Report LayoutReply(uint16_t variant, uint32_t blockSize, uint32_t appStart, uint32_t appLength) {
    Report reply = ReplyWith(0x80, std::vector<uint8_t>{'I', 'R', 'T', 'O', 'K'});
    PutLe(reply, 9, variant, 2);
    for (uint32_t i = 0; i < 6; ++i) PutLe(reply, 11 + 4 * i, 0x5A5A0000 + i, 4);
    PutLe(reply, 35, blockSize, 4);
    for (uint32_t i = 0; i < 4; ++i) PutLe(reply, 39 + 4 * i, 0x5A5A0006 + i, 4);
    PutLe(reply, 55, appStart, 4);
    PutLe(reply, 59, appLength, 4);
    reply[63] = SumOf(reply);
    return reply;
}

struct SessionCase {
    const char* name;
    DownloadLayout layout;
    Report handshakeReply;
    uint32_t blockSize, regionStart, regionLength;
    std::size_t imageLength;
};

TEST(SimLoaderSession, AWholeDownloadLandsInTheFlashAndTheDumpByteForByte) {
    const SessionCase cases[] = {
        // The fixed layout announces nothing: block size and region stay 0 in the reply.
        {"0x0200", kFixedLayout, LayoutReply(0x0200, 0, 0, 0), 1024, 0x08003000, 0x1C800, 1500},
        {"0x0288", kSmallLayout, LayoutReply(0x0288, 200, 0x08004000, 0x1000), 200, 0x08004000,
         0x1000, 450},
    };
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const irtouch::test::TempFolder folder;
        const std::string dump = folder.File("dump.bin");
        SimController controller(InDownloadMode(c.layout, dump));
        const Transfer transfer(TestImage(c.imageLength), c.blockSize, c.regionStart,
                                c.regionStart + c.regionLength);

        ExpectReply(controller, DfuCommand(0x10), ReplyWith(0x90), "enter");
        ExpectReply(controller, DfuHandshake(), c.handshakeReply, "handshake");
        ExpectReply(controller, transfer.Start(), ReplyWith(0x81), "start");
        const std::vector<Report> packets = transfer.Packets();
        EXPECT_EQ(packets.size(), transfer.Blocks() * transfer.PacketsPerBlock());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectReply(controller, packets[i], ReplyWith(0x82), "packet");
        }
        const ControllerResponse stop = controller.Receive(DfuCommand(0x03).data(), 64);
        ASSERT_EQ(stop.action, Action::Reply);
        EXPECT_EQ(stop.reply, ReplyWith(0x83));
        EXPECT_EQ(stop.restart, ControllerMode::Normal);

        // The image, then 0xFF to the end of its last block (the host's padding, key undone),
        // then the untouched rest of the region.
        std::vector<uint8_t> expected(c.regionLength, 0xFF);
        std::copy(transfer.image.begin(), transfer.image.end(), expected.begin());
        const auto flash = controller.Loader().Flash();
        ASSERT_EQ(flash.size(), expected.size());
        EXPECT_TRUE(std::equal(flash.begin(), flash.end(), expected.begin()));
        EXPECT_EQ(ReadFile(dump), expected);
        EXPECT_EQ(controller.Counters().refused, 0u);

        // The flash is the controller's memory: the restart into normal mode keeps it.
        controller.Restart();
        EXPECT_EQ(controller.Mode(), ControllerMode::Normal);
        EXPECT_TRUE(std::equal(controller.Loader().Flash().begin(),
                               controller.Loader().Flash().end(), expected.begin()));
        std::remove(dump.c_str());
    }
}

// A named pipe that nothing reads from is refused at once: waiting on it would hold the
// simulated controller, and with it the program, for ever.
TEST(SimLoaderSession, ADumpThatCannotBeWrittenIsReportedAndTheStopStillAnswered) {
    const irtouch::test::TempFolder folder;
    const std::string pipe = folder.File("dump.pipe");
    if (!test::MakeNamedPipe(pipe)) GTEST_SKIP() << "this system has no named pipes";
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {folder.Path(), std::strerror(EISDIR)},
        {pipe, "a named pipe that no program is reading from"},
    };
    for (const auto& c : cases) {
        SimController controller(InDownloadMode(kSmallLayout, c.path));
        ::testing::internal::CaptureStderr();
        const ControllerResponse stop = controller.Receive(DfuCommand(0x03).data(), 64);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(stop.action, Action::Reply);
        EXPECT_EQ(stop.reply, ReplyWith(0x83));
        EXPECT_NE(printed.find("cannot write the flash dump '" + c.path + "': " + c.why),
                  std::string::npos)
            << printed;
    }
}

// Each case opens a transfer of 450 bytes (three blocks of four packets) with `setup`, which
// must all be answered, then sends `refused`, which must not be. Unless the refused command
// ends the transfer's chances, `due` is then still accepted: a refusal changes nothing.
struct RefusalCase {
    const char* name;
    std::vector<Report> setup;
    Report refused;
    LoaderRefusal reason;  // None: refused for its checksum, before the loader sees it
    std::optional<Report> due;
};

TEST(SimLoaderRefusals, BadCommandsGetNoReplyAndChangeNothing) {
    const uint32_t start = kSmallLayout.appStart;
    const uint32_t end = start + kSmallLayout.appLength;
    const Transfer t(TestImage(450), 200, start, end);
    // The same transfer announced below the region, ending at the image's end instead of the
    // region's, and placed so that its last block passes the region's end.
    const Transfer below(TestImage(450), 200, start - 200, end);
    const Transfer imageEnd(TestImage(450), 200, start, start + 450);
    const Transfer pastEnd(TestImage(450), 200, end - 400, end + 200);
    const auto block = [](const Transfer& transfer, uint32_t b) {
        std::vector<Report> packets;
        for (uint32_t p = 0; p < 4; ++p) packets.push_back(transfer.Packet(b, p));
        return packets;
    };
    const auto concat = [](std::vector<Report> a, const std::vector<Report>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    Report badSum = t.Packet(0, 0);
    ++badSum[63];
    Report badKey = t.Start();
    ++badKey[16];
    badKey[63] = SumOf(badKey);

    const RefusalCase cases[] = {
        {"data before any start", {}, t.Packet(0, 0), LoaderRefusal::NoSession, std::nullopt},
        {"start with a wrong check byte", {}, badKey, LoaderRefusal::BadCheckByte, t.Start()},
        {"packet skipped", {t.Start()}, t.Packet(0, 1), LoaderRefusal::OutOfOrder, t.Packet(0, 0)},
        {"packet repeated", {t.Start(), t.Packet(0, 0)}, t.Packet(0, 0),
         LoaderRefusal::OutOfOrder, t.Packet(0, 1)},
        {"block skipped", concat({t.Start()}, block(t, 0)), t.Packet(2, 0),
         LoaderRefusal::OutOfOrder, t.Packet(1, 0)},
        {"packet index past the block", concat({t.Start()}, block(t, 0)), t.Packet(0, 4, 55),
         LoaderRefusal::BadIndex, t.Packet(1, 0)},
        {"block past the image",
         concat(concat(concat({t.Start()}, block(t, 0)), block(t, 1)), block(t, 2)),
         t.Packet(3, 0), LoaderRefusal::BadIndex, DfuCommand(0x03)},
        {"short packet", {t.Start()}, t.Packet(0, 0, 54), LoaderRefusal::BadLength,
         t.Packet(0, 0)},
        {"last packet of a block at full length", {t.Start(), t.Packet(0, 0), t.Packet(0, 1),
         t.Packet(0, 2)}, t.Packet(0, 3, 55), LoaderRefusal::BadLength, t.Packet(0, 3)},
        {"bad checksum", {t.Start()}, badSum, LoaderRefusal::None, t.Packet(0, 0)},
        {"below the region", {below.Start()}, below.Packet(0, 0), LoaderRefusal::OutsideRegion,
         std::nullopt},
        {"past the announced end", concat(concat({imageEnd.Start()}, block(imageEnd, 0)),
                                          block(imageEnd, 1)),
         imageEnd.Packet(2, 0), LoaderRefusal::OutsideRegion, std::nullopt},
        {"past the region's end", concat(concat({pastEnd.Start()}, block(pastEnd, 0)),
                                         block(pastEnd, 1)),
         pastEnd.Packet(2, 0), LoaderRefusal::OutsideRegion, std::nullopt},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimController controller(InDownloadMode(kSmallLayout));
        for (std::size_t i = 0; i < c.setup.size(); ++i)
            ASSERT_TRUE(Answers(controller, c.setup[i])) << "setup " << i;
        const std::vector<uint8_t> flashBefore(controller.Loader().Flash().begin(),
                                               controller.Loader().Flash().end());

        EXPECT_FALSE(Answers(controller, c.refused));
        const ControllerCounters& counters = controller.Counters();
        EXPECT_EQ(counters.refused, c.reason == LoaderRefusal::None ? 0u : 1u);
        EXPECT_EQ(counters.rejected, c.reason == LoaderRefusal::None ? 1u : 0u);
        EXPECT_EQ(controller.Loader().LastRefusal(), c.reason);
        EXPECT_TRUE(std::equal(flashBefore.begin(), flashBefore.end(),
                               controller.Loader().Flash().begin()));
        if (c.due) {
            EXPECT_TRUE(Answers(controller, *c.due));
        }
    }
}

TEST(SimLoaderCommands, TheLoaderAnswersOnlyItsOwnCommandsAndAlwaysWantsTheChecksum) {
    // A Plain application would take these without a checksum; the loader never does.
    ControllerOptions options = InDownloadMode(kSmallLayout);
    options.variant = 0;
    Report badHandshake = DfuHandshake();
    ++badHandshake[63];
    const struct {
        const char* name;
        Report command;
        bool unknown;  // counted as a code the loader lacks, rather than rejected
    } ignored[] = {
        {"viewer hello", Command(0x11, true), true},
        {"viewer mode", Command(0x50, true), true},
        {"viewer settings", Command(0x52, true), true},
        {"stream packet", PacketRequest(true, 0, 55), true},
        {"read settings", SettingsCommand(0x6C), true},
        {"read defaults", SettingsCommand(0x6E), true},
        {"enter without checksum", Command(0x10, false, 0xFF), false},
        {"handshake with a wrong checksum", badHandshake, false},
    };
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.name);
        SimController controller(options);
        EXPECT_FALSE(Answers(controller, c.command));
        EXPECT_EQ(controller.Counters().unknown, c.unknown ? 1u : 0u);
        EXPECT_EQ(controller.Counters().rejected, c.unknown ? 0u : 1u);
    }

    // Neither does the forced switch mean anything to a controller already in download mode,
    // and 0x10 is confirmed without a restart.
    SimController controller(options);
    const Report force = ForceDownloadWrite();
    const ControllerResponse response = controller.Receive(force.data(), force.size());
    EXPECT_EQ(response.action, Action::None);
    EXPECT_FALSE(response.restart.has_value());
    ExpectReply(controller, DfuCommand(0x10), ReplyWith(0x90), "enter");
    EXPECT_FALSE(controller.Restarting());
    EXPECT_EQ(controller.Identity().vendorId, 0xDF51);
    EXPECT_EQ(controller.Identity().productId, 0xDF51);
}

TEST(SimLoaderCommands, ARestartEndsTheTransferButANewStartResumesWriting) {
    SimController controller(InDownloadMode(kSmallLayout));
    const Transfer t(TestImage(450), 200, kSmallLayout.appStart,
                     kSmallLayout.appStart + kSmallLayout.appLength);
    ASSERT_TRUE(Answers(controller, t.Start()));
    ASSERT_TRUE(Answers(controller, t.Packet(0, 0)));
    ASSERT_TRUE(Answers(controller, DfuCommand(0x03)));
    controller.Restart();
    ASSERT_TRUE(Answers(controller, DfuCommand(0x10)));  // in normal mode now: 0x90, restart
    controller.Restart();
    ASSERT_EQ(controller.Mode(), ControllerMode::Download);

    EXPECT_FALSE(Answers(controller, t.Packet(0, 1)));
    EXPECT_EQ(controller.Loader().LastRefusal(), LoaderRefusal::NoSession);
    ASSERT_TRUE(Answers(controller, t.Start()));
    EXPECT_TRUE(Answers(controller, t.Packet(0, 0)));
    EXPECT_EQ(controller.Loader().Flash()[54], t.image[54]);
}

}  // namespace
}  // namespace irtouch::sim
