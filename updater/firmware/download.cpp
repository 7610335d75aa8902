#include "updater/firmware/download.h"

#include <cstdio>
#include <string>

#include "link/dfu_protocol.h"
#include "link/report_frame.h"
#include "platform/byte_order.h"
#include "updater/firmware/dfu_commands.h"
#include "updater/firmware/download_texts.h"
#include "updater/firmware/firmware_file.h"
#include "updater/firmware/firmware_texts.h"

namespace irtouch {

namespace {

using namespace dfu;

constexpr uint64_t kAddressSpaceEnd = 0x100000000ULL;

std::string HexAddress(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", address);
    return text;
}

const ProcedureTexts& TextsFor(ProcedureKind kind) {
    return kind == ProcedureKind::Download ? kDownloadTexts : kEraseTexts;
}

// A procedure's write to the controller as the context's onWriting hears of it: begun before the
// first report goes out, over once, however the procedure ends. The object going ends it too, so
// no way out of the procedure leaves it begun.
class WriteSpan {
public:
    explicit WriteSpan(UpdaterContext& context) : m_c(context) {}
    ~WriteSpan() { End(); }
    WriteSpan(const WriteSpan&) = delete;
    WriteSpan& operator=(const WriteSpan&) = delete;

    void Begin() { Tell(true); }
    void End() { Tell(false); }

private:
    void Tell(bool writing) {
        if (m_writing == writing) return;
        m_writing = writing;
        if (m_c.onWriting) m_c.onWriting(writing);
    }

    UpdaterContext& m_c;
    bool m_writing = false;
};

class StepMachine {
public:
    StepMachine(UpdaterContext& context, ProcedureKind kind)
        : m_c(context),
          m_s(context.state),
          m_kind(kind),
          m_texts(TextsFor(kind)),
          m_write(context) {}

    void RunStep() {
        switch (m_s.m_step) {
            case DownloadStep::Enter: Enter(); break;
            case DownloadStep::Ready: Ready(); break;
            case DownloadStep::Start: Start(); break;
            case DownloadStep::Data: Data(); break;
            case DownloadStep::Stop: Stop(); break;
            case DownloadStep::Done:
            case DownloadStep::Failed: break;
        }
    }

    // The write is over: the loop has ended, whatever ended it.
    void WriteOver() { m_write.End(); }

private:
    void Fail(std::string_view text) {
        m_s.m_step = DownloadStep::Failed;
        m_write.End();
        m_c.messages.Show(text, kCaptionBad, MessageIcon::None);
    }

    void Enter() {
        m_write.Begin();
        if (DfuExchange(m_c, CMD_ENTER_DOWNLOAD, CMD_ENTER_DOWNLOAD | kReplyBit)) {
            m_s.m_step = DownloadStep::Ready;
        } else {
            Fail(m_texts.enterFailed);
        }
    }

    void Ready() {
        if (!DfuExchange(m_c, CMD_HANDSHAKE, CMD_HANDSHAKE | kReplyBit)) {
            Fail(kTextNotReady);
            return;
        }
        MakePlan();
    }

    // The reply 0x80 is still in the channel's input buffer.
    void MakePlan() {
        const Report& reply = m_c.channel.InputBuffer();
        const uint16_t variant = GetU16(reply.data() + kLayoutVariantOffset);
        uint32_t blockSize = 0;
        if (variant == kLayoutFixed) {
            blockSize = kFixedBlockSize;
            if (m_s.m_imageLength == 0 || m_s.m_imageLength > kFixedMaxImageLength) {
                m_s.ClearPlan();
                Fail(m_texts.sizeFixedLayout);
                return;
            }
            m_s.m_startAddress = kFixedStartAddress;
            m_s.m_endAddress = kFixedEndAddress;
        } else if (variant == kLayoutAnnounced) {
            blockSize = GetU32(reply.data() + kLayoutBlockSizeOffset);
            const uint32_t appStart = GetU32(reply.data() + kLayoutAppStartOffset);
            const uint32_t appLength = GetU32(reply.data() + kLayoutAppLengthOffset);
            // A block size that the plan's counters cannot number is refused before anything
            // else is asked of the user.
            if (blockSize == 0 || blockSize > kMaxBlockSize) {
                FailLayout("its block size is " + std::to_string(blockSize) +
                           " bytes; 1 to " + std::to_string(kMaxBlockSize) +
                           " bytes can be written");
                return;
            }
            // The start command carries the region's end, the first address past it, in 32
            // bits. A region that reaches the top of the address space has no such address:
            // its end would wrap to below its start and name a region the controller does not
            // have.
            if (uint64_t{appStart} + appLength >= kAddressSpaceEnd) {
                FailLayout("its application region of " + std::to_string(appLength) +
                           " bytes from " + HexAddress(appStart) +
                           " ends where no 32-bit address can name its end");
                return;
            }
            if (m_kind == ProcedureKind::Download && !CheckImageMatchesDevice(m_c)) {
                m_s.m_step = DownloadStep::Failed;  // the test has said why
                return;
            }
            if (m_s.m_imageLength == 0 || m_s.m_imageLength > appLength) {
                m_s.ClearPlan();
                Fail(m_texts.sizeAnnouncedLayout);
                return;
            }
            m_s.m_startAddress = appStart;
            m_s.m_endAddress = appStart + appLength;
        } else {
            Fail(kTextNotSupported);
            return;
        }

        const uint64_t blocks = m_s.m_imageLength / blockSize + (m_s.m_imageLength % blockSize != 0);
        const uint64_t perBlock = blockSize / kPacketDataSize + (blockSize % kPacketDataSize != 0);
        if (blocks > 0xFFFF || blocks * perBlock > 0xFFFF) {
            FailLayout("the image would take " + std::to_string(blocks * perBlock) +
                       " packets in blocks of " + std::to_string(blockSize) +
                       " bytes; at most 65535 can be counted");
            return;
        }
        m_s.m_blockSize = blockSize;
        m_s.m_blockCount = static_cast<uint16_t>(blocks);
        m_s.m_packetsPerBlock = static_cast<uint8_t>(perBlock);
        m_s.m_totalPackets = static_cast<uint16_t>(blocks * perBlock);
        m_c.View().SetProgressRange(m_s.m_totalPackets);
        m_s.m_step = DownloadStep::Start;
    }

    void FailLayout(const std::string& why) {
        m_s.ClearPlan();
        Fail("The device's download layout is not supported: " + why + ".");
    }

    void Start() {
        if (DfuExchange(m_c, CMD_START_DOWNLOAD, CMD_START_DOWNLOAD | kReplyBit)) {
            m_c.View().SetProgressVisible(true);
            m_s.m_step = DownloadStep::Data;
        } else {
            Fail(kTextStartError);
        }
    }

    void Data() {
        if (!SendDataPacket(m_c, m_s.m_blockIndex, m_s.m_packetIndex) ||
            ReadDfuReply(m_c) != (CMD_DATA_PACKET | kReplyBit)) {
            Fail(m_texts.dataFailed);
            return;
        }
        ++m_s.m_packetsAcked;
        m_c.View().SetProgressPosition(m_s.m_packetsAcked);
        if (m_s.m_packetsAcked == m_s.m_totalPackets) {
            m_s.m_step = DownloadStep::Stop;
        } else if (m_s.m_packetIndex == m_s.m_packetsPerBlock - 1) {
            ++m_s.m_blockIndex;
            m_s.m_packetIndex = 0;
        } else {
            ++m_s.m_packetIndex;
        }
    }

    void Stop() {
        if (DfuExchange(m_c, CMD_STOP_DOWNLOAD, CMD_STOP_DOWNLOAD | kReplyBit)) {
            m_s.m_step = DownloadStep::Done;
            m_write.End();
            m_c.messages.Show(kTextCompleted, kCaptionGood, MessageIcon::None);
            m_c.View().SetProgressVisible(false);
            m_c.View().SetProgressPosition(0);
            return;
        }
        // Every packet was acknowledged, but the controller never confirmed the end of the
        // transfer: whether it keeps the image is unknown. That is a failure, and it is shown
        // as one, whatever face the download's own text once wore.
        Fail(m_texts.stopFailed);
    }

    UpdaterContext& m_c;
    UpdaterState& m_s;
    const ProcedureKind m_kind;
    const ProcedureTexts& m_texts;
    WriteSpan m_write;
};

// Steps 1 and 2, common to both: reset the indices, test the precondition.
bool Precondition(UpdaterContext& context) {
    UpdaterState& s = context.state;
    s.m_blockIndex = 0;
    s.m_packetIndex = 0;
    s.m_packetsAcked = 0;
    if (s.m_fileReady != 1 || s.m_downloadCount != 1) {
        context.View().DisableActions();
        return false;
    }
    return true;
}

}  // namespace

uint8_t DataPacketLength(const UpdaterState& s, uint16_t packet) {
    if (packet + 1 == s.m_packetsPerBlock)
        return static_cast<uint8_t>(s.m_blockSize - kPacketDataSize * (s.m_packetsPerBlock - 1u));
    return static_cast<uint8_t>(kPacketDataSize);
}

bool SendDataPacket(UpdaterContext& context, uint16_t block, uint16_t packet) {
    const UpdaterState& s = context.state;
    Report& out = context.channel.OutputBuffer();
    BeginReport(out, kCommandFill, CMD_DATA_PACKET);
    if (block >= s.m_blockCount) {
        context.messages.Show(kTextOverflowBlock, kCaptionBad, MessageIcon::None);
        return false;
    }
    PutU16(out.data() + kDataBlockOffset, block);
    if (packet >= s.m_packetsPerBlock) {
        context.messages.Show(kTextOverflowPacket, kCaptionBad, MessageIcon::None);
        return false;
    }
    const uint8_t length = DataPacketLength(s, packet);
    out[kDataPacketOffset] = static_cast<uint8_t>(packet & 0xFF);
    out[kDataLengthOffset] = length;
    // Every block goes out whole: past the image the area holds 0xFF, and past the area the
    // bytes are sent as 0xFF too.
    const std::size_t from = static_cast<std::size_t>(block) * s.m_blockSize +
                             static_cast<std::size_t>(packet) * kPacketDataSize;
    const auto& area = context.image.area;
    for (std::size_t i = 0; i < length; ++i) {
        const uint8_t byte = from + i < area.size() ? area[from + i] : kErasedByte;
        out[kDataOffset + i] = static_cast<uint8_t>(byte ^ s.m_dataKey);
    }
    SealReport(out);
    return context.channel.WriteReport(out, kTransferTimeoutMs);
}

void RunDownloadStep(UpdaterContext& context, ProcedureKind kind) {
    StepMachine(context, kind).RunStep();
}

ProcedureOutcome RunDownloadProcedure(UpdaterContext& context, ProcedureKind kind) {
    UpdaterState& s = context.state;
    StepMachine machine(context, kind);
    bool stopped = false;
    while (s.m_fileReady == 1 && s.m_downloadCount == 1 && s.m_step != DownloadStep::Done &&
           s.m_step != DownloadStep::Failed) {
        // Only before a data packet: once the last one is acknowledged the stop command goes
        // out, since the image is then whole and ending the transfer is the quicker way out.
        if (s.m_step == DownloadStep::Data && context.View().StopRequested()) {
            stopped = true;
            break;
        }
        s.m_busy = 1;
        machine.RunStep();
    }
    machine.WriteOver();
    const bool completed = s.m_step == DownloadStep::Done;
    if (s.m_downloadCount > 1)
        context.messages.Show(TextsFor(kind).tooMany, kCaptionBad, MessageIcon::None);
    s.m_blockIndex = 0;
    s.m_packetIndex = 0;
    s.m_busy = 0;
    s.m_step = DownloadStep::Enter;
    context.View().SetFileControlsEnabled(true);
    if (stopped) return ProcedureOutcome::Stopped;
    return completed ? ProcedureOutcome::Completed : ProcedureOutcome::Failed;
}

namespace {

// Download once the precondition holds: `load` fills the image, and a failed load ends the
// procedure before anything is sent, with the path box prompting for a file again.
template <class Load>
ProcedureOutcome DownloadLoaded(UpdaterContext& context, Load&& load) {
    UpdaterState& s = context.state;
    if (load()) {
        s.m_fileReady = 1;
    } else {
        context.SetFilePath(std::string(kTextPathPrompt));
        s.m_fileReady = 0;
    }
    s.m_step = DownloadStep::Enter;
    context.View().SetFileControlsEnabled(false);
    return RunDownloadProcedure(context, ProcedureKind::Download);
}

}  // namespace

ProcedureOutcome OnDownload(UpdaterContext& context) {
    if (!Precondition(context)) return ProcedureOutcome::NotRun;
    return DownloadLoaded(context, [&] { return LoadFirmwareImage(context); });
}

ProcedureOutcome OnDownload(UpdaterContext& context, std::span<const uint8_t> fileBytes) {
    if (!Precondition(context)) return ProcedureOutcome::NotRun;
    return DownloadLoaded(context, [&] { return LoadFirmwareBytes(context, fileBytes); });
}

ProcedureOutcome OnErase(UpdaterContext& context) {
    if (!Precondition(context)) return ProcedureOutcome::NotRun;
    context.image.area.fill(kErasedByte);
    context.state.m_fileReady = 1;
    context.state.m_step = DownloadStep::Enter;
    context.View().SetFileControlsEnabled(false);
    return RunDownloadProcedure(context, ProcedureKind::Erase);
}

}  // namespace irtouch
