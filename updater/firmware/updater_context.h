#pragma once
// What the updater's procedures share: the window's fields that they read and set (the path and
// its ready flag, the busy flag, Options, the device counts, the download plan), the firmware
// image in memory, the one HID channel and the message seam. The window and the command line
// each hold one context and hand it to the procedures.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "link/hid_channel.h"
#include "updater/firmware/updater_messages.h"

namespace irtouch {

inline constexpr std::size_t kImageAreaSize = 102400;
inline constexpr std::size_t kFirmwareHeaderSize = 1024;
inline constexpr uint8_t kErasedByte = 0xFF;

struct FirmwareImage {
    // The image in the form in which it is sent; every byte past the image reads 0xFF.
    std::array<uint8_t, kImageAreaSize> area;
    // The file's header when it has one; all zero when it has none or the last load failed.
    std::array<uint8_t, kFirmwareHeaderSize> header;

    FirmwareImage() { Clear(); }
    void Clear() {
        area.fill(kErasedByte);
        header.fill(0);
    }
};

enum class DownloadStep : uint8_t { Enter = 0, Ready = 1, Start = 2, Data = 3, Stop = 4, Done = 5,
                                    Failed = 255 };

struct UpdaterState {
    std::string m_filePath;     // the text of the path box
    uint8_t m_fileReady = 0;    // 1: a file was accepted, or the path was edited by hand
    uint8_t m_busy = 0;         // 1 while a download or erase runs
    uint8_t m_optionsChecked = 0;

    uint16_t m_downloadCount = 0;
    uint16_t m_touchCount = 0;
    uint16_t m_quintaCount = 0;
    uint16_t m_ovikCount = 0;

    // The download plan.
    uint32_t m_imageLength = 0;
    uint32_t m_startAddress = 0;
    uint32_t m_endAddress = 0;
    uint32_t m_blockSize = 0;   // of the layout the plan was made for
    uint16_t m_blockCount = 0;
    uint8_t m_packetsPerBlock = 0;
    uint16_t m_totalPackets = 0;
    uint8_t m_dataKey = 0;
    uint16_t m_blockIndex = 0;
    uint16_t m_packetIndex = 0;
    uint16_t m_packetsAcked = 0;
    DownloadStep m_step = DownloadStep::Enter;

    // Clearing the plan also clears the busy flag.
    void ClearPlan() {
        m_imageLength = 0;
        m_startAddress = 0;
        m_endAddress = 0;
        m_blockSize = 0;
        m_blockCount = 0;
        m_packetsPerBlock = 0;
        m_totalPackets = 0;
        m_blockIndex = 0;
        m_packetIndex = 0;
        m_packetsAcked = 0;
        m_busy = 0;
    }
};

// What a procedure shows besides its messages: the progress bar and which of the window's
// controls may be used meanwhile. Every member does nothing by default, for callers that show
// none of it.
class ProcedureView {
public:
    virtual ~ProcedureView() = default;
    // Browse, Download, Erase and the path box, while a procedure runs and after it.
    virtual void SetFileControlsEnabled(bool /*enabled*/) {}
    // Download and Erase alone, when a procedure may not run at all.
    virtual void DisableActions() {}
    virtual void SetProgressRange(uint16_t /*high*/) {}
    virtual void SetProgressPosition(uint16_t /*position*/) {}
    virtual void SetProgressVisible(bool /*visible*/) {}
    // Asked before every data packet: true ends the transfer there, between two packets, so
    // the controller holds whole packets only and stays in download mode.
    virtual bool StopRequested() { return false; }
};

struct UpdaterContext {
    UpdaterContext(HidChannel& hidChannel, UpdaterMessages& messageSeam)
        : channel(hidChannel), messages(messageSeam) {}

    HidChannel& channel;
    UpdaterMessages& messages;
    UpdaterState state;
    FirmwareImage image;
    // Called whenever a procedure changes m_filePath, so the path box shows it; optional.
    std::function<void()> refreshPath;
    ProcedureView* view = nullptr;  // optional
    // Called with true just before a download or an erase first writes to the controller, and
    // with false as soon as that write is over, whichever way it ended, before the box that says
    // how; optional. The updater holds off the system's sleep and shutdown in between.
    std::function<void(bool writing)> onWriting;

    ProcedureView& View() { return view != nullptr ? *view : m_noView; }

    void SetFilePath(std::string path) {
        state.m_filePath = std::move(path);
        if (refreshPath) refreshPath();
    }

private:
    ProcedureView m_noView;
};

}  // namespace irtouch
