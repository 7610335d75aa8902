#include "sim/sim_controller.h"

#include <algorithm>
#include <cstring>

#include "link/dfu_protocol.h"
#include "platform/byte_order.h"

namespace irtouch::sim {

namespace {

// A report carries a usable checksum only if byte 63 actually arrived.
bool ChecksumPresentAndValid(const Report& report, std::size_t length) {
    return length >= REPORT_SIZE &&
           ComputeChecksum(report.data(), kChecksumOffset) == report[kChecksumOffset];
}

bool IsUpdaterCommand(uint8_t code) {
    return code == dfu::CMD_ENTER_DOWNLOAD || code == dfu::CMD_WRITE_SETTINGS ||
           code == dfu::CMD_READ_SETTINGS || code == dfu::CMD_READ_DEFAULTS;
}

// The vendor message that forces the switch into download mode arrives in one of two shapes: a
// plain write of the whole report (id 7, the message in bytes 1 to 16, zeros after it), or the
// control pipe's set-output-report of 18 bytes, which is the report id 7 followed by the report's
// first 17 bytes, whose own first byte is 7 again.
bool IsForceDownloadMessage(const Report& report, std::size_t length) {
    const auto& message = dfu::kForceDownloadMessage;
    const auto messageAt = [&](std::size_t offset) {
        return std::equal(message.begin(), message.end(), report.begin() + offset);
    };
    constexpr std::size_t kMessageEnd = dfu::kForceDownloadMessageOffset + 16;
    if (length >= kMessageEnd && messageAt(dfu::kForceDownloadMessageOffset) &&
        std::all_of(report.begin() + kMessageEnd, report.begin() + length,
                    [](uint8_t b) { return b == 0; }))
        return true;
    constexpr std::size_t kControlLength = 1 + dfu::kForceSetOutputLength;
    return length == kControlLength && report[1] == dfu::FORCE_DOWNLOAD_REPORT_ID &&
           messageAt(dfu::kForceDownloadMessageOffset + 1);
}

}  // namespace

SimController::SimController(const ControllerOptions& options)
    : m_options(options),
      m_mode(options.mode),
      m_framing(FramingFor(options.variant)),
      m_signal(options.signal, options.channelsA, options.channelsB, options.seed),
      m_loader(options.layout, options.dumpPath) {
    PutU16(m_record.data() + kRecordChannelsA, options.channelsA);
    PutU16(m_record.data() + kRecordChannelsB, options.channelsB);
    m_signal.Generate(m_frameNumber, m_state, m_frame.data());
}

UsbIdentity SimController::Identity() const {
    if (m_mode == ControllerMode::Download)
        return {m_options.downloadVendorId, m_options.downloadVendorId};
    return {m_options.vendorId, m_options.productId};
}

const Fault* SimController::FaultAt(uint64_t position) const {
    for (const Fault& fault : m_options.faults)
        if (fault.position == position) return &fault;
    return nullptr;
}

ControllerResponse SimController::Receive(const uint8_t* data, std::size_t length) {
    ++m_counters.received;
    length = std::min(length, REPORT_SIZE);

    // Absent bytes read as 0, as they would in a receive buffer cleared before each transfer.
    Report command{};
    if (length > 0) std::memcpy(command.data(), data, length);

    ControllerResponse response;
    bool replied = false;
    if (m_restartInto) {
        // Between its answer and its departure from the bus the controller is restarting and
        // takes nothing in.
        ++m_counters.ignored;
    } else if (m_mode == ControllerMode::Normal) {
        replied = HandleNormal(command, length, response);
    } else {
        replied = HandleDownload(command, length, response);
    }
    if (replied) response.action = ControllerResponse::Action::Reply;
    const Fault* fault = FaultAt(m_counters.received);
    // A controller that refuses stays in its mode (the one a forced switch exists for).
    if (fault != nullptr && fault->kind == FaultKind::Refuse) response.restart.reset();
    if (response.restart) m_restartInto = response.restart;

    // Otherwise the command has taken effect either way, a switch of mode included; a fault only
    // changes what the host gets back. An unplug happens whether or not there was a reply, so
    // its position is easy to predict.
    if (fault != nullptr) {
        if (fault->kind == FaultKind::Unplug) {
            response.action = ControllerResponse::Action::Unplug;
            return response;
        }
        if (replied) Spoil(fault->kind, response);
    }
    if (response.action == ControllerResponse::Action::Reply) ++m_counters.replies;
    return response;
}

void SimController::Spoil(FaultKind kind, ControllerResponse& response) const {
    Report& reply = response.reply;
    const PacketFields fields = PacketFieldsFor(m_framing);
    const bool isPacket = reply[kCodeOffset] == REPLY_PACKET;
    // Every fault but badsum leaves a valid checksum, so the host can only notice the one
    // thing that was spoilt.
    switch (kind) {
        case FaultKind::NoReply:
        case FaultKind::Unplug: response.action = ControllerResponse::Action::None; return;
        case FaultKind::Late: response.late = true; return;
        case FaultKind::BadSum:
            reply[kChecksumOffset] = static_cast<uint8_t>(reply[kChecksumOffset] + 1);
            return;
        case FaultKind::BadHeader: reply[2] ^= 0x20; break;
        case FaultKind::WrongCode:
        case FaultKind::Refuse: reply[kCodeOffset] ^= 0x01; break;
        case FaultKind::WrongIndex:
            if (!isPacket) return;
            ++reply[fields.index];
            break;
        case FaultKind::WrongLength:
            if (!isPacket) return;
            ++reply[fields.length];
            break;
    }
    if (SealsReply(reply)) SealReport(reply);
}

void SimController::Restart() {
    if (!m_restartInto) return;
    m_mode = *m_restartInto;
    m_restartInto.reset();
    m_loader.Reset();
    m_streaming = false;
}

bool SimController::HandleNormal(const Report& command, std::size_t length,
                                 ControllerResponse& response) {
    if (length >= 1 && command[0] == dfu::FORCE_DOWNLOAD_REPORT_ID) {
        ++m_counters.vendorMessages;
        if (IsForceDownloadMessage(command, length)) response.restart = ControllerMode::Download;
        return false;
    }
    if (length <= kCodeOffset || !HasReplyHeader(command.data())) {
        ++m_counters.rejected;
        return false;
    }
    const uint8_t code = command[kCodeOffset];
    // A Checked controller verifies every command; a Plain one only the two that open a
    // session, which carry a checksum in either framing, and the updater's, which always do.
    const bool isUpdater = IsUpdaterCommand(code);
    const bool needsChecksum = m_framing == FramingMode::Checked || code == CMD_HANDSHAKE ||
                               code == CMD_HELLO || isUpdater;
    if (needsChecksum && !ChecksumPresentAndValid(command, length)) {
        ++m_counters.rejected;
        return false;
    }
    if (isUpdater) return HandleUpdater(command, response);

    Report& reply = response.reply;
    BeginReport(reply, 0x00, static_cast<uint8_t>(code | kReplyBit));
    switch (code) {
        case CMD_HANDSHAKE:
            std::copy(HandshakeWord.begin(), HandshakeWord.end(),
                      reply.begin() + kHandshakeWordOffset);
            PutU16(reply.data() + kHandshakeVariantOffset, m_options.variant);
            break;
        case CMD_HELLO: break;
        case CMD_MODE: m_streaming = true; break;
        case CMD_QUIT: m_streaming = false; break;
        case CMD_SETTINGS: HandleSettings(command, reply); break;
        case CMD_PACKET: ServePacket(command, reply); break;
        case CMD_E_PWR: m_state.powerStep = std::min(m_state.powerStep + 1, kMaxStep); break;
        case CMD_Z_PWR: m_state.powerStep = std::max(m_state.powerStep - 1, kMinStep); break;
        case CMD_E_AGC: m_state.gainStep = std::min(m_state.gainStep + 1, kMaxStep); break;
        case CMD_Z_AGC: m_state.gainStep = std::max(m_state.gainStep - 1, kMinStep); break;
        default: ++m_counters.unknown; return false;
    }
    if (SealsReply(reply)) SealReport(reply);
    return true;
}

bool SimController::HandleUpdater(const Report& command, ControllerResponse& response) {
    const uint8_t code = command[kCodeOffset];
    Report& reply = response.reply;
    BeginReport(reply, 0x00, static_cast<uint8_t>(code | dfu::kReplyBit));
    const auto payload = reply.begin() + dfu::kSettingsOffset;
    switch (code) {
        case dfu::CMD_ENTER_DOWNLOAD: response.restart = ControllerMode::Download; break;
        case dfu::CMD_READ_SETTINGS:
            std::copy(m_settings.begin(), m_settings.end(), payload);
            break;
        case dfu::CMD_READ_DEFAULTS:
            std::copy(kFactorySettings.begin(), kFactorySettings.end(), payload);
            break;
        case dfu::CMD_WRITE_SETTINGS: {
            const auto first = command.begin() + dfu::kSettingsOffset;
            std::copy(first, first + dfu::kSettingsSize, m_settings.begin());
            break;
        }
    }
    SealReport(reply);
    return true;
}

bool SimController::HandleDownload(const Report& command, std::size_t length,
                                   ControllerResponse& response) {
    if (length >= 1 && command[0] == dfu::FORCE_DOWNLOAD_REPORT_ID) {
        ++m_counters.vendorMessages;
        return false;
    }
    // The loader checks every command's checksum, whatever the application's framing.
    if (length <= kCodeOffset || !HasReplyHeader(command.data()) ||
        !ChecksumPresentAndValid(command, length)) {
        ++m_counters.rejected;
        return false;
    }
    switch (m_loader.Handle(command, response.reply)) {
        case SimLoader::Outcome::Reply: break;
        case SimLoader::Outcome::ReplyRestart: response.restart = ControllerMode::Normal; break;
        case SimLoader::Outcome::Refused: ++m_counters.refused; return false;
        case SimLoader::Outcome::Unknown: ++m_counters.unknown; return false;
    }
    SealReport(response.reply);
    return true;
}

bool SimController::SealsReply(const Report& reply) const {
    // A Plain stream packet's 58 data bytes run from byte 6 to byte 63, so there is no room for
    // a checksum: the data wins, and the host does not test a reply's checksum anyway.
    return !(m_framing == FramingMode::Plain && reply[kCodeOffset] == REPLY_PACKET);
}

void SimController::HandleSettings(const Report& command, Report& reply) {
    const auto first = command.begin() + kSettingsRecordOffset;
    const auto last = first + kSettingsRecordSize;
    // A record of zeros asks for the controller's record; anything else writes it. The channel
    // counts and the base line stay the controller's own.
    if (std::any_of(first, last, [](uint8_t b) { return b != 0; })) {
        std::copy(first + kRecordFirstWritable, last, m_record.begin() + kRecordFirstWritable);
        if (!m_configured) {
            m_configured = true;
            m_record[kRecordBaseLine] = m_signal.BaseLine();
        }
        m_state.outputSelect = m_record[kRecordOutputSelect];
    }
    std::copy(m_record.begin(), m_record.end(), reply.begin() + kSettingsRecordOffset);
}

void SimController::StartFrame() {
    ++m_frameNumber;
    m_signal.Generate(m_frameNumber, m_state, m_frame.data());
}

void SimController::ServePacket(const Report& command, Report& reply) {
    const PacketFields fields = PacketFieldsFor(m_framing);
    const uint8_t index = command[fields.index];
    const uint8_t length = command[fields.length];
    if (m_framing == FramingMode::Checked) {
        // The host's frame size in bytes 4-5 is not checked; the reply states the controller's.
        PutU16(reply.data() + kPacketFrameSizeOffset,
               static_cast<uint16_t>(m_options.channelsA + m_options.channelsB));
    }
    reply[fields.index] = index;
    reply[fields.length] = length;

    if (index == 0) StartFrame();

    // The index and length are echoed as asked; the data stops where the report does.
    const std::size_t packetSize = PacketSizeFor(m_framing);
    const std::size_t count = std::min<std::size_t>(length, packetSize);
    const std::size_t offset = std::size_t{index} * packetSize;
    const std::size_t channels = m_signal.FrameChannels();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t k = offset + i;
        reply[fields.data + i] = k < channels ? m_frame[k] : 0;
    }
}

}  // namespace irtouch::sim
