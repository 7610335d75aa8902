/*
 * Carries one command and one reply at a time through the channel's two shared buffers. A command
 * is framed, filled in by code, sealed last and written; a reply counts only if its checksum
 * holds. The buffers keep their bytes between calls, which is how settings just read become the
 * payload of the next write.
 */
#include "updater/firmware/dfu_commands.h"

#include <algorithm>

#include "link/report_frame.h"
#include "platform/byte_order.h"

namespace irtouch {

bool SendDfuCommand(UpdaterContext& context, uint8_t code) {
    using namespace dfu;
    Report& out = context.channel.OutputBuffer();
    BeginReport(out, kCommandFill, code);
    switch (code) {
        case CMD_HANDSHAKE:
            std::copy(HandshakeWord.begin(), HandshakeWord.end(),
                      out.begin() + kHandshakeWordOffset);
            PutU16(out.data() + kHandshakeVersionOffset, kHandshakeVersion);
            break;
        case CMD_START_DOWNLOAD: {
            const UpdaterState& s = context.state;
            PutU32(out.data() + kStartLengthOffset, s.m_imageLength);
            PutU32(out.data() + kStartAddressOffset, s.m_startAddress);
            PutU32(out.data() + kStartEndOffset, s.m_endAddress);
            // Computed over the bytes before it, so the length and addresses must already be in
            // place. SendDataPacket later XORs each data byte with this value.
            out[kStartKeyOffset] = ComputeChecksum(out.data(), kStartKeyOffset);
            context.state.m_dataKey = out[kStartKeyOffset];
            break;
        }
        case CMD_WRITE_SETTINGS: {
            // The settings just read are sent back: the payload comes from the input buffer.
            const Report& in = context.channel.InputBuffer();
            // Frames the report afresh with the settings fill before the payload goes in.
            BeginReport(out, kSettingsFill, code);
            std::copy_n(in.begin() + kSettingsOffset, kSettingsSize, out.begin() + kSettingsOffset);
            break;
        }
        case CMD_READ_SETTINGS:
        case CMD_READ_DEFAULTS:
            BeginReport(out, kSettingsFill, code);
            break;
        default:
            break;
    }
    SealReport(out);
    return context.channel.WriteReport(out, kTransferTimeoutMs);
}

uint8_t ReadDfuReply(UpdaterContext& context) {
    Report& in = context.channel.InputBuffer();
    if (!context.channel.ReadReport(dfu::kTransferTimeoutMs, in.data())) return dfu::NO_REPLY;
    // A rejected reply has already overwritten the input buffer, so its contents are of use only
    // after the expected code came back.
    return HasValidChecksum(in.data()) ? in[kCodeOffset] : dfu::NO_REPLY;
}

bool DfuExchange(UpdaterContext& context, uint8_t code, uint8_t expected) {
    // A failed write skips the read. For the switch to download mode the expected code is 0x90.
    return SendDfuCommand(context, code) && ReadDfuReply(context) == expected;
}

}  // namespace irtouch
