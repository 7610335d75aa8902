#include "updater/firmware/dfu_commands.h"

#include <algorithm>

#include "link/report_frame.h"

namespace irtouch {

namespace {

void PutU32(Report& report, std::size_t offset, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) report[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool SendDfuCommand(UpdaterContext& context, uint8_t code) {
    using namespace dfu;
    Report& out = context.channel.OutputBuffer();
    BeginReport(out, kCommandFill, code);
    switch (code) {
        case CMD_HANDSHAKE:
            std::copy(HandshakeWord.begin(), HandshakeWord.end(),
                      out.begin() + kHandshakeWordOffset);
            out[kHandshakeVersionOffset] = static_cast<uint8_t>(kHandshakeVersion & 0xFF);
            out[kHandshakeVersionOffset + 1] = static_cast<uint8_t>(kHandshakeVersion >> 8);
            break;
        case CMD_START_DOWNLOAD: {
            const UpdaterState& s = context.state;
            PutU32(out, kStartLengthOffset, s.m_imageLength);
            PutU32(out, kStartAddressOffset, s.m_startAddress);
            PutU32(out, kStartEndOffset, s.m_endAddress);
            out[kStartKeyOffset] = ComputeChecksum(out.data(), kStartKeyOffset);
            context.state.m_dataKey = out[kStartKeyOffset];
            break;
        }
        case CMD_WRITE_SETTINGS: {
            // The settings just read are sent back: the payload comes from the input buffer.
            const Report& in = context.channel.InputBuffer();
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
    return HasValidChecksum(in.data()) ? in[kCodeOffset] : dfu::NO_REPLY;
}

bool DfuExchange(UpdaterContext& context, uint8_t code, uint8_t expected) {
    return SendDfuCommand(context, code) && ReadDfuReply(context) == expected;
}

}  // namespace irtouch
