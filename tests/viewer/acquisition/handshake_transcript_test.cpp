// The viewer's greeting and one frame against the simulated controller, read back from the
// transcript byte by byte. The expected reports are written out by hand from the wire format,
// checksums included, so that the builders are checked against the format and not themselves.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/transcript.h"
#include "sim/sim_bus.h"
#include "viewer/acquisition/viewer_commands.h"
#include "tests/support/temp_folder.h"

namespace irtouch {
namespace {

// A report line without its time stamp: the direction, then `head` (hex bytes), then `fill`
// up to byte 62 or up to where `tail` begins, then `tail`.
std::string Line(char direction, const std::string& head, uint8_t fill, const std::string& tail) {
    std::istringstream in(head + " " + tail);
    const size_t headCount = std::count(head.begin(), head.end(), ' ') + 1;
    const size_t tailCount = tail.empty() ? 0 : std::count(tail.begin(), tail.end(), ' ') + 1;
    std::ostringstream out;
    out << direction << ' ' << head;
    char buf[4];
    for (size_t i = headCount; i < 64 - tailCount; ++i) {
        std::snprintf(buf, sizeof buf, " %02X", fill);
        out << buf;
    }
    if (!tail.empty()) out << ' ' << tail;
    return out.str();
}

std::string Ramp(unsigned first, unsigned count) {
    std::ostringstream out;
    char buf[4];
    for (unsigned i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", (first + i) & 0xFF);
        out << buf;
    }
    return out.str();
}

std::vector<std::string> RunGreetingAndOneFrame(uint16_t variant) {
    const test::TempFolder folder;
    const std::string path = folder.File("greeting.trace");
    {
        sim::ControllerOptions options;
        options.variant = variant;
        options.channelsA = 60;
        options.channelsB = 50;
        options.signal = {sim::SignalKind::Ramp, 0};
        options.latencyUs = 0;
        sim::SimBus bus;
        bus.AddController(options);
        Transcript transcript(path);
        TracingHidPlatform tracing(bus, transcript);
        HidChannel channel(tracing, ChannelKind::Viewer);
        AcquisitionContext context;
        ViewerCommands commands(channel, context);

        EXPECT_EQ(channel.Discover(0x1AAD, 0x000F), 1);
        const std::pair<uint8_t, uint8_t> greeting[] = {
            {CMD_HELLO, 0x91}, {CMD_HANDSHAKE, 0x80}, {CMD_MODE, 0xD0}, {CMD_SETTINGS, 0xD2}};
        for (auto [command, reply] : greeting) {
            EXPECT_TRUE(commands.SendCommand(command));
            EXPECT_EQ(commands.ReadReply(), reply);
        }
        const FramingMode framing = context.Framing();
        const PacketPlan plan{context.packetCount.load(), context.lastPacketLength.load()};
        EXPECT_EQ(plan.packetCount, 2);
        for (uint8_t i = 0; i < plan.packetCount; ++i) {
            const uint8_t length = PacketLength(plan, i, framing);
            EXPECT_TRUE(commands.SendPacketRequest(CMD_PACKET, i, length));
            EXPECT_EQ(commands.ReceivePacket(REPLY_PACKET, i, length, context.frameBuffer.data()),
                      REPLY_PACKET);
        }
        for (size_t k = 0; k < 110; ++k) EXPECT_EQ(context.frameBuffer[k], k) << k;
        EXPECT_TRUE(commands.SendCommand(CMD_QUIT));
    }
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Drop the time stamp; what remains is the direction and the bytes.
        lines.push_back(line.substr(line.find(' ') + 1));
    }
    std::remove(path.c_str());
    return lines;
}

TEST(ViewerGreeting, CheckedFramingByteByByte) {
    const std::vector<std::string> expected = {
        Line('>', "05 4A 57 11", 0x00, "61"),
        Line('<', "05 4A 57 91", 0x00, "E1"),
        Line('>', "05 4A 57 00 49 52 54 4F 4B", 0x00, "D9"),
        Line('<', "05 4A 57 80 49 52 54 4F 4B 00 01", 0x00, "5A"),
        Line('>', "05 4A 57 50", 0x00, "A0"),
        Line('<', "05 4A 57 D0", 0x00, "20"),
        Line('>', "05 4A 57 52", 0x00, "A2"),
        Line('<', "05 4A 57 D2 3C 00 32 00", 0x00, "90"),
        // 110 channels: two packets of 55; the request carries the frame size 0x006E.
        Line('>', "05 4A 57 58 6E 00 00 37", 0xFF, "16"),
        Line('<', "05 4A 57 D8 6E 00 00 37 " + Ramp(0, 55), 0x00, "9A"),
        Line('>', "05 4A 57 58 6E 00 01 37", 0xFF, "17"),
        Line('<', "05 4A 57 D8 6E 00 01 37 " + Ramp(55, 55), 0x00, "6C"),
        Line('>', "05 4A 57 51", 0x00, "A1"),
    };
    EXPECT_EQ(RunGreetingAndOneFrame(0x0100), expected);
}

TEST(ViewerGreeting, PlainFramingByteByByte) {
    const std::vector<std::string> expected = {
        // Hello and handshake carry a checksum in either framing; later commands do not.
        Line('>', "05 4A 57 11", 0x00, "61"),
        Line('<', "05 4A 57 91", 0x00, "E1"),
        Line('>', "05 4A 57 00 49 52 54 4F 4B", 0x00, "D9"),
        Line('<', "05 4A 57 80 49 52 54 4F 4B 00 00", 0x00, "59"),
        Line('>', "05 4A 57 50", 0x00, ""),
        Line('<', "05 4A 57 D0", 0x00, "20"),
        Line('>', "05 4A 57 52", 0x00, ""),
        Line('<', "05 4A 57 D2 3C 00 32 00", 0x00, "90"),
        // 110 channels: packets of 58 and 52, index and length in bytes 4-5, no checksum.
        Line('>', "05 4A 57 58 00 3A", 0xFF, ""),
        Line('<', "05 4A 57 D8 00 3A " + Ramp(0, 58), 0x00, ""),
        Line('>', "05 4A 57 58 01 34", 0xFF, ""),
        Line('<', "05 4A 57 D8 01 34 " + Ramp(58, 52), 0x00, ""),
        Line('>', "05 4A 57 51", 0x00, ""),
    };
    EXPECT_EQ(RunGreetingAndOneFrame(0x0000), expected);
}

}  // namespace
}  // namespace irtouch
