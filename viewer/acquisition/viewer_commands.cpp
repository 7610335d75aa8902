#include "viewer/acquisition/viewer_commands.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"

namespace irtouch {

namespace {

// Record bytes 6-13 given to a controller that reports no settings of its own.
constexpr uint8_t kDefaultSettings[] = {
    1,   // reldiffOn
    16,  // reldiffCode, "25%"
    0,   // absdiffOn
    10,  // absdiffValue
    0,   // absOn
    32,  // absValue
    15,  // xo
    15,  // yo
};

}  // namespace

PacketPlan PlanPackets(uint32_t totalChannels, FramingMode framing) {
    // A controller may announce more channels than a frame holds; only the channels that fit
    // are requested, which also keeps the count within its 8 bits.
    const uint32_t n = std::min<uint32_t>(totalChannels, kFrameSize);
    const uint32_t size = PacketSizeFor(framing);
    PacketPlan plan;
    plan.packetCount = static_cast<uint8_t>(n / size + (n % size != 0 ? 1 : 0));
    plan.lastPacketLength = static_cast<uint8_t>(n % size);
    return plan;
}

uint8_t PacketLength(const PacketPlan& plan, uint8_t index, FramingMode framing) {
    const bool last = plan.packetCount != 0 && index == plan.packetCount - 1;
    return last && plan.lastPacketLength != 0 ? plan.lastPacketLength : PacketSizeFor(framing);
}

ViewerCommands::ViewerCommands(HidChannel& channel, AcquisitionContext& context)
    : m_channel(channel), m_context(context) {}

void ViewerCommands::SetDeviceInfoNotifier(std::function<void()> notifier) {
    m_notifier = std::move(notifier);
}

bool ViewerCommands::SendCommand(uint8_t code) {
    BeginReport(m_command, kCommandFill, code);
    if (code == CMD_HANDSHAKE)
        std::copy(HandshakeWord.begin(), HandshakeWord.end(),
                  m_command.begin() + kHandshakeWordOffset);
    if (code == CMD_HANDSHAKE || code == CMD_HELLO || m_context.Framing() == FramingMode::Checked)
        SealReport(m_command);
    return m_channel.WriteReport(m_command, kCommandWriteTimeoutMs);
}

bool ViewerCommands::SendPacketRequest(uint8_t code, uint8_t index, uint8_t length) {
    const FramingMode framing = m_context.Framing();
    const PacketFields fields = PacketFieldsFor(framing);
    BeginReport(m_command, kPacketRequestFill, code);
    if (framing == FramingMode::Checked) {
        const uint16_t frameSize =
            static_cast<uint16_t>(m_context.deviceInfo.Load().totalChannels());
        PutU16(m_command.data() + kPacketFrameSizeOffset, frameSize);
    }
    m_command[fields.index] = index;
    m_command[fields.length] = length;
    if (framing == FramingMode::Checked) SealReport(m_command);
    return m_channel.WriteReport(m_command, kCommandWriteTimeoutMs);
}

uint8_t ViewerCommands::ReadReply() {
    if (!m_channel.ReadReport(kReplyTimeoutMs, m_reply.data())) return REPLY_READ_FAILED;
    if (!HasReplyHeader(m_reply.data())) return REPLY_INVALID;

    const uint8_t code = m_reply[kCodeOffset];
    if (!IsKnownReply(code)) return REPLY_INVALID;

    if (code == REPLY_HANDSHAKE) {
        // The variant is taken whatever the handshake word says.
        m_context.deviceVariant.store(GetU16(m_reply.data() + kHandshakeVariantOffset));
        const bool genuine = std::equal(HandshakeWord.begin(), HandshakeWord.end(),
                                        m_reply.begin() + kHandshakeWordOffset);
        return genuine ? REPLY_HANDSHAKE : REPLY_INVALID;
    }
    if (code == REPLY_SETTINGS) StoreDeviceInfo();
    return code;
}

void ViewerCommands::StoreDeviceInfo() {
    const uint8_t* record = m_reply.data() + kSettingsRecordOffset;
    const bool unconfigured = std::all_of(m_reply.begin() + 8, m_reply.begin() + 16,
                                          [](uint8_t b) { return b == 0; });
    uint32_t total = 0;
    m_context.deviceInfo.Update([&](DeviceInfo& info) {
        // The channel counts, which precede the base line, are always taken from the reply.
        std::copy_n(record, DeviceInfo::kBaseLine, info.bytes.begin());
        if (unconfigured) {
            std::copy(std::begin(kDefaultSettings), std::end(kDefaultSettings),
                      info.bytes.begin() + DeviceInfo::kReldiffOn);
        } else {
            std::copy(record + DeviceInfo::kBaseLine, record + DeviceInfo::kSize,
                      info.bytes.begin() + DeviceInfo::kBaseLine);
        }
        total = info.totalChannels();
    });

    const PacketPlan plan = PlanPackets(total, m_context.Framing());
    m_context.packetCount.store(plan.packetCount);
    m_context.lastPacketLength.store(plan.lastPacketLength);

    if (m_notifier) m_notifier();
}

uint8_t ViewerCommands::ReceivePacket(uint8_t expected, uint8_t index, uint8_t length,
                                      uint8_t* frame) {
    if (!m_channel.ReadReport(kPacketReplyTimeoutMs, m_reply.data())) return REPLY_READ_FAILED;

    const FramingMode framing = m_context.Framing();
    const PacketFields fields = PacketFieldsFor(framing);
    const bool accepted = HasReplyHeader(m_reply.data()) && m_reply[kCodeOffset] == expected &&
                          m_reply[fields.index] == index && m_reply[fields.length] == length;
    if (!accepted) return REPLY_READ_FAILED;

    // A packet longer than the framing allows, or one that would reach past the frame, is
    // refused whole: nothing is ever copied outside the frame or from beyond the report.
    const std::size_t size = PacketSizeFor(framing);
    const std::size_t offset = std::size_t{index} * size;
    if (length > size || offset + length > kFrameSize) return REPLY_READ_FAILED;

    std::memcpy(frame + offset, m_reply.data() + fields.data, length);
    return expected;
}

}  // namespace irtouch
