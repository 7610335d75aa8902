// The viewer's replies and stream packets, through a HidChannel as the acquisition worker reads
// them. The input starts with the DeviceVariant in force (two bytes, which pick the framing) and
// then holds steps, each an operation byte followed by what the controller answers:
//   0  a reply to a command: 64 bytes. A 0x80 reply can change the framing, a 0xD2 reply the
//      device information and with it the packet plan.
//   1  a whole frame as the worker asks for it under the current plan: one 64-byte packet per
//      request, until one is refused.
//   2  one packet with request fields from the input: expected code, index and length (3 bytes),
//      then the 64-byte packet.
//   3  a read that fails: a time-out or, with the low bit of the next byte, a lost device.
//   4  a plan on its own: a channel count (u32) planned in the current framing, so that plans
//      for counts no 0xD2 reply can carry are checked too.
// Whatever the bytes, a packet lands inside the frame or not at all, and every plan fits the
// frame.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/reply_platform.h"
#include "link/hid_channel.h"
#include "viewer/acquisition/acquisition_context.h"
#include "viewer/acquisition/viewer_commands.h"

namespace {

using namespace irtouch;

constexpr uint16_t kVendorId = 0x1AAD;
constexpr uint16_t kProductId = 0x000F;

bool IsReplyResult(uint8_t result) {
    return result == REPLY_READ_FAILED || result == REPLY_INVALID || IsKnownReply(result);
}

// The plan that the last 0xD2 reply left: every packet fits the frame and together they cover
// exactly the channels that fit.
void CheckPlan(const PacketPlan& plan, uint32_t total, FramingMode framing) {
    const uint32_t wanted = total < kFrameSize ? total : static_cast<uint32_t>(kFrameSize);
    uint32_t covered = 0;
    for (unsigned index = 0; index < plan.packetCount; ++index) {
        const uint8_t length = PacketLength(plan, static_cast<uint8_t>(index), framing);
        FUZZ_CHECK(length >= 1 && length <= PacketSizeFor(framing));
        FUZZ_CHECK(index * PacketSizeFor(framing) + length <= kFrameSize);
        covered += length;
    }
    FUZZ_CHECK(covered == wanted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ByteReader input(data, size);
    fuzz::ReplyPlatform platform({kVendorId, kProductId, 0}, 64);
    HidChannel channel(platform, ChannelKind::Viewer);
    FUZZ_CHECK(channel.Discover(kVendorId, kProductId) == 1);
    auto context = std::make_unique<AcquisitionContext>();
    ViewerCommands commands(channel, *context);
    context->deviceVariant.store(input.TakeU16());

    bool failNext = false;
    bool lost = false;
    platform.answer = [&](Report& reply) {
        if (failNext) {
            failNext = false;
            return lost ? TransferResult::Lost : TransferResult::TimedOut;
        }
        input.TakeInto(reply.data(), reply.size());
        return TransferResult::Ok;
    };

    // Heap memory of exactly one frame, so that a write past it is caught.
    const auto frame = std::make_unique<uint8_t[]>(kFrameSize);
    while (!input.Empty()) {
        switch (input.TakeByte() % 5) {
            case 0: {
                const uint8_t result = commands.ReadReply();
                FUZZ_CHECK(IsReplyResult(result));
                if (result == REPLY_SETTINGS)
                    CheckPlan({context->packetCount.load(), context->lastPacketLength.load()},
                              context->deviceInfo.Load().totalChannels(), context->Framing());
                break;
            }
            case 1: {
                const FramingMode framing = context->Framing();
                const PacketPlan plan{context->packetCount.load(), context->lastPacketLength.load()};
                for (unsigned index = 0; index < plan.packetCount && !input.Empty(); ++index) {
                    const auto i = static_cast<uint8_t>(index);
                    const uint8_t length = PacketLength(plan, i, framing);
                    FUZZ_CHECK(commands.SendPacketRequest(CMD_PACKET, i, length));
                    const uint8_t result = commands.ReceivePacket(REPLY_PACKET, i, length, frame.get());
                    FUZZ_CHECK(result == REPLY_PACKET || result == REPLY_READ_FAILED);
                    if (result != REPLY_PACKET) break;
                }
                break;
            }
            case 2: {
                const uint8_t expected = input.TakeByte();
                const uint8_t index = input.TakeByte();
                const uint8_t length = input.TakeByte();
                const uint8_t result = commands.ReceivePacket(expected, index, length, frame.get());
                FUZZ_CHECK(result == expected || result == REPLY_READ_FAILED);
                break;
            }
            case 3:
                failNext = true;
                lost = (input.TakeByte() & 1) != 0;
                FUZZ_CHECK(commands.ReadReply() == REPLY_READ_FAILED);
                break;
            case 4: {
                const uint32_t total = input.TakeU32();
                CheckPlan(PlanPackets(total, context->Framing()), total, context->Framing());
                break;
            }
        }
    }
    return 0;
}
