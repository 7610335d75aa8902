/*
 * Runs the viewer's command layer against a fake HID device and checks the 64-byte reports in both
 * directions. Requests are read back from what the fake recorded as written; replies are built by
 * the helpers here, queued on the fake, and then taken by ReadReply or ReceivePacket. Both
 * directions depend on the device variant in the shared context, which selects Checked or Plain
 * framing and with it the packet layout and size. Replies also change that context: a handshake
 * sets the variant, and a settings reply updates the record and the packet plan.
 */
#include "viewer/acquisition/viewer_commands.h"

#include <gtest/gtest.h>

#include "tests/support/fake_hid_platform.h"

namespace irtouch {
namespace {

using testing::FakeHidPlatform;
using testing::FakeInterface;

// One connected viewer on a fake controller. Members are built in declaration order, so platform
// must stay before channel, and channel and context before commands, which refer to them. The
// notifier captures this, so a Link has to stay where it was constructed.
struct Link {
    explicit Link(uint32_t variant = 0) {
        device = &platform.Add("controller", 0x1AAD, 0x000F);
        EXPECT_EQ(channel.Discover(0x1AAD, 0x000F), 1);
        context.deviceVariant = variant;
        commands.SetDeviceInfoNotifier([this] { ++notifications; });
    }
    FakeInterface& Device() { return *platform.Find("controller"); }
    // Replies are consumed in the order they are queued; with none queued, a read fails.
    void Queue(const Report& reply) { Device().reads.push_back({TransferResult::Ok, reply}); }
    // Needs at least one earlier write, because back() on an empty list is undefined.
    const std::vector<uint8_t>& LastWritten() { return Device().written.back(); }

    FakeHidPlatform platform;
    FakeInterface* device = nullptr;
    HidChannel channel{platform, ChannelKind::Viewer};
    AcquisitionContext context;
    ViewerCommands commands{channel, context};
    int notifications = 0;
};

Report Reply(uint8_t code) {
    Report r;
    BeginReport(r, 0x00, code);
    SealReport(r);
    return r;
}

// The positions in set are report bytes, not record bytes: record byte k sits at report byte k +
// 4. They are applied before sealing, so the checksum covers them.
Report SettingsReply(uint16_t a, uint16_t b, std::initializer_list<std::pair<int, uint8_t>> set) {
    Report r;
    BeginReport(r, 0x00, 0xD2);
    r[4] = a & 0xFF;
    r[5] = a >> 8;
    r[6] = b & 0xFF;
    r[7] = b >> 8;
    for (auto [at, v] : set) r[at] = v;
    SealReport(r);
    return r;
}

TEST(SendCommand, FillAndChecksumByCodeAndFraming) {
    const uint8_t codes[] = {CMD_HANDSHAKE, CMD_HELLO, CMD_MODE, CMD_QUIT, CMD_SETTINGS};
    // 0 and 0xFFFF both mean Plain framing; 0x0100 means Checked.
    for (uint32_t variant : {0u, 0xFFFFu, 0x0100u}) {
        for (uint8_t code : codes) {
            Link link(variant);
            ASSERT_TRUE(link.commands.SendCommand(code));
            const auto& w = link.LastWritten();
            ASSERT_EQ(w.size(), 64u);
            EXPECT_EQ(w[0], 5);
            EXPECT_EQ(w[1], 'J');
            EXPECT_EQ(w[2], 'W');
            EXPECT_EQ(w[3], code);
            for (size_t i = 4; i < 63; ++i) {
                const bool word = code == CMD_HANDSHAKE && i >= 4 && i <= 8;
                ASSERT_EQ(w[i], word ? HandshakeWord[i - 4] : 0x00) << "byte " << i;
            }
            // Hello and handshake are summed whatever the variant, since the variant is only
            // learned from the handshake reply.
            const bool summed = code == CMD_HANDSHAKE || code == CMD_HELLO || variant == 0x0100;
            EXPECT_EQ(w[63], summed ? ComputeChecksum(w.data(), 63) : 0x00)
                << "code " << int(code) << " variant " << variant;
        }
    }
}

TEST(SendPacketRequest, CheckedCarriesFrameSizeIndexLengthAndChecksum) {
    Link link(0x0100);
    link.context.deviceInfo.Update([](DeviceInfo& i) {
        i.setChannelsA(400);
        i.setChannelsB(240);
    });
    ASSERT_TRUE(link.commands.SendPacketRequest(CMD_PACKET, 3, 55));
    const auto& w = link.LastWritten();
    EXPECT_EQ(w[3], 0x58);
    // 400 + 240 = 640 = 0x0280, sent low byte first: 0x80, then 0x02.
    EXPECT_EQ(w[4], 640 & 0xFF);
    EXPECT_EQ(w[5], 640 >> 8);
    EXPECT_EQ(w[6], 3);
    EXPECT_EQ(w[7], 55);
    for (size_t i = 8; i < 63; ++i) ASSERT_EQ(w[i], 0xFF) << i;
    EXPECT_EQ(w[63], ComputeChecksum(w.data(), 63));
}

TEST(SendPacketRequest, PlainCarriesIndexAndLengthAndNoChecksum) {
    for (uint32_t variant : {0u, 0xFFFFu}) {
        Link link(variant);
        ASSERT_TRUE(link.commands.SendPacketRequest(CMD_PACKET, 7, 52));
        const auto& w = link.LastWritten();
        EXPECT_EQ(w[4], 7);
        EXPECT_EQ(w[5], 52);
        // The 0xFF fill runs through byte 63, where Checked framing would put its sum.
        for (size_t i = 6; i < 64; ++i) ASSERT_EQ(w[i], 0xFF) << i;
    }
}

TEST(SendCommand, FailedWriteIsReportedAndClearsConnected) {
    Link link(0x0100);
    link.Device().writeResults.push_back(TransferResult::TimedOut);
    EXPECT_FALSE(link.commands.SendCommand(CMD_MODE));
    EXPECT_FALSE(link.channel.connected());
}

TEST(ReadReply, ReplyTable) {
    const uint8_t known[] = {0x84, 0x91, 0xD0, 0xD1, 0xDE, 0xDF, 0xE3, 0xE4, 0xE5};
    for (uint8_t code : known) {
        Link link;
        link.Queue(Reply(code));
        EXPECT_EQ(link.commands.ReadReply(), code);
    }
    // 0xD8 is a valid packet reply for ReceivePacket, yet ReadReply refuses it.
    for (uint8_t code : {uint8_t{0x00}, uint8_t{0x81}, uint8_t{0x90}, uint8_t{0xD8},
                         uint8_t{0xEC}, uint8_t{0xFF}}) {
        Link link;
        link.Queue(Reply(code));
        EXPECT_EQ(link.commands.ReadReply(), REPLY_INVALID) << int(code);
    }
    // One flipped bit in the report id or in either magic byte is enough to refuse a reply whose
    // code is known.
    for (size_t byte : {0u, 1u, 2u}) {
        Link link;
        Report r = Reply(0x91);
        r[byte] ^= 0x01;
        link.Queue(r);
        EXPECT_EQ(link.commands.ReadReply(), REPLY_INVALID);
    }
    // No answer at all gives a different result from a malformed answer, so callers can tell the
    // two apart.
    Link silent;
    EXPECT_EQ(silent.commands.ReadReply(), REPLY_READ_FAILED);
    EXPECT_EQ(silent.Device().readTimeouts.back(), 2000);
}

TEST(ReadReply, ChecksumIsNeverTested) {
    Link link(0x0100);
    Report r = Reply(0xD0);
    r[63] ^= 0xFF;
    link.Queue(r);
    EXPECT_EQ(link.commands.ReadReply(), 0xD0);
}

TEST(ReadReply, HandshakeTakesTheVariantEvenWithoutTheWord) {
    Report genuine = Reply(0x80);
    std::copy(HandshakeWord.begin(), HandshakeWord.end(), genuine.begin() + 4);
    genuine[9] = 0x34;
    genuine[10] = 0x12;
    Report impostor = genuine;
    // Spoils one byte of the handshake word while the header and code stay valid.
    impostor[6] ^= 0x20;
    impostor[9] = 0xFF;
    impostor[10] = 0xFF;

    Link link;
    link.Queue(genuine);
    link.Queue(impostor);
    EXPECT_EQ(link.commands.ReadReply(), 0x80);
    EXPECT_EQ(link.context.deviceVariant.load(), 0x1234u);
    EXPECT_EQ(link.context.Framing(), FramingMode::Checked);
    EXPECT_EQ(link.commands.ReadReply(), REPLY_INVALID);
    // The variant is stored although the reply is refused, so a bad handshake can still switch the
    // framing, here from Checked to Plain.
    EXPECT_EQ(link.context.deviceVariant.load(), 0xFFFFu);
    EXPECT_EQ(link.context.Framing(), FramingMode::Plain);
}

// A packet holds 55 channels in Checked framing and 58 in Plain. 640 channels are 11 * 55 + 35, so
// 12 packets with 35 in the last; in Plain they are 11 * 58 + 2. A last length of 0 means that the
// division left no remainder and the last packet is full, as with 110 = 2 * 55; with no channels
// the packet count is 0 too.
TEST(ReadReply, DeviceInfoDerivesThePacketPlanInEachFraming) {
    struct Case {
        uint32_t variant;
        uint16_t a, b;
        uint8_t packets, last;
    };
    const Case cases[] = {
        {0x0100, 60, 50, 2, 0},     {0x0000, 60, 50, 2, 52},  {0xFFFF, 60, 50, 2, 52},
        {0x0100, 0, 0, 0, 0},       {0x0100, 400, 240, 12, 35}, {0x0000, 400, 240, 12, 2},
        {0x0100, 2048, 2048, 75, 26}, {0x0000, 2048, 2048, 71, 36},
        // More channels than a frame holds: only the 4096 that fit are planned.
        {0x0100, 4000, 200, 75, 26}, {0x0000, 65535, 65535, 71, 36},
    };
    for (const Case& c : cases) {
        Link link(c.variant);
        link.Queue(SettingsReply(c.a, c.b, {}));
        ASSERT_EQ(link.commands.ReadReply(), 0xD2);
        EXPECT_EQ(link.context.packetCount.load(), c.packets) << c.a << "+" << c.b;
        EXPECT_EQ(link.context.lastPacketLength.load(), c.last) << c.a << "+" << c.b;
        const DeviceInfo info = link.context.deviceInfo.Load();
        EXPECT_EQ(info.channelsA(), c.a);
        EXPECT_EQ(info.channelsB(), c.b) << "the record keeps what the controller announced";
        EXPECT_EQ(link.notifications, 1);
    }
}

TEST(ReadReply, UnconfiguredControllerGetsDefaultsAndTheRestOfTheRecordIsKept) {
    Link link(0x0100);
    link.context.deviceInfo.Update([](DeviceInfo& i) {
        // Marks bytes that the defaults do not cover, to show that they survive the reply.
        i[5] = 0x55;
        i[DeviceInfo::kOutputSelect] = 2;
        i[55] = 0x99;
    });
    // Bytes 8-15 zero, later bytes not: the later bytes are ignored.
    link.Queue(SettingsReply(10, 20, {{16, 0xAB}, {36, 7}, {59, 0x44}}));
    ASSERT_EQ(link.commands.ReadReply(), 0xD2);
    const DeviceInfo info = link.context.deviceInfo.Load();
    EXPECT_EQ(info.channelsA(), 10);
    EXPECT_EQ(info.channelsB(), 20);
    EXPECT_EQ(info[DeviceInfo::kBaseLine], 0);
    EXPECT_EQ(info[5], 0x55);
    // The defaults start at record byte 6, so byte 5 keeps its 0x55 and byte 12 gets the seventh
    // value, 15.
    const uint8_t defaults[] = {1, 16, 0, 10, 0, 32, 15, 15};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(info[6 + i], defaults[i]) << "record byte " << 6 + i;
    EXPECT_EQ(info[12], 15);
    EXPECT_EQ(info[DeviceInfo::kOutputSelect], 2);
    EXPECT_EQ(info[55], 0x99);
}

TEST(ReadReply, ConfiguredControllerReplacesRecordBytesFourToFiftyFive) {
    Link link(0x0100);
    Report r = SettingsReply(400, 240, {});
    // Each byte holds its own report position, so a copy shifted by even one byte shows up as a
    // wrong value.
    for (size_t i = 8; i < 60; ++i) r[i] = static_cast<uint8_t>(i);
    r[60] = 0xEE;  // outside the record
    link.Queue(r);
    ASSERT_EQ(link.commands.ReadReply(), 0xD2);
    const DeviceInfo info = link.context.deviceInfo.Load();
    for (size_t k = 4; k < 56; ++k) ASSERT_EQ(info[k], k + 4) << "record byte " << k;
}

// Where a packet reply keeps its fields in one framing. Checked data fills bytes 8 to 62, 55
// bytes, and leaves byte 63 for the sum; Plain data fills bytes 6 to 63, 58 bytes.
struct PacketCase {
    uint32_t variant;
    size_t indexAt, lengthAt, dataAt, size;
};
const PacketCase kPacketCases[] = {{0x0100, 6, 7, 8, 55}, {0x0000, 4, 5, 6, 58}};

Report Packet(const PacketCase& c, uint8_t index, uint8_t length, uint8_t first) {
    Report r;
    BeginReport(r, 0x00, 0xD8);
    r[c.indexAt] = index;
    r[c.lengthAt] = length;
    // The second bound lets a test announce a length larger than the report can hold without
    // writing past its end.
    for (size_t i = 0; i < length && c.dataAt + i < 64; ++i)
        r[c.dataAt + i] = static_cast<uint8_t>(first + i);
    return r;  // no checksum: it is not tested
}

TEST(ReceivePacket, AcceptedPacketLandsAtItsSliceOfTheFrame) {
    for (const PacketCase& c : kPacketCases) {
        Link link(c.variant);
        FrameBuffer frame;
        frame.fill(0xCC);
        // Shorter than a full packet on purpose: the slice must start at index times the full size
        // (110 or 116), not index times this length.
        const uint8_t length = static_cast<uint8_t>(c.size - 3);
        link.Queue(Packet(c, 2, length, 100));
        ASSERT_EQ(link.commands.ReceivePacket(0xD8, 2, length, frame.data()), 0xD8);
        EXPECT_EQ(link.Device().readTimeouts.back(), 3000);
        const size_t offset = 2 * c.size;
        // The bytes just before and just after the slice must keep the 0xCC fill.
        EXPECT_EQ(frame[offset - 1], 0xCC);
        for (size_t i = 0; i < length; ++i) ASSERT_EQ(frame[offset + i], 100 + i);
        EXPECT_EQ(frame[offset + length], 0xCC);
    }
}

TEST(ReceivePacket, MismatchCopiesNothing) {
    for (const PacketCase& c : kPacketCases) {
        const std::pair<const char*, std::function<void(Report&)>> spoilers[] = {
            {"report id", [](Report& r) { r[0] = 4; }},
            {"magic", [](Report& r) { r[2] = 'X'; }},
            {"code", [](Report& r) { r[3] = 0xD2; }},
            {"index", [&](Report& r) { r[c.indexAt] = 3; }},
            {"length", [&](Report& r) { r[c.lengthAt] = 54; }},
        };
        for (const auto& [what, spoil] : spoilers) {
            Link link(c.variant);
            FrameBuffer frame;
            frame.fill(0xCC);
            // The data runs from 1 to 20, so no copied byte could pass for the 0xCC fill.
            Report r = Packet(c, 2, 20, 1);
            spoil(r);
            link.Queue(r);
            EXPECT_EQ(link.commands.ReceivePacket(0xD8, 2, 20, frame.data()), 0xFF) << what;
            EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t b) { return b == 0xCC; }))
                << what;
        }
        // Unlike ReadReply, a missing answer here gives the same 0xFF as a mismatch.
        Link silent(c.variant);
        FrameBuffer frame{};
        EXPECT_EQ(silent.commands.ReceivePacket(0xD8, 0, 20, frame.data()), 0xFF);
    }
}

TEST(ReceivePacket, CheckedFrameSizeBytesAreNotExamined) {
    Link link(0x0100);
    FrameBuffer frame{};
    Report r = Packet(kPacketCases[0], 0, 55, 1);
    r[4] = 0x12;
    r[5] = 0x34;
    link.Queue(r);
    EXPECT_EQ(link.commands.ReceivePacket(0xD8, 0, 55, frame.data()), 0xD8);
}

TEST(ReceivePacket, NothingIsCopiedPastTheFrameOrFromBeyondTheReport) {
    for (const PacketCase& c : kPacketCases) {
        // Index 74 (Checked) or 70 (Plain) is the last that fits; the next one would not.
        const uint8_t beyond = static_cast<uint8_t>(kFrameSize / c.size + 1);
        // 56 bytes from byte 8 would take in the checksum byte; 59 from byte 6 would run past the
        // report.
        const uint8_t tooLong = static_cast<uint8_t>(c.size + 1);
        for (auto [index, length] : {std::pair<uint8_t, uint8_t>{beyond, 10},
                                     std::pair<uint8_t, uint8_t>{0, tooLong},
                                     std::pair<uint8_t, uint8_t>{255, 255}}) {
            Link link(c.variant);
            FrameBuffer frame{};
            link.Queue(Packet(c, index, length, 1));
            // Request and reply agree on index and length, so only the bounds can cause the
            // refusal.
            EXPECT_EQ(link.commands.ReceivePacket(0xD8, index, length, frame.data()), 0xFF)
                << int(index) << "/" << int(length);
        }
        // The last packet of a full frame ends exactly at the frame's end.
        const PacketPlan plan = PlanPackets(kFrameSize, FramingFor(c.variant));
        // Checked ends at 74 * 55 + 26 = 4096, Plain at 70 * 58 + 36 = 4096.
        const uint8_t last = plan.packetCount - 1;
        Link link(c.variant);
        FrameBuffer frame{};
        link.Queue(Packet(c, last, plan.lastPacketLength, 7));
        EXPECT_EQ(link.commands.ReceivePacket(0xD8, last, plan.lastPacketLength, frame.data()),
                  0xD8);
        EXPECT_EQ(frame[kFrameSize - 1], 7 + plan.lastPacketLength - 1);
    }
}

}  // namespace
}  // namespace irtouch
