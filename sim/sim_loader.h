#pragma once
// The simulated controller's download mode: the loader that answers the download commands and
// writes what it receives into a model of the application region's flash.
//
// The loader sees only commands whose header and checksum the controller has already accepted.
// It refuses a command it cannot take (a data packet out of order, of the wrong length, outside
// the region, or before a start command; a start command with a wrong check byte) by not
// replying at all, as a real loader refuses silently; the host then sees its read time out. A
// refused command changes nothing, so the packet that was due is still due.
//
// The flash keeps what was written for the life of the controller, across mode switches; the
// session that a start command opens lives in the loader's RAM and ends at every restart.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/report_frame.h"
#include "sim/sim_options.h"

namespace irtouch::sim {

// Where the application lives and in which blocks it is written. The fixed layout 0x0200 has the
// parameters that both sides know; 0x0288 takes them from the controller's options and announces
// them in the handshake reply.
struct LoaderRegion {
    uint16_t variant = 0;
    uint32_t blockSize = 0;
    uint32_t start = 0;
    uint32_t length = 0;
};

LoaderRegion RegionOf(const DownloadLayout& layout);

// Why the last command was refused.
enum class LoaderRefusal {
    None,
    BadCheckByte,   // a start command whose byte 16 is not the checksum of bytes 0 to 15
    NoSession,      // a data packet before any start command was accepted
    BadIndex,       // a block beyond the announced image or a packet beyond the block
    OutOfOrder,     // not the packet that is due next
    BadLength,      // 55 bytes, or the rest of the block in its last packet, expected
    OutsideRegion,  // bytes outside the application region or past the announced end address
};

// What the accepted start command announced, and how far the data has come.
struct LoaderSession {
    uint32_t imageLength = 0;
    uint32_t startAddress = 0;
    uint32_t endAddress = 0;
    uint8_t key = 0;  // every data byte arrives XORed with it
    uint64_t blockCount = 0;
    uint32_t packetsPerBlock = 0;
    uint64_t nextBlock = 0;
    uint32_t nextPacket = 0;
    uint64_t packetsWritten = 0;
};

class SimLoader {
public:
    enum class Outcome {
        Reply,         // `reply` holds the answer
        ReplyRestart,  // `reply` holds the answer; then the controller starts its application
        Refused,       // no reply; LastRefusal says why
        Unknown,       // not a download command
    };

    SimLoader(const DownloadLayout& layout, std::string dumpPath);

    // Handles one command that has passed the header and checksum tests; builds the reply, header
    // and payload, but does not seal it.
    Outcome Handle(const Report& command, Report& reply);

    // A restart clears the loader's RAM; the flash stays.
    void Reset() { m_session.reset(); }

    const LoaderRegion& Region() const { return m_region; }
    std::span<const uint8_t> Flash() const { return m_flash; }
    const std::optional<LoaderSession>& Session() const { return m_session; }
    LoaderRefusal LastRefusal() const { return m_lastRefusal; }

private:
    void Handshake(Report& reply) const;
    Outcome Start(const Report& command);
    Outcome Data(const Report& command);
    Outcome Refuse(LoaderRefusal why);
    void WriteDump() const;

    LoaderRegion m_region;
    std::string m_dumpPath;
    std::vector<uint8_t> m_flash;
    std::optional<LoaderSession> m_session;
    LoaderRefusal m_lastRefusal = LoaderRefusal::None;
};

}  // namespace irtouch::sim
