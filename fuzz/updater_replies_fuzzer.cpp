// Every reply the updater reads, in every procedure that reads one: Download and Erase with their
// step machine and the layout reply, Connect with and without Options, Default, and plain reads.
// The input starts with three bytes:
//   procedure  0 Download, 1 Erase, 2 Connect, 3 Connect with Options, 4 Default, 5 reads only
//   flags      bit 0: a 32-byte collection instead of a 64-byte one; bit 1: the image has a
//              header, whose USB ids follow as two u16 (vendor, product)
//   image      its length as a u32 (Download and Erase only; taken modulo the area's size + 1)
// and then one reply for each read: a control byte and 64 report bytes. The control byte's low
// two bits end the read (0 or 1 a report, 2 a time-out, 3 a lost device); bit 2 writes a valid
// header and checksum over the bytes, bit 3 first answers the command just written with its own
// code and the reply bit, so that the fuzzer reaches the deep steps without learning checksums.
// Whatever the replies, no packet leaves the plan and no procedure claims a success that the
// controller did not confirm.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/image_pattern.h"
#include "fuzz/support/reply_platform.h"
#include "fuzz/support/silent_messages.h"
#include "link/dfu_protocol.h"
#include "link/hid_channel.h"
#include "link/report_frame.h"
#include "platform/byte_order.h"
#include "updater/firmware/connect.h"
#include "updater/firmware/defaults.h"
#include "updater/firmware/dfu_commands.h"
#include "updater/firmware/download.h"

namespace {

using namespace irtouch;

constexpr uint16_t kVendorId = 0xDF51;

TransferResult MakeReply(fuzz::ByteReader& input, const Report& command, Report& reply) {
    const uint8_t control = input.TakeByte();
    input.TakeInto(reply.data(), reply.size());
    if ((control & 0x08) != 0) reply[kCodeOffset] = command[kCodeOffset] | dfu::kReplyBit;
    if ((control & 0x04) != 0) {
        const uint8_t code = reply[kCodeOffset];
        reply[0] = REPORT_ID;
        reply[1] = kMagic1;
        reply[2] = kMagic2;
        reply[kCodeOffset] = code;
        SealReport(reply);
    }
    switch (control & 0x03) {
        case 2: return TransferResult::TimedOut;
        case 3: return TransferResult::Lost;
        default: return TransferResult::Ok;
    }
}

// What the channel holds after the last read is a confirmation with this code.
bool Confirmed(HidChannel& channel, uint8_t code) {
    const Report& in = channel.InputBuffer();
    return HasValidChecksum(in.data()) && in[kCodeOffset] == code;
}

// Checks every data packet against the plan in force as it is written, and counts them.
struct PacketWatch {
    const UpdaterState* state = nullptr;
    size_t dataPackets = 0;

    void Written(const Report& command) {
        if (command[kCodeOffset] == dfu::CMD_START_DOWNLOAD) {
            const uint64_t start = GetU32(command.data() + dfu::kStartAddressOffset);
            const uint64_t end = GetU32(command.data() + dfu::kStartEndOffset);
            const uint64_t length = GetU32(command.data() + dfu::kStartLengthOffset);
            // The image goes to the region that the start command names, and fits it.
            FUZZ_CHECK(start <= end && length <= end - start);
        }
        if (command[kCodeOffset] != dfu::CMD_DATA_PACKET) return;
        ++dataPackets;
        const uint16_t block = GetU16(command.data() + dfu::kDataBlockOffset);
        const uint8_t packet = command[dfu::kDataPacketOffset];
        const uint8_t length = command[dfu::kDataLengthOffset];
        FUZZ_CHECK(block < state->m_blockCount);
        FUZZ_CHECK(packet < state->m_packetsPerBlock);
        FUZZ_CHECK(length >= 1 && length <= dfu::kPacketDataSize);
        FUZZ_CHECK(dataPackets <= state->m_totalPackets);
    }
};

void RunProcedure(UpdaterContext& context, ProcedureKind kind, uint32_t imageLength,
                  const PacketWatch& watch) {
    UpdaterState& s = context.state;
    s.m_fileReady = 1;
    s.m_downloadCount = 1;
    s.m_imageLength = imageLength;
    s.m_step = DownloadStep::Enter;
    const ProcedureOutcome outcome = RunDownloadProcedure(context, kind);
    if (outcome == ProcedureOutcome::Completed) {
        FUZZ_CHECK(Confirmed(context.channel, dfu::CMD_STOP_DOWNLOAD | dfu::kReplyBit));
        FUZZ_CHECK(s.m_totalPackets > 0 && s.m_packetsAcked == s.m_totalPackets);
        FUZZ_CHECK(watch.dataPackets == s.m_totalPackets);
    }
    FUZZ_CHECK(s.m_step == DownloadStep::Enter && s.m_busy == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ByteReader input(data, size);
    const uint8_t procedure = input.TakeByte() % 6;
    const uint8_t flags = input.TakeByte();
    const uint16_t reportLength = (flags & 0x01) != 0 ? 32 : 64;

    fuzz::ReplyPlatform platform({kVendorId, kVendorId, 0}, reportLength);
    HidChannel channel(platform, ChannelKind::Updater);
    FUZZ_CHECK(channel.Discover(kVendorId, kVendorId) == 1);
    fuzz::SilentMessages messages;
    auto context = std::make_unique<UpdaterContext>(channel, messages);

    if ((flags & 0x02) != 0) {
        auto& header = context->image.header;
        header[68] = 0x00;
        header[69] = 0x02;
        for (const size_t at : {82, 83, 80, 81}) header[at] = input.TakeByte();
    }
    const uint32_t imageLength = input.TakeU32() % (kImageAreaSize + 1);
    std::copy_n(fuzz::ImagePattern().begin(), imageLength, context->image.area.begin());

    PacketWatch watch{&context->state};
    platform.answer = [&](Report& reply) { return MakeReply(input, platform.lastWritten, reply); };
    platform.writeOutcome = [&](const Report& command) {
        watch.Written(command);
        return TransferResult::Ok;
    };

    switch (procedure) {
        case 0: RunProcedure(*context, ProcedureKind::Download, imageLength, watch); break;
        case 1: RunProcedure(*context, ProcedureKind::Erase, imageLength, watch); break;
        case 2:
        case 3:
            context->state.m_optionsChecked = procedure == 3 ? 1 : 0;
            if (OnConnect(*context))
                FUZZ_CHECK(Confirmed(channel, dfu::CMD_ENTER_DOWNLOAD | dfu::kReplyBit));
            break;
        case 4:
            if (OnDefault(*context))
                FUZZ_CHECK(Confirmed(channel, dfu::CMD_WRITE_SETTINGS | dfu::kReplyBit));
            break;
        case 5:
            while (!input.Empty()) {
                FUZZ_CHECK(SendDfuCommand(*context, dfu::CMD_HANDSHAKE) || !channel.IsOpen());
                const uint8_t code = ReadDfuReply(*context);
                if (code != dfu::NO_REPLY) FUZZ_CHECK(Confirmed(channel, code));
                if (!channel.IsOpen()) channel.Reopen();
            }
            break;
    }
    return 0;
}
