// The updater's command layer byte for byte, the reply acceptance test, and Connect with its
// settings change and its forced fallback, against a scripted channel.

#include "updater/firmware/dfu_commands.h"

#include <gtest/gtest.h>

#include "link/report_frame.h"
#include "tests/support/fake_hid_platform.h"
#include "tests/support/recording_messages.h"
#include "updater/firmware/connect.h"
#include "updater/firmware/defaults.h"
#include "updater/firmware/download_texts.h"

namespace irtouch {
namespace {

using namespace dfu;
using Bytes = std::vector<uint8_t>;

// Builds a reply that passes the acceptance test. Payload byte i holds seed + i, so a byte copied
// to the wrong place shows up: with seed 0x40, byte 4 is 0x44 and byte 5 is 0x45.
Report Reply(uint8_t code, uint8_t payloadSeed = 0) {
    Report r;
    BeginReport(r, 0x00, code);
    for (std::size_t i = 4; i < 63; ++i) r[i] = static_cast<uint8_t>(payloadSeed + i);
    // Sealing comes last because byte 63 is the checksum of the 63 bytes before it; a later change
    // would make the reply invalid.
    SealReport(r);
    return r;
}

// Members are built in the order they are declared, which matters here: the device is added to the
// platform, the channel is made on that platform, and the context refers to both channel and
// messages. The constructor body then opens the device, so tests start with a connected channel.
struct Rig {
    Rig() : device(platform.Add("p", 0x1AAD, 0x000F)) {
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_EQ(channel.Discover(0x1AAD, 0x000F), 1);
    }
    testing::FakeHidPlatform platform;
    testing::FakeInterface& device;
    HidChannel channel{platform, ChannelKind::Updater};
    testing::RecordingMessages messages;
    UpdaterContext context{channel, messages};
};

// The report a command must be: header, then `fill` except for the named bytes, then the sum.
Bytes Expected(uint8_t code, uint8_t fill, const std::vector<std::pair<std::size_t, uint8_t>>& set) {
    // The named bytes go in after the fill and before the seal, so they override the fill and are
    // covered by the checksum.
    Report r;
    BeginReport(r, fill, code);
    for (const auto& [at, value] : set) r[at] = value;
    SealReport(r);
    return Bytes(r.begin(), r.end());
}

// The state and the input buffer are prepared once and shared by the whole table, since the
// commands take their payload from there and not from arguments.
TEST(SendDfuCommand, EachCodeByteForByte) {
    Rig rig;
    rig.context.state.m_imageLength = 0x1234;
    rig.context.state.m_startAddress = 0x08003000;
    rig.context.state.m_endAddress = 0x0801F800;
    // The settings write sends back what the last reply carried.
    rig.channel.InputBuffer() = Reply(0xEC, 0x40);

    // Length, start address and end address, four bytes each with the lowest first: 0x1234 becomes
    // 34 12 00 00 and 0x0801F800 becomes 00 F8 01 08.
    std::vector<std::pair<std::size_t, uint8_t>> start = {
        {4, 0x34}, {5, 0x12}, {6, 0}, {7, 0}, {8, 0x00}, {9, 0x30}, {10, 0x00}, {11, 0x08},
        {12, 0x00}, {13, 0xF8}, {14, 0x01}, {15, 0x08}};
    // The key is the checksum of the first 16 bytes, header included, so it is worked out on a
    // scratch report before it can be placed in byte 16. The final checksum in byte 63 then covers
    // the key too.
    Report startReport;
    BeginReport(startReport, 0xFF, 0x01);
    for (const auto& [at, value] : start) startReport[at] = value;
    const uint8_t key = ComputeChecksum(startReport.data(), 16);
    start.push_back({16, key});

    // These are the payload bytes of the reply put into the input buffer above; header and
    // checksum are left out because the command gets its own.
    std::vector<std::pair<std::size_t, uint8_t>> settings;
    for (std::size_t i = 4; i < 63; ++i) settings.push_back({i, static_cast<uint8_t>(0x40 + i)});

    const std::pair<uint8_t, Bytes> cases[] = {
        {CMD_HANDSHAKE, Expected(0x00, 0xFF, {{4, 'I'}, {5, 'R'}, {6, 'T'}, {7, 'O'}, {8, 'K'},
                                              {9, 0x88}, {10, 0x02}})},
        {CMD_START_DOWNLOAD, Expected(0x01, 0xFF, start)},
        {CMD_STOP_DOWNLOAD, Expected(0x03, 0xFF, {})},
        {CMD_ENTER_DOWNLOAD, Expected(0x10, 0xFF, {})},
        {CMD_WRITE_SETTINGS, Expected(0x6B, 0x00, settings)},
        {CMD_READ_SETTINGS, Expected(0x6C, 0x00, {})},
        {CMD_READ_DEFAULTS, Expected(0x6E, 0x00, {})},
    };
    for (const auto& [code, expected] : cases) {
        // Cleared so that index 0 is the report of this command and the size check proves that one
        // command makes one write.
        rig.device.written.clear();
        ASSERT_TRUE(SendDfuCommand(rig.context, code)) << int(code);
        ASSERT_EQ(rig.device.written.size(), 1u);
        EXPECT_EQ(rig.device.written[0], expected) << "code " << int(code);
    }
    // Checked after the whole table: the start command stores the key for the data packets, and
    // the commands sent after it must leave it alone.
    EXPECT_EQ(rig.context.state.m_dataKey, key);
}

// A valid reply gives its code whatever that code is, as with 0x42; judging the code is left to
// the caller. A refused reply gives 0xFF.
TEST(ReadDfuReply, AcceptsOnlyAValidHeaderAndChecksum) {
    Report badMagic = Reply(0x90);
    badMagic[2] = 'X';
    // Sealed again so that the header is the single fault; otherwise the checksum would refuse the
    // reply first and the header check would go untested.
    SealReport(badMagic);
    Report badSum = Reply(0x90);
    // Flipped after sealing, so here the header is right and the checksum alone is wrong.
    badSum[63] ^= 1;
    Report badId = Reply(0x90);
    badId[0] = 6;
    SealReport(badId);
    const std::pair<std::pair<TransferResult, Report>, uint8_t> cases[] = {
        {{TransferResult::Ok, Reply(0x90)}, 0x90},
        {{TransferResult::Ok, Reply(0x42)}, 0x42},
        {{TransferResult::Ok, badMagic}, 0xFF},
        {{TransferResult::Ok, badSum}, 0xFF},
        {{TransferResult::Ok, badId}, 0xFF},
        {{TransferResult::TimedOut, Reply(0x90)}, 0xFF},
        {{TransferResult::Lost, Reply(0x90)}, 0xFF},
    };
    for (const auto& [read, code] : cases) {
        // A new rig for each row, because a read that times out closes the channel and would spoil
        // the rows after it.
        Rig rig;
        rig.device.reads.push_back(read);
        EXPECT_EQ(ReadDfuReply(rig.context), code);
        // A single entry also shows that a refused reply is not followed by a second read.
        EXPECT_EQ(rig.device.readTimeouts, std::vector<int>{800});
    }
}

// With no option set, the settings are neither read nor written, and the reply 0x90 to command
// 0x10 is enough for success.
TEST(OnConnect, WithoutOptionsOnlyTheSwitchIsSent) {
    Rig rig;
    rig.device.reads.push_back({TransferResult::Ok, Reply(0x90)});
    EXPECT_TRUE(OnConnect(rig.context));
    ASSERT_EQ(rig.device.written.size(), 1u);
    EXPECT_EQ(rig.device.written[0][3], 0x10);
    EXPECT_TRUE(rig.messages.shown.empty());
}

// Follows the exchange of read settings (0x6C, answered 0xEC), write settings (0x6B), then the
// switch (0x10). The switch has to come last because the settings are exchanged before the
// controller changes mode.
TEST(OnConnect, OptionsRewriteTwoSettingBytesBeforeTheSwitch) {
    Rig rig;
    rig.context.state.m_optionsChecked = 1;
    // Seed 0x11 makes bytes 30 and 31 hold 0x2F and 0x30, neither of which is the value written
    // there, so a missing rewrite cannot pass unnoticed.
    const Report current = Reply(0xEC, 0x11);
    rig.device.reads = {{TransferResult::Ok, current},
                        {TransferResult::Ok, Reply(0x42)},  // the write's answer is ignored
                        {TransferResult::Ok, Reply(0x90)}};
    EXPECT_TRUE(OnConnect(rig.context));
    ASSERT_EQ(rig.device.written.size(), 3u);
    EXPECT_EQ(rig.device.written[0][3], 0x6C);
    const Bytes& write = rig.device.written[1];
    EXPECT_EQ(write[3], 0x6B);
    for (std::size_t i = 4; i < 63; ++i) {
        // Bytes 30 and 31 carry the options; the rest must come back as read, or connecting would
        // alter unrelated settings.
        const uint8_t expected = i == 30 ? 0x00 : i == 31 ? 0x03 : current[i];
        EXPECT_EQ(write[i], expected) << "byte " << i;
    }
    EXPECT_EQ(write[63], ComputeChecksum(write.data(), 63));
    EXPECT_EQ(rig.device.written[2][3], 0x10);
    EXPECT_TRUE(rig.messages.shown.empty());
}

// The first row is a valid reply with the code of the factory block, 0xEE, where 0xEC is needed;
// the second is no reply. Either way nothing is written, since there is no current block to base
// the change on.
TEST(OnConnect, SettingsThatCannotBeReadAreSkippedSilently) {
    // A read that timed out closed the channel; the switch still goes out, to the same device.
    const std::pair<TransferResult, Report> settingsReplies[] = {
        {TransferResult::Ok, Reply(0xEE)},
        {TransferResult::TimedOut, Report{}},
    };
    for (const auto& reply : settingsReplies) {
        Rig rig;
        rig.context.state.m_optionsChecked = 1;
        rig.device.reads = {reply, {TransferResult::Ok, Reply(0x90)}};
        EXPECT_TRUE(OnConnect(rig.context));
        ASSERT_EQ(rig.device.written.size(), 2u);
        EXPECT_EQ(rig.device.written[1][3], 0x10) << "no settings are written";
        EXPECT_TRUE(rig.messages.shown.empty());
    }
}

// The message follows the report id directly and zeros fill the rest. This report has neither the
// usual header nor a checksum.
Bytes ForceDownloadReport() {
    Bytes r(64, 0);
    r[0] = 7;
    std::copy(kForceDownloadMessage.begin(), kForceDownloadMessage.end(), r.begin() + 1);
    return r;
}

// The first three replies are refused by the acceptance test; the fourth passes it but carries
// 0x91 instead of 0x90. Connect returns false in each row even though the forced write succeeds,
// because nothing has confirmed the switch.
TEST(OnConnect, AnUnconfirmedSwitchIsForcedByAPlainWrite) {
    Report spoiltSum = Reply(0x90);
    spoiltSum[63] ^= 1;
    Report spoiltHeader = Reply(0x90);
    spoiltHeader[1] = 'X';
    // Sealed again, so this row tests the header and the one before it the check byte.
    SealReport(spoiltHeader);
    const std::pair<const char*, std::pair<TransferResult, Report>> replies[] = {
        {"no reply", {TransferResult::TimedOut, Report{}}},
        {"bad check byte", {TransferResult::Ok, spoiltSum}},
        {"bad header", {TransferResult::Ok, spoiltHeader}},
        {"other code", {TransferResult::Ok, Reply(0x91)}},
    };
    for (const auto& [what, reply] : replies) {
        SCOPED_TRACE(what);
        Rig rig;
        rig.device.reads.push_back(reply);
        EXPECT_FALSE(OnConnect(rig.context));
        EXPECT_EQ(rig.messages.Texts(), std::vector<std::string>{std::string(kTextEnterDownloadFailed)});
        EXPECT_EQ(rig.messages.shown[0].caption, ":(");
        ASSERT_EQ(rig.device.written.size(), 2u);
        EXPECT_EQ(rig.device.written[1], ForceDownloadReport());
        EXPECT_TRUE(rig.device.setOutputReports.empty()) << "the control pipe is not used";
    }
}

TEST(OnConnect, AFailedWriteAlsoTriesTheControlPipe) {
    // The failed write closed the channel; the controller is opened again for the fallback.
    Rig rig;
    // One scripted failure uses up the switch command; the later write has no scripted result and
    // goes through.
    rig.device.writeResults = {TransferResult::TimedOut};
    EXPECT_FALSE(OnConnect(rig.context));
    EXPECT_EQ(rig.messages.Texts(), std::vector<std::string>{std::string(kTextEnterDownloadFailed)});
    // The control pipe gets the report id once more in front of the first 17 bytes of the report,
    // so its data is 18 bytes long and starts 7, 7.
    Bytes viaControlPipe = {7};
    const Bytes force = ForceDownloadReport();
    viaControlPipe.insert(viaControlPipe.end(), force.begin(), force.begin() + 17);
    EXPECT_EQ(rig.device.setOutputReports, std::vector<Bytes>{viaControlPipe});
    // The fake does not record a write that failed, so the switch command is absent and the forced
    // report is the single entry.
    EXPECT_EQ(rig.device.written, std::vector<Bytes>{force});
}

TEST(OnConnect, AFallbackThatCannotBeWrittenIsReportedTwice) {
    Rig rig;
    // The first timeout is for the switch and the second for the forced write; with the control
    // pipe failing as well, no way to reach the controller is left.
    rig.device.writeResults = {TransferResult::TimedOut, TransferResult::TimedOut};
    rig.device.setOutputReportSucceeds = false;
    EXPECT_FALSE(OnConnect(rig.context));
    EXPECT_EQ(rig.messages.Texts(), (std::vector<std::string>{std::string(kTextEnterDownloadFailed),
                                                              std::string(kTextEnterDownloadFailed)}));
    EXPECT_TRUE(rig.device.written.empty());
}

// The factory block is read with 0x6E, answered by 0xEE, and written back with the ordinary
// settings write 0x6B, answered by 0xEB. The payload passes through the input buffer, so a change
// to either command affects this path.
TEST(OnDefault, WritesTheFactoryBlockBackUnchanged) {
    Rig rig;
    const Report factory = Reply(0xEE, 0x70);
    rig.device.reads = {{TransferResult::Ok, factory}, {TransferResult::Ok, Reply(0xEB)}};
    EXPECT_TRUE(OnDefault(rig.context));
    ASSERT_EQ(rig.device.written.size(), 2u);
    EXPECT_EQ(rig.device.written[0], Expected(0x6E, 0x00, {}));
    std::vector<std::pair<std::size_t, uint8_t>> block;
    for (std::size_t i = 4; i < 63; ++i) block.push_back({i, factory[i]});
    // Header and checksum are built anew with the write's own code; bytes 4 to 62 are the part
    // that must match the reply.
    EXPECT_EQ(rig.device.written[1], Expected(0x6B, 0x00, block));
    EXPECT_EQ(rig.messages.Texts(), std::vector<std::string>{"Restore factory settings successfully :)"});
    EXPECT_EQ(rig.messages.shown[0].caption, ":)");
}

// The rows fail in order: no reply to the read, a read answered with 0xEC, no reply to the write,
// and a write answered with 0xEC. The first two report that loading failed, the last two that
// restoring failed.
TEST(OnDefault, EachFailureHasItsMessage) {
    const std::pair<std::vector<std::pair<TransferResult, Report>>, std::string_view> cases[] = {
        {{}, kTextDefaultsLoadFailed},  // a silent controller
        {{{TransferResult::Ok, Reply(0xEC)}}, kTextDefaultsLoadFailed},
        {{{TransferResult::Ok, Reply(0xEE)}}, kTextDefaultsFailed},
        {{{TransferResult::Ok, Reply(0xEE)}, {TransferResult::Ok, Reply(0xEC)}}, kTextDefaultsFailed},
    };
    for (const auto& [reads, message] : cases) {
        Rig rig;
        rig.device.reads.assign(reads.begin(), reads.end());
        EXPECT_FALSE(OnDefault(rig.context));
        EXPECT_EQ(rig.messages.Texts(), std::vector<std::string>{std::string(message)});
        EXPECT_EQ(rig.messages.shown[0].caption, ":(");
    }
}

}  // namespace
}  // namespace irtouch
