// The download layout that a controller in download mode announces in its reply 0x80, and the
// plan the updater makes from it. The input is:
//   kind       bit 0: Erase instead of Download; bit 1: the image has a header, whose USB ids
//              follow as two u16 (vendor, product)
//   image      its length as a u32, taken modulo the area's size + 1
//   reply      the 0x80 reply's 64 bytes; the header and checksum are made valid here, so that
//              every input reaches the plan
// Every other command is confirmed. The first packets of the plan and its last ones are sent and
// checked byte for byte against the image; the plan itself must number every byte of the image
// exactly once, inside the region the controller named.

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
#include "updater/firmware/download.h"

namespace {

using namespace irtouch;

constexpr uint16_t kVendorId = 0xDF51;
// Packets sent at each end of the plan; the ones between are skipped, as they repeat the
// arithmetic of their neighbours and would make a large plan slow to fuzz.
constexpr uint16_t kPacketsAtEachEnd = 40;

void CheckPlan(const UpdaterState& s) {
    FUZZ_CHECK(s.m_blockSize >= 1 && s.m_blockSize <= kMaxBlockSize);
    const uint32_t perBlock = (s.m_blockSize + dfu::kPacketDataSize - 1) / dfu::kPacketDataSize;
    const uint64_t blocks = (uint64_t{s.m_imageLength} + s.m_blockSize - 1) / s.m_blockSize;
    FUZZ_CHECK(s.m_packetsPerBlock == perBlock);
    FUZZ_CHECK(s.m_blockCount == blocks);
    FUZZ_CHECK(s.m_totalPackets == blocks * perBlock);
    FUZZ_CHECK(s.m_imageLength >= 1);
    const uint8_t last = DataPacketLength(s, static_cast<uint16_t>(s.m_packetsPerBlock - 1));
    FUZZ_CHECK(last >= 1 && last <= dfu::kPacketDataSize);
    // The region named in the start command holds the image.
    FUZZ_CHECK(s.m_startAddress <= s.m_endAddress);
    FUZZ_CHECK(s.m_imageLength <= s.m_endAddress - s.m_startAddress);
}

// A data packet carries the plan's slice of the image area, XORed with the key, 0xFF past it.
void CheckDataPacket(const UpdaterContext& context, const Report& command) {
    const UpdaterState& s = context.state;
    const uint16_t block = GetU16(command.data() + dfu::kDataBlockOffset);
    const uint8_t packet = command[dfu::kDataPacketOffset];
    const uint8_t length = command[dfu::kDataLengthOffset];
    FUZZ_CHECK(block == s.m_blockIndex && packet == (s.m_packetIndex & 0xFF));
    FUZZ_CHECK(length == DataPacketLength(s, s.m_packetIndex));
    const size_t from = size_t{block} * s.m_blockSize + size_t{s.m_packetIndex} * dfu::kPacketDataSize;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t expected = from + i < context.image.area.size() ? context.image.area[from + i]
                                                                       : kErasedByte;
        FUZZ_CHECK((command[dfu::kDataOffset + i] ^ s.m_dataKey) == expected);
    }
    FUZZ_CHECK(HasValidChecksum(command.data()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ByteReader input(data, size);
    const uint8_t kindBits = input.TakeByte();
    const ProcedureKind kind = (kindBits & 0x01) != 0 ? ProcedureKind::Erase : ProcedureKind::Download;

    fuzz::ReplyPlatform platform({kVendorId, kVendorId, 0}, 64);
    HidChannel channel(platform, ChannelKind::Updater);
    FUZZ_CHECK(channel.Discover(kVendorId, kVendorId) == 1);
    fuzz::SilentMessages messages;
    auto context = std::make_unique<UpdaterContext>(channel, messages);
    UpdaterState& s = context->state;

    if ((kindBits & 0x02) != 0) {
        auto& header = context->image.header;
        header[68] = 0x00;
        header[69] = 0x02;
        for (const size_t at : {82, 83, 80, 81}) header[at] = input.TakeByte();
    }
    s.m_imageLength = input.TakeU32() % (kImageAreaSize + 1);
    std::copy_n(fuzz::ImagePattern().begin(), s.m_imageLength, context->image.area.begin());
    Report layout{};
    input.TakeInto(layout.data(), layout.size());

    platform.answer = [&](Report& reply) {
        const uint8_t code = platform.lastWritten[kCodeOffset];
        BeginReport(reply.data(), 0x00, code | dfu::kReplyBit);
        if (code == dfu::CMD_HANDSHAKE)
            std::copy(layout.begin() + kPayloadOffset, layout.begin() + kChecksumOffset,
                      reply.begin() + kPayloadOffset);
        SealReport(reply);
        return TransferResult::Ok;
    };
    platform.writeOutcome = [&](const Report& command) {
        if (command[kCodeOffset] == dfu::CMD_DATA_PACKET) CheckDataPacket(*context, command);
        if (command[kCodeOffset] == dfu::CMD_START_DOWNLOAD) {
            FUZZ_CHECK(GetU32(command.data() + dfu::kStartLengthOffset) == s.m_imageLength);
            FUZZ_CHECK(GetU32(command.data() + dfu::kStartAddressOffset) == s.m_startAddress);
            FUZZ_CHECK(GetU32(command.data() + dfu::kStartEndOffset) == s.m_endAddress);
        }
        return TransferResult::Ok;
    };

    s.m_fileReady = 1;
    s.m_downloadCount = 1;
    s.m_step = DownloadStep::Enter;
    RunDownloadStep(*context, kind);
    FUZZ_CHECK(s.m_step == DownloadStep::Ready);
    RunDownloadStep(*context, kind);
    if (s.m_step != DownloadStep::Start) {
        FUZZ_CHECK(s.m_step == DownloadStep::Failed && messages.count > 0);
        return 0;
    }
    CheckPlan(s);

    RunDownloadStep(*context, kind);
    FUZZ_CHECK(s.m_step == DownloadStep::Data);
    uint16_t sent = 0;
    while (s.m_step == DownloadStep::Data) {
        if (sent == kPacketsAtEachEnd && s.m_totalPackets - s.m_packetsAcked > kPacketsAtEachEnd) {
            // Skip to the last packets, as if the ones between had been acknowledged.
            const uint16_t acked = static_cast<uint16_t>(s.m_totalPackets - kPacketsAtEachEnd);
            s.m_packetsAcked = acked;
            s.m_blockIndex = static_cast<uint16_t>(acked / s.m_packetsPerBlock);
            s.m_packetIndex = static_cast<uint16_t>(acked % s.m_packetsPerBlock);
        }
        RunDownloadStep(*context, kind);
        ++sent;
    }
    FUZZ_CHECK(s.m_step == DownloadStep::Stop && s.m_packetsAcked == s.m_totalPackets);
    RunDownloadStep(*context, kind);
    FUZZ_CHECK(s.m_step == DownloadStep::Done);
    return 0;
}
