/*
 * Feeds a simulated controller raw 64-byte reports and checks the replies, counters and state byte
 * by byte. Expected reports are built by hand, mostly from an empty reply that gets payload bytes
 * and is then sealed again, so a mistake in the controller's own encoder cannot hide itself. The
 * two framings differ in which commands need a checksum and in where packet fields and data sit,
 * so many tests run under both. Controllers keep state between reports (settings, frame number,
 * steps, fault position), so the order of commands within a test matters, and table-driven tests
 * build a new controller per case.
 */
#include "sim/sim_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "tests/sim/sim_test_support.h"

namespace irtouch::sim {
namespace {

using namespace irtouch::sim::testing;
using Action = ControllerResponse::Action;

// The reply a controller must send for `code` with no payload: header, zeros, checksum.
Report EmptyReply(uint8_t code) {
    // Each reply code is the command code with its top bit set, for example 0x11 gives 0x91 and
    // 0x52 gives 0xD2. Tests that add a payload must set byte 63 again afterwards; this works
    // because SumOf leaves byte 63 itself out of the sum.
    Report expected{};
    expected[0] = 5;
    expected[1] = 'J';
    expected[2] = 'W';
    expected[3] = code;
    expected[63] = SumOf(expected);
    return expected;
}

// The checks here are non-fatal, so when no reply comes the test goes on with whatever the
// response holds, and a later comparison may fail as well. Every call also advances the
// controller's state, which is why some tests call it and drop the result.
Report ReplyTo(SimController& controller, const Report& command) {
    const ControllerResponse response = controller.Receive(command.data(), command.size());
    EXPECT_EQ(response.action, Action::Reply);
    EXPECT_FALSE(response.late);
    return response.reply;
}

// A length below 64 delivers only the first bytes of the report, as if the rest never arrived.
// Unlike ReplyTo it accepts silence as a valid outcome, so it suits commands that should be
// refused.
bool Answers(SimController& controller, const Report& command, std::size_t length = 64) {
    return controller.Receive(command.data(), length).action == Action::Reply;
}

TEST(SimControllerReplies, CommandsWithoutPayloadGetHeaderZerosAndChecksumInBothFramings) {
    const std::pair<uint8_t, uint8_t> codes[] = {{0x11, 0x91}, {0x50, 0xD0}, {0x51, 0xD1},
                                                 {0x5E, 0xDE}, {0x5F, 0xDF}, {0x64, 0xE4},
                                                 {0x65, 0xE5}};
    // All the commands are sealed, so they pass whether or not the framing demands a checksum. One
    // controller takes the whole list in turn, which also shows that no command here disturbs the
    // reply to the next.
    for (const uint16_t variant : {kChecked, kPlain, uint16_t{0xFFFF}}) {
        SimController controller(Options(variant));
        for (const auto& [command, reply] : codes) {
            SCOPED_TRACE(::testing::Message() << "variant " << variant << " code " << int(command));
            EXPECT_EQ(ReplyTo(controller, Command(command, true)), EmptyReply(reply));
        }
    }
}

TEST(SimControllerReplies, HandshakeCarriesTheWordAndTheVariantLowByteFirst) {
    // The word fills bytes 4 to 8 and the variant bytes 9 and 10, so 0x1234 must arrive as 0x34
    // and then 0x12. Variants with two different bytes are needed to catch a swapped order; 0xFFFF
    // alone would not.
    for (const uint16_t variant : {uint16_t{0x0100}, uint16_t{0x1234}, kPlain, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(variant);
        SimController controller(Options(variant));
        Report expected = EmptyReply(0x80);
        const uint8_t payload[] = {'I', 'R', 'T', 'O', 'K', static_cast<uint8_t>(variant & 0xFF),
                                   static_cast<uint8_t>(variant >> 8)};
        std::copy(std::begin(payload), std::end(payload), expected.begin() + 4);
        expected[63] = SumOf(expected);
        EXPECT_EQ(ReplyTo(controller, Handshake()), expected);
    }
}

// Checked framing demands a correct checksum from every command in the table. Plain framing waives
// it for 0x50 and for packet requests, whose last byte may be fill, but still demands it for 0x11
// and the handshake.
TEST(SimControllerReplies, ChecksumRulesDependOnFramingAndCommand) {
    Report wrongSum = Command(0x50, true);
    ++wrongSum[63];
    Report plainHello = Command(0x11, false);
    Report plainHandshake = Handshake();
    plainHandshake[63] = 0;
    struct Case {
        const char* what;
        uint16_t variant;
        Report command;
        bool answered;
    };
    const Case cases[] = {
        {"checked, sealed 0x50", kChecked, Command(0x50, true), true},
        {"checked, 0x50 without checksum", kChecked, Command(0x50, false), false},
        {"checked, 0x50 with a wrong checksum", kChecked, wrongSum, false},
        {"checked, packet request with 0xFF fill", kChecked, PacketRequest(false, 0, 4), false},
        {"plain, 0x50 without checksum", kPlain, Command(0x50, false), true},
        {"plain, 0x50 with a wrong checksum", kPlain, wrongSum, true},
        {"plain, packet request ending in 0xFF", kPlain, PacketRequest(false, 0, 4), true},
        {"plain, 0x11 without checksum", kPlain, plainHello, false},
        {"plain, 0x00 without checksum", kPlain, plainHandshake, false},
        {"checked, 0x11 without checksum", kChecked, plainHello, false},
        {"plain, sealed 0x11", kPlain, Command(0x11, true), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new controller per case keeps the counters at 0 or 1, so each report must be counted
        // as received and then as exactly one of rejected or replied.
        SimController controller(Options(c.variant));
        EXPECT_EQ(Answers(controller, c.command), c.answered);
        EXPECT_EQ(controller.Counters().received, 1u);
        EXPECT_EQ(controller.Counters().rejected, c.answered ? 0u : 1u);
        EXPECT_EQ(controller.Counters().replies, c.answered ? 1u : 0u);
    }
}

TEST(SimControllerReplies, ReportsWithoutHeaderAreRejectedAndOthersCountedApart) {
    SimController controller(Options(kChecked));
    // Both damaged headers are sealed again after the change, so the header alone can be the
    // reason for the rejection, not a stale checksum.
    Report badMagic = Command(0x11, true);
    badMagic[2] = 'X';
    badMagic[63] = SumOf(badMagic);
    Report badId = Command(0x11, true);
    badId[0] = 3;
    badId[63] = SumOf(badId);
    Report vendor{};
    vendor[0] = 7;
    Report unknownSealed = Command(0x99, true);
    Report unknownUnsealed = Command(0x99, false);

    EXPECT_FALSE(Answers(controller, badMagic));
    EXPECT_FALSE(Answers(controller, badId));
    EXPECT_FALSE(Answers(controller, vendor));
    EXPECT_FALSE(Answers(controller, unknownSealed));
    EXPECT_FALSE(Answers(controller, unknownUnsealed));  // its checksum fails first
    EXPECT_FALSE(Answers(controller, Command(0x11, true), 3));  // the code never arrived

    const ControllerCounters& counters = controller.Counters();
    // The six reports split into four rejected (bad magic, bad id, unsealed 0x99, three-byte
    // report), one vendor message and one unknown command. A code is looked up only after the
    // checksum has passed, so the sealed 0x99 counts as unknown while the unsealed one counts as
    // rejected.
    EXPECT_EQ(counters.received, 6u);
    EXPECT_EQ(counters.rejected, 4u);
    EXPECT_EQ(counters.vendorMessages, 1u);
    EXPECT_EQ(counters.unknown, 1u);
    EXPECT_EQ(counters.replies, 0u);

    // Plain framing asks no checksum of 0x99, so here even the unsealed report gets as far as the
    // unknown count.
    SimController plain(Options(kPlain));
    EXPECT_FALSE(Answers(plain, Command(0x99, false)));
    EXPECT_EQ(plain.Counters().unknown, 1u);
}

TEST(SimControllerReplies, AShortReportHasNoChecksumButItsOtherBytesCount) {
    // The checksum is the last of the 64 bytes, so a report of 63 bytes already lacks it. Commands
    // that need one are then refused even though the full report was sealed correctly; those that
    // don't, such as 0x50 in Plain framing, are still answered.
    SimController checked(Options(kChecked));
    EXPECT_FALSE(Answers(checked, Command(0x50, true), 32));
    EXPECT_FALSE(Answers(checked, Command(0x11, true), 63));

    SimController plain(Options(kPlain));
    EXPECT_FALSE(Answers(plain, Command(0x11, true), 32));
    EXPECT_TRUE(Answers(plain, Command(0x50, false), 32));
    // Only the bytes that arrived count, and a packet request's index and length are in the
    // first six.
    const ControllerResponse packet = plain.Receive(PacketRequest(false, 1, 3).data(), 6);
    ASSERT_EQ(packet.action, Action::Reply);
    EXPECT_EQ(packet.reply[4], 1);
    EXPECT_EQ(packet.reply[5], 3);
}

TEST(SimControllerReplies, ModeAndQuitStartAndStopStreaming) {
    SimController controller(Options(kChecked));
    EXPECT_FALSE(controller.Streaming());
    ReplyTo(controller, Command(0x50, true));
    EXPECT_TRUE(controller.Streaming());
    ReplyTo(controller, Command(0x51, true));
    EXPECT_FALSE(controller.Streaming());
}

// Record byte n travels in report byte n + 4. The checksum has to be computed after the record is
// copied in, and Checked framing would reject the write without it.
Report SettingsWrite(const SettingsRecord& record, bool checked) {
    Report command = Command(0x52, false);
    std::copy(record.begin(), record.end(), command.begin() + 4);
    if (checked) command[63] = SumOf(command);
    return command;
}

// A 0x52 with an all-zero payload is a read: it returns the record and leaves the controller
// unconfigured. The counts are stored low byte first, so 0x0190 becomes 0x90, 0x01. The base line
// byte still reads 0 at this point, as it is filled in only with the first write.
TEST(SimControllerSettings, FreshRecordHasOnlyTheChannelCounts) {
    for (const uint16_t variant : {kChecked, kPlain}) {
        SimController controller(Options(variant, {SignalKind::Touch, 0}, 0x0190, 0x01F0));
        Report expected = EmptyReply(0xD2);
        expected[4] = 0x90;
        expected[5] = 0x01;
        expected[6] = 0xF0;
        expected[7] = 0x01;
        expected[63] = SumOf(expected);
        EXPECT_EQ(ReplyTo(controller, Command(0x52, variant == kChecked)), expected) << variant;
        EXPECT_FALSE(controller.Configured());
    }
}

TEST(SimControllerSettings, WriteStoresBytes5To55AndKeepsCountsAndBaseLine) {
    for (const uint16_t variant : {kChecked, kPlain}) {
        SCOPED_TRACE(variant);
        const bool checked = variant == kChecked;
        SimController controller(Options(variant, {SignalKind::Touch, 0}, 400, 240));
        SettingsRecord written;
        // Every byte gets its own value, so a byte stored at the wrong offset shows up. The first
        // five values are sent as well, to prove that the controller ignores them.
        for (std::size_t i = 0; i < written.size(); ++i)
            written[i] = static_cast<uint8_t>(0x40 + i);
        written[kRecordOutputSelect] = 1;

        const Report reply = ReplyTo(controller, SettingsWrite(written, checked));
        SettingsRecord expected = written;
        // Bytes 0 to 4 belong to the controller: 400 is 0x0190, giving 0x90 and 0x01, and 240 fits
        // in one byte. The base line comes from the controller's own signal.
        expected[0] = 400 & 0xFF;
        expected[1] = 400 >> 8;
        expected[2] = 240;
        expected[3] = 0;
        expected[4] = controller.Signal().BaseLine();
        // These two checks keep the comparison below meaningful. With a base line of 0, or one
        // equal to the byte sent, the test could not tell a value supplied by the controller from
        // a cleared or copied one.
        EXPECT_NE(expected[4], 0);
        EXPECT_NE(expected[4], written[4]);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reply.begin() + 4));
        EXPECT_TRUE(std::all_of(reply.begin() + 60, reply.begin() + 63,
                                [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(reply[63], SumOf(reply));
        EXPECT_EQ(controller.Record(), expected);
        EXPECT_TRUE(controller.Configured());

        // A request now returns the stored record, and a second write leaves the base line.
        const Report again = ReplyTo(controller, Command(0x52, checked));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), again.begin() + 4));
        // Zeros overwrite the earlier values, so byte 6 drops from 0x46 to 0 while the base line
        // has to survive. The output select is set to a nonzero value, since an all-zero payload
        // would be a read and store nothing.
        SettingsRecord zeroed{};
        zeroed[kRecordOutputSelect] = 2;
        ReplyTo(controller, SettingsWrite(zeroed, checked));
        EXPECT_EQ(controller.Record()[kRecordBaseLine], expected[4]);
        EXPECT_EQ(controller.Record()[6], 0);
        EXPECT_EQ(controller.Record()[kRecordOutputSelect], 2);
    }
}

TEST(SimControllerSettings, OutputSelectShapesTheNextFrame) {
    ControllerOptions options = Options(kChecked, {SignalKind::Touch, 0}, 400, 240);
    SimController controller(options);
    SettingsRecord record{};
    record[kRecordOutputSelect] = 2;
    record[6] = 1;
    // The write must come before packet 0, because packet 0 is what generates the frame from the
    // settings in force at that moment.
    ReplyTo(controller, SettingsWrite(record, true));
    ReplyTo(controller, PacketRequest(true, 0, 55));

    // A second signal with the same options, channel counts and seed yields the same frame for the
    // same frame number, so the controller's frame can be compared exactly. The 2 in the call to
    // Generate is the output select just written.
    const SimSignal reference(options.signal, 400, 240, options.seed);
    // Generate writes through a bare pointer, so the buffer must already hold one byte per
    // channel.
    std::vector<uint8_t> expected(reference.FrameChannels());
    reference.Generate(controller.FrameNumber(), {0, 0, 2}, expected.data());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), controller.Frame().begin()));
}

// Reply bytes of one stream packet: the echoed fields and the data.
struct PacketCase {
    uint16_t variant;
    uint8_t index;
    uint8_t length;
    // Checked packets put a two-byte frame size ahead of the index and length, so their data
    // begins two bytes later than in Plain packets.
    std::size_t dataOffset;
    std::size_t firstChannel;
    std::size_t dataBytes;  // channels present in the frame; the rest of the data reads 0
};

TEST(SimControllerPackets, RampPacketsCarryExactBytesInBothFramings) {
    // 120 channels: Checked packets of 55 end with one of 10, Plain ones of 58 with one of 4.
    const PacketCase cases[] = {
        {kChecked, 0, 55, 8, 0, 55},   {kChecked, 1, 55, 8, 55, 55},
        {kChecked, 2, 10, 8, 110, 10}, {kChecked, 3, 55, 8, 165, 0},
        {kPlain, 0, 58, 6, 0, 58},     {kPlain, 1, 58, 6, 58, 58},
        {kPlain, 2, 4, 6, 116, 4},     {kPlain, 2, 58, 6, 116, 4},
    };
    // A packet's first channel is its index times the full packet size, not times the requested
    // length: Plain packet 2 starts at 2 * 58 = 116 even when only 4 bytes are asked for. Checked
    // packet 3 would start at 165, past the 120 channels, so it is answered with zeros instead of
    // being refused. Later packets also work here without packet 0 having been requested first.
    for (const PacketCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "variant " << c.variant << " index " << int(c.index));
        const bool checked = c.variant == kChecked;
        SimController controller(Options(c.variant, {SignalKind::Ramp, 0}, 100, 20));
        const Report reply = ReplyTo(controller, PacketRequest(checked, c.index, c.length));

        Report expected{};
        expected[0] = 5;
        expected[1] = 'J';
        expected[2] = 'W';
        expected[3] = 0xD8;
        if (checked) {
            expected[4] = 120;  // the controller's frame size, not the request's
            expected[5] = 0;
            expected[6] = c.index;
            expected[7] = c.length;
        } else {
            expected[4] = c.index;
            expected[5] = c.length;
        }
        for (std::size_t i = 0; i < c.dataBytes; ++i)
            expected[c.dataOffset + i] = static_cast<uint8_t>(c.firstChannel + i);
        // A Plain packet may fill byte 63 with data, so Plain packets carry no checksum.
        if (checked) expected[63] = SumOf(expected);
        EXPECT_EQ(reply, expected);
    }
}

TEST(SimControllerPackets, FullPlainPacketCarriesDataInItsLastByteInsteadOfAChecksum) {
    SimController controller(Options(kPlain, {SignalKind::Ramp, 0}, 100, 20));
    const Report reply = ReplyTo(controller, PacketRequest(false, 0, 58));
    EXPECT_EQ(reply[62], 56);  // channel 56
    EXPECT_EQ(reply[63], 57);  // channel 57
}

TEST(SimControllerPackets, LengthBeyondThePacketIsEchoedButDataStopsAtTheReport) {
    // A flat signal gives every channel the same value, so the check depends only on where the
    // data stops. The 640 channels are more than enough to fill the packet. Checked data ends at
    // byte 62 to leave room for the checksum, while Plain data runs through byte 63.
    SimController checked(Options(kChecked, {SignalKind::Flat, 0x33}, 400, 240));
    const Report reply = ReplyTo(checked, PacketRequest(true, 1, 200));
    EXPECT_EQ(reply[6], 1);
    EXPECT_EQ(reply[7], 200);
    EXPECT_TRUE(
        std::all_of(reply.begin() + 8, reply.begin() + 63, [](uint8_t b) { return b == 0x33; }));
    EXPECT_EQ(reply[63], SumOf(reply));

    SimController plain(Options(kPlain, {SignalKind::Flat, 0x33}, 400, 240));
    const Report plainReply = ReplyTo(plain, PacketRequest(false, 0, 255));
    EXPECT_EQ(plainReply[5], 255);
    EXPECT_TRUE(std::all_of(plainReply.begin() + 6, plainReply.end(),
                            [](uint8_t b) { return b == 0x33; }));
}

TEST(SimControllerPackets, FramesLargerThanTheBufferReadZeroPastItsEnd) {
    SimController controller(Options(kChecked, {SignalKind::Ramp, 0}, 4000, 1000));
    // Packet 74 covers channels 4070-4124; the buffer ends at 4096.
    const Report reply = ReplyTo(controller, PacketRequest(true, 74, 55));
    EXPECT_EQ(reply[4], 5000 & 0xFF);
    EXPECT_EQ(reply[5], 5000 >> 8);
    // The first 26 bytes cover channels 4070 to 4095 and hold 0xE6 to 0xFF, the low byte of the
    // channel number. The other 29 lie past the buffer and read 0, although the reported frame
    // size is still 5000.
    for (std::size_t i = 0; i < 55; ++i) {
        const std::size_t channel = 74 * 55 + i;
        const uint8_t expected = channel < 4096 ? static_cast<uint8_t>(channel) : 0;
        ASSERT_EQ(reply[8 + i], expected) << channel;
    }
}

TEST(SimControllerPackets, PacketZeroStartsANewFrameThatLaterPacketsServe) {
    SimController controller(Options(kPlain, {SignalKind::Touch, 0}, 400, 240));
    EXPECT_EQ(controller.FrameNumber(), 0u);
    const Report first = ReplyTo(controller, PacketRequest(false, 0, 58));
    EXPECT_EQ(controller.FrameNumber(), 1u);
    // This has to be a copy, because the next request for packet 0 replaces the controller's
    // frame. It is what later packets, and finally the new frame, are compared with.
    const std::vector<uint8_t> frame(controller.Frame().begin(), controller.Frame().end());
    EXPECT_TRUE(std::equal(first.begin() + 6, first.begin() + 64 - 1, frame.begin()));

    // Packet 3 starts at channel 3 * 58 = 174 of the frame already generated. The unchanged frame
    // number shows that only packet 0 starts a new one, so the packets of one pass fit together.
    const Report second = ReplyTo(controller, PacketRequest(false, 3, 58));
    EXPECT_EQ(controller.FrameNumber(), 1u);
    EXPECT_TRUE(std::equal(second.begin() + 6, second.begin() + 63, frame.begin() + 3 * 58));

    ReplyTo(controller, PacketRequest(false, 0, 58));
    EXPECT_EQ(controller.FrameNumber(), 2u);
    EXPECT_FALSE(std::equal(frame.begin(), frame.end(), controller.Frame().begin()));
}

TEST(SimControllerPower, StepsAreBoundedAndShowInTheNextFrame) {
    SimController controller(Options(kChecked, {SignalKind::Touch, 0}, 400, 240));
    // Requesting packet 0 makes the controller generate a frame with its current steps, so a
    // change of step becomes visible only through a new call. The sum covers all 640 channels, not
    // just the 55 in the reply.
    const auto frameSum = [&] {
        ReplyTo(controller, PacketRequest(true, 0, 55));
        unsigned sum = 0;
        for (const uint8_t v : controller.Frame()) sum += v;
        return sum;
    };
    const unsigned before = frameSum();
    ReplyTo(controller, Command(0x5E, true));
    EXPECT_EQ(controller.PowerStep(), 1);
    // One power step must raise the average channel by more than 8, a margin that keeps ordinary
    // differences between two frames from passing as the effect.
    EXPECT_GT(frameSum(), before + 640 * 8);
    for (int i = 0; i < 20; ++i) ReplyTo(controller, Command(0x5F, true));
    EXPECT_EQ(controller.PowerStep(), kMinStep);

    for (int i = 0; i < 20; ++i) ReplyTo(controller, Command(0x64, true));
    EXPECT_EQ(controller.GainStep(), kMaxStep);
    const unsigned high = frameSum();
    // A single step down must show at once. If the presses beyond the limit had been counted, the
    // gain would still stand at its maximum here.
    ReplyTo(controller, Command(0x65, true));
    EXPECT_EQ(controller.GainStep(), kMaxStep - 1);
    EXPECT_LT(frameSum(), high);
}

// Five commands whose third, a stream-packet request, is where a fault is placed.
std::vector<Report> FaultScript() {
    return {Command(0x11, true), Handshake(), PacketRequest(true, 0, 55),
            PacketRequest(true, 1, 55), Command(0x11, true)};
}

// A new controller for each run starts the fault positions at 1 and the frames at the same point,
// so two runs that differ only in their faults can be compared reply by reply.
std::vector<ControllerResponse> RunScript(const ControllerOptions& options,
                                    const std::vector<Report>& script) {
    SimController controller(options);
    std::vector<ControllerResponse> responses;
    for (const Report& command : script)
        responses.push_back(controller.Receive(command.data(), command.size()));
    return responses;
}

TEST(SimControllerFaults, EachKindSpoilsOnlyTheReplyAtItsPosition) {
    ControllerOptions clean = Options(kChecked, {SignalKind::Ramp, 0}, 100, 20);
    const auto reference = RunScript(clean, FaultScript());

    struct Case {
        FaultKind kind;
        // Turns the clean response into the one the fault should produce. Except for the bad
        // checksum, each change to the reply bytes is followed by a new checksum, so the intended
        // field is the only thing wrong with the report.
        std::function<void(ControllerResponse&)> spoil;  // applied to the clean response
    };
    const Case cases[] = {
        {FaultKind::NoReply, [](auto& r) { r.action = Action::None; }},
        {FaultKind::Unplug, [](auto& r) { r.action = Action::Unplug; }},
        {FaultKind::Late, [](auto& r) { r.late = true; }},
        {FaultKind::BadSum,
         [](auto& r) { r.reply[63] = static_cast<uint8_t>(SumOf(r.reply) + 1); }},
        {FaultKind::BadHeader,
         [](auto& r) {
             r.reply[2] = 'w';
             r.reply[63] = SumOf(r.reply);
         }},
        {FaultKind::WrongCode,
         [](auto& r) {
             r.reply[3] = 0xD9;
             r.reply[63] = SumOf(r.reply);
         }},
        {FaultKind::Refuse,
         [](auto& r) {
             r.reply[3] = 0xD9;
             r.reply[63] = SumOf(r.reply);
         }},
        {FaultKind::WrongIndex,
         [](auto& r) {
             r.reply[6] = 1;
             r.reply[63] = SumOf(r.reply);
         }},
        {FaultKind::WrongLength,
         [](auto& r) {
             r.reply[7] = 56;
             r.reply[63] = SumOf(r.reply);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToString(c.kind));
        ControllerOptions faulty = clean;
        // Positions count from 1, so 3 is the packet 0 request at index 2 of the script.
        faulty.faults = {{c.kind, 3}};
        const auto responses = RunScript(faulty, FaultScript());
        for (std::size_t i = 0; i < responses.size(); ++i) {
            // The copy keeps the reference run intact for the cases that follow.
            ControllerResponse expected = reference[i];
            if (i == 2) c.spoil(expected);
            EXPECT_EQ(responses[i].action, expected.action) << "report " << i + 1;
            EXPECT_EQ(responses[i].late, expected.late) << "report " << i + 1;
            // Without a reply the bytes of the response mean nothing, so they are compared only
            // where one is expected.
            if (expected.action == Action::Reply) {
                EXPECT_EQ(responses[i].reply, expected.reply) << "report " << i + 1;
            }
        }
    }
}

TEST(SimControllerFaults, PacketFaultsLeaveOtherRepliesAlone) {
    ControllerOptions clean = Options(kPlain, {SignalKind::Ramp, 0}, 100, 20);
    const std::vector<Report> script = {Command(0x11, true), PacketRequest(false, 2, 4)};
    const auto reference = RunScript(clean, script);
    for (const FaultKind kind : {FaultKind::WrongIndex, FaultKind::WrongLength}) {
        ControllerOptions faulty = clean;
        // Position 1 is a command whose reply has no index or length. The fault must leave that
        // reply untouched rather than change bytes 4 or 5 anyway.
        faulty.faults = {{kind, 1}, {kind, 2}};
        const auto responses = RunScript(faulty, script);
        EXPECT_EQ(responses[0].reply, reference[0].reply) << ToString(kind);
        Report expected = reference[1].reply;
        // The index goes from 2 to 3, or the length from 4 to 5. No checksum is renewed, since
        // Plain packets carry none.
        ++expected[kind == FaultKind::WrongIndex ? 4 : 5];  // the Plain packet fields
        EXPECT_EQ(responses[1].reply, expected) << ToString(kind);
    }
}

TEST(SimControllerFaults, SeveralPositionsAndReportsWithoutReply) {
    ControllerOptions options = Options(kChecked);
    // Report 2 gets no reply in any case, so its fault has nothing to spoil; an unplug,
    // though, happens whether or not there would have been a reply.
    options.faults = {{FaultKind::BadSum, 1}, {FaultKind::BadSum, 2}, {FaultKind::BadSum, 4},
                      {FaultKind::Unplug, 5}};
    const std::vector<Report> script = {Command(0x11, true), Command(0x11, false),
                                        Command(0x11, true), Command(0x11, true),
                                        Command(0x99, true)};
    const auto responses = RunScript(options, script);
    const Report good = EmptyReply(0x91);
    EXPECT_NE(responses[0].reply[63], good[63]);
    EXPECT_EQ(responses[1].action, Action::None);
    // A fault whose report got no reply is spent, not carried over: report 3 stays clean although
    // the one before it had a fault. Positions therefore count reports received, not replies sent.
    EXPECT_EQ(responses[2].reply, good);
    EXPECT_NE(responses[3].reply[63], good[63]);
    EXPECT_EQ(responses[4].action, Action::Unplug);
}

TEST(SimController, IdentityIsTheNormalModeOne) {
    // Only the two ids are set, so the last check also pins Checked as the default framing.
    ControllerOptions options;
    options.vendorId = 0x1234;
    options.productId = 0x5678;
    SimController controller(options);
    EXPECT_EQ(controller.Mode(), ControllerMode::Normal);
    EXPECT_EQ(controller.Identity().vendorId, 0x1234);
    EXPECT_EQ(controller.Identity().productId, 0x5678);
    EXPECT_EQ(controller.Framing(), FramingMode::Checked);
}

}  // namespace
}  // namespace irtouch::sim
