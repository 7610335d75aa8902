/*
 * Opens the first controller found under the viewer's USB identities and talks to it step by step
 * on the calling thread, printing each result. HidChannel holds the connection, ViewerCommands
 * sends and reads over it, and AcquisitionContext is where the outcome is picked up: variant,
 * framing, device information, packet plan and frame bytes. The order matters, because each of
 * these is loaded only after the exchange before it was answered as expected. A failed exchange
 * ends the walk at once, without the quit command, while a missed packet only makes the final
 * result false.
 */
#include "viewer/app/link_probe.h"

#include <algorithm>

#include "link/hid_channel.h"
#include "viewer/acquisition/acquisition_context.h"
#include "viewer/acquisition/controller_ids.h"
#include "viewer/acquisition/viewer_commands.h"

namespace irtouch {

namespace {

// Counts every try, the first included.
constexpr int kAttempts = 3;

const char* OpenFailureText(OpenFailure failure) {
    switch (failure) {
        case OpenFailure::None: return "";
        case OpenFailure::NotFound: return "the device node is missing";
        case OpenFailure::AccessDenied: return "no access rights to the device node";
        case OpenFailure::Other: return "the device node cannot be opened";
    }
    return "";
}

// One command and its reply, tried a few times as the worker would (it retries without limit).
bool Exchange(ViewerCommands& commands, uint8_t code, uint8_t expected, const char* name,
              std::FILE* out) {
    uint8_t reply = REPLY_READ_FAILED;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // A failed write uses up an attempt too, and there is no pause before the next one.
        if (!commands.SendCommand(code)) {
            std::fprintf(out, "%s: command 0x%02X could not be written\n", name, code);
            continue;
        }
        reply = commands.ReadReply();
        // Only the exact expected code ends the loop; any other reply is printed and the command
        // is sent again.
        if (reply == expected) {
            std::fprintf(out, "%s: 0x%02X answered 0x%02X\n", name, code, reply);
            return true;
        }
        std::fprintf(out, "%s: 0x%02X answered %s 0x%02X\n", name, code,
                     reply == REPLY_READ_FAILED ? "nothing," : "with", reply);
    }
    return false;
}

}  // namespace

bool RunLinkProbe(HidPlatform& platform, std::FILE* out) {
    HidChannel channel(platform, ChannelKind::Viewer);
    AcquisitionContext context;
    ViewerCommands commands(channel, context);

    const UsbIdentity* found = nullptr;
    // Identities are tried in table order and the first that connects wins, so reordering the
    // table can change which controller is probed.
    for (const UsbIdentity& id : kViewerIdentities) {
        channel.Discover(id.vendorId, id.productId);
        if (channel.connected()) {
            found = &id;
            break;
        }
    }
    if (found == nullptr) {
        std::fprintf(out, "No device connected, please try again......\n");
        return false;
    }
    std::fprintf(out, "Controller: %s (vendor 0x%04X)\n", channel.OpenedPath().c_str(),
                 found->vendorId);
    // The channel is already connected here, so an open failure is printed as a note and the walk
    // goes on.
    if (channel.LastOpenFailure() != OpenFailure::None)
        std::fprintf(out, "  %s: %s\n", OpenFailureText(channel.LastOpenFailure()),
                     channel.LastOpenDetail().c_str());

    if (!Exchange(commands, CMD_HELLO, REPLY_HELLO, "Hello", out)) {
        std::fprintf(out,
                     "The device handshake failure, please make sure whether the device is "
                     "supported......\n");
        return false;
    }
    if (!Exchange(commands, CMD_HANDSHAKE, REPLY_HANDSHAKE, "Handshake", out)) return false;
    const uint32_t variant = context.deviceVariant.load();
    std::fprintf(out, "DeviceVariant: 0x%04X (%s framing)\n", variant,
                 context.Framing() == FramingMode::Checked ? "Checked" : "Plain");
    if (!Exchange(commands, CMD_MODE, REPLY_MODE, "Mode", out)) return false;
    if (!Exchange(commands, CMD_SETTINGS, REPLY_SETTINGS, "Device information", out)) return false;

    const DeviceInfo info = context.deviceInfo.Load();
    // Copied once, so that the printed plan, the packet loop and the final comparison all use the
    // same count.
    const PacketPlan plan{context.packetCount.load(), context.lastPacketLength.load()};
    std::fprintf(out, "Channels: %u + %u, %u packets a frame (last %u bytes)\n",
                 info.channelsA(), info.channelsB(), plan.packetCount,
                 plan.packetCount == 0
                     ? 0u
                     : PacketLength(plan, static_cast<uint8_t>(plan.packetCount - 1),
                                    context.Framing()));
    if (info.totalChannels() > kFrameSize)
        std::fprintf(out, "  only the first %zu channels fit a frame and are read\n", kFrameSize);
    std::fprintf(out,
                 "Settings: baseLine %u, reldiff %s code %u, absdiff %s %u, abs %s %u, xo %u, "
                 "yo %u, output %u\n",
                 info[DeviceInfo::kBaseLine], info[DeviceInfo::kReldiffOn] ? "on" : "off",
                 info[DeviceInfo::kReldiffCode], info[DeviceInfo::kAbsdiffOn] ? "on" : "off",
                 info[DeviceInfo::kAbsdiffValue], info[DeviceInfo::kAbsOn] ? "on" : "off",
                 info[DeviceInfo::kAbsValue], info[DeviceInfo::kXo], info[DeviceInfo::kYo],
                 info[DeviceInfo::kOutputSelect]);

    int received = 0;
    // Each packet is asked for once, without the retries of Exchange, and a request that could not
    // be written skips its read.
    for (uint8_t i = 0; i < plan.packetCount; ++i) {
        const uint8_t length = PacketLength(plan, i, context.Framing());
        if (commands.SendPacketRequest(CMD_PACKET, i, length) &&
            commands.ReceivePacket(REPLY_PACKET, i, length, context.frameBuffer.data()) ==
                REPLY_PACKET)
            ++received;
    }
    // Capped to the buffer, and zero channels skip the block, which would otherwise divide by
    // zero. The mean is a whole number: levels 10, 20 and 31 sum to 61 and give 20.
    const std::size_t n = std::min<std::size_t>(info.totalChannels(), kFrameSize);
    if (n > 0) {
        const auto first = context.frameBuffer.begin();
        const auto [lo, hi] = std::minmax_element(first, first + n);
        unsigned long sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += context.frameBuffer[i];
        std::fprintf(out, "Frame: %d of %u packets, levels %u..%u, mean %lu\n", received,
                     plan.packetCount, *lo, *hi, sum / n);
    }
    // Sent even when packets were missed; only the write is checked, as no reply is read.
    const bool quit = commands.SendCommand(CMD_QUIT);
    std::fprintf(out, "Quit: %s\n", quit ? "sent" : "could not be written");
    // With 4 of 5 packets the result is false even if the quit was sent.
    return received == plan.packetCount && quit;
}

}  // namespace irtouch
