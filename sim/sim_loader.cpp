#include "sim/sim_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "link/dfu_protocol.h"
#include "platform/byte_order.h"
#include "platform/file_open.h"

namespace irtouch::sim {

namespace {

// The handshake reply's u32 fields that the updater does not use: six from byte 11 and four
// from byte 39. They carry distinct values rather than zeros, so that a host reading a used
// field at the wrong offset gets an obviously wrong number.
constexpr std::size_t kUnusedLowOffset = 11;
constexpr std::size_t kUnusedLowCount = 6;
constexpr std::size_t kUnusedHighOffset = 39;
constexpr std::size_t kUnusedHighCount = 4;
constexpr uint32_t kUnusedFieldBase = 0x5A5A0000;

uint64_t CeilDiv(uint64_t value, uint64_t divisor) { return (value + divisor - 1) / divisor; }

}  // namespace

LoaderRegion RegionOf(const DownloadLayout& layout) {
    if (layout.id == dfu::kLayoutFixed)
        return {dfu::kLayoutFixed, dfu::kFixedBlockSize, dfu::kFixedStartAddress,
                dfu::kFixedEndAddress - dfu::kFixedStartAddress};
    return {dfu::kLayoutAnnounced, layout.blockSize, layout.appStart, layout.appLength};
}

SimLoader::SimLoader(const DownloadLayout& layout, std::string dumpPath)
    : m_region(RegionOf(layout)), m_dumpPath(std::move(dumpPath)), m_flash(m_region.length, 0xFF) {}

SimLoader::Outcome SimLoader::Handle(const Report& command, Report& reply) {
    const uint8_t code = command[kCodeOffset];
    BeginReport(reply, 0x00, static_cast<uint8_t>(code | dfu::kReplyBit));
    switch (code) {
        case dfu::CMD_ENTER_DOWNLOAD: break;  // already there: the confirmation is all
        case dfu::CMD_HANDSHAKE: Handshake(reply); break;
        case dfu::CMD_START_DOWNLOAD: {
            const Outcome outcome = Start(command);
            if (outcome != Outcome::Reply) return outcome;
            break;
        }
        case dfu::CMD_DATA_PACKET: {
            const Outcome outcome = Data(command);
            if (outcome != Outcome::Reply) return outcome;
            break;
        }
        case dfu::CMD_STOP_DOWNLOAD:
            WriteDump();
            m_lastRefusal = LoaderRefusal::None;
            return Outcome::ReplyRestart;
        default: return Outcome::Unknown;
    }
    m_lastRefusal = LoaderRefusal::None;
    return Outcome::Reply;
}

void SimLoader::Handshake(Report& reply) const {
    std::copy(HandshakeWord.begin(), HandshakeWord.end(), reply.begin() + kHandshakeWordOffset);
    PutU16(reply.data() + dfu::kLayoutVariantOffset, m_region.variant);
    for (std::size_t i = 0; i < kUnusedLowCount; ++i)
        PutU32(reply.data() + kUnusedLowOffset + 4 * i,
               kUnusedFieldBase + static_cast<uint32_t>(i));
    for (std::size_t i = 0; i < kUnusedHighCount; ++i)
        PutU32(reply.data() + kUnusedHighOffset + 4 * i,
               kUnusedFieldBase + static_cast<uint32_t>(kUnusedLowCount + i));
    // The fixed layout announces nothing: its fields stay 0, so a host that reads them anyway
    // gets a block size of 0 and fails where it can be seen.
    if (m_region.variant != dfu::kLayoutAnnounced) return;
    PutU32(reply.data() + dfu::kLayoutBlockSizeOffset, m_region.blockSize);
    PutU32(reply.data() + dfu::kLayoutAppStartOffset, m_region.start);
    PutU32(reply.data() + dfu::kLayoutAppLengthOffset, m_region.length);
}

SimLoader::Outcome SimLoader::Start(const Report& command) {
    const uint8_t key = command[dfu::kStartKeyOffset];
    if (ComputeChecksum(command.data(), dfu::kStartKeyOffset) != key)
        return Refuse(LoaderRefusal::BadCheckByte);
    LoaderSession session;
    session.imageLength = GetU32(command.data() + dfu::kStartLengthOffset);
    session.startAddress = GetU32(command.data() + dfu::kStartAddressOffset);
    session.endAddress = GetU32(command.data() + dfu::kStartEndOffset);
    session.key = key;
    session.blockCount = CeilDiv(session.imageLength, m_region.blockSize);
    session.packetsPerBlock =
        static_cast<uint32_t>(CeilDiv(m_region.blockSize, dfu::kPacketDataSize));
    // A new start command begins a new transfer; what earlier ones wrote stays in the flash.
    m_session = session;
    return Outcome::Reply;
}

SimLoader::Outcome SimLoader::Data(const Report& command) {
    if (!m_session) return Refuse(LoaderRefusal::NoSession);
    LoaderSession& session = *m_session;
    const uint16_t block = GetU16(command.data() + dfu::kDataBlockOffset);
    const uint8_t packet = command[dfu::kDataPacketOffset];
    const uint8_t length = command[dfu::kDataLengthOffset];

    if (block >= session.blockCount || packet >= session.packetsPerBlock)
        return Refuse(LoaderRefusal::BadIndex);
    // The command carries 16 bits of the block and 8 of the packet; those must be the due ones.
    if (block != (session.nextBlock & 0xFFFF) || packet != (session.nextPacket & 0xFF))
        return Refuse(LoaderRefusal::OutOfOrder);
    const bool lastOfBlock = session.nextPacket + 1 == session.packetsPerBlock;
    const uint32_t expectedLength =
        lastOfBlock ? m_region.blockSize - dfu::kPacketDataSize * (session.packetsPerBlock - 1)
                    : static_cast<uint32_t>(dfu::kPacketDataSize);
    if (length != expectedLength) return Refuse(LoaderRefusal::BadLength);

    const uint64_t address = uint64_t{session.startAddress} +
                             session.nextBlock * m_region.blockSize +
                             uint64_t{session.nextPacket} * dfu::kPacketDataSize;
    const uint64_t regionEnd = uint64_t{m_region.start} + m_region.length;
    // A loader writes only inside its application region, and only below the end that the
    // start command announced: a host that announced the image's end instead of the region's
    // has the padding of its last block refused.
    if (address < m_region.start || address + length > regionEnd ||
        address + length > session.endAddress)
        return Refuse(LoaderRefusal::OutsideRegion);

    uint8_t* flash = m_flash.data() + (address - m_region.start);
    for (std::size_t i = 0; i < length; ++i)
        flash[i] = static_cast<uint8_t>(command[dfu::kDataOffset + i] ^ session.key);
    ++session.packetsWritten;
    if (lastOfBlock) {
        ++session.nextBlock;
        session.nextPacket = 0;
    } else {
        ++session.nextPacket;
    }
    return Outcome::Reply;
}

SimLoader::Outcome SimLoader::Refuse(LoaderRefusal why) {
    m_lastRefusal = why;
    return Outcome::Refused;
}

void SimLoader::WriteDump() const {
    if (m_dumpPath.empty()) return;
    // A dump that cannot be written must not take the simulation down: the controller carries
    // on, and the user learns of it on the console.
    // A named pipe nothing reads from is refused at once rather than waited on.
    std::string why;
    std::FILE* file = OpenFileForWriting(m_dumpPath, why);
    if (file != nullptr) {
        const bool written = std::fwrite(m_flash.data(), 1, m_flash.size(), file) == m_flash.size();
        if (!written) why = std::strerror(errno);
        if (std::fclose(file) != 0 && written) why = std::strerror(errno);
    }
    if (!why.empty())
        std::fprintf(stderr, "simulated controller: cannot write the flash dump '%s': %s\n",
                     m_dumpPath.c_str(), why.c_str());
}

}  // namespace irtouch::sim
