#pragma once
// The 64-byte report that carries every command and every reply, in both programs:
// byte 0 the report id, bytes 1-2 the magic, byte 3 the code, bytes 4-62 the payload and
// byte 63 the checksum (or the builder's fill where no checksum is written).

#include <array>
#include <cstddef>
#include <cstdint>

namespace irtouch {

inline constexpr std::size_t REPORT_SIZE = 64;
inline constexpr uint8_t REPORT_ID = 5;
inline constexpr uint8_t kMagic1 = 'J';
inline constexpr uint8_t kMagic2 = 'W';
inline constexpr uint8_t CHECKSUM_SEED = 0xAA;

inline constexpr std::size_t kCodeOffset = 3;
inline constexpr std::size_t kPayloadOffset = 4;
inline constexpr std::size_t kChecksumOffset = 63;

// A reply's code is its command's with this bit set, in both programs' protocols.
inline constexpr uint8_t kReplyBit = 0x80;

using Report = std::array<uint8_t, REPORT_SIZE>;

// The five ASCII bytes that the handshake command 0x00 carries in bytes 4-8 and that a genuine
// reply 0x80 carries back. Both programs send the same word.
inline constexpr std::array<uint8_t, 5> HandshakeWord = {'I', 'R', 'T', 'O', 'K'};
inline constexpr std::size_t kHandshakeWordOffset = 4;

// 0xAA plus the sum of the first `length` bytes, in 8 bits.
uint8_t ComputeChecksum(const uint8_t* bytes, uint16_t length);

// Fills all 64 bytes with `fill` and writes the header (report id, magic, code).
void BeginReport(uint8_t* report, uint8_t fill, uint8_t code);
inline void BeginReport(Report& report, uint8_t fill, uint8_t code) {
    BeginReport(report.data(), fill, code);
}

// Writes ComputeChecksum over bytes 0-62 into byte 63. Always the last step of building.
void SealReport(uint8_t* report);
inline void SealReport(Report& report) { SealReport(report.data()); }

// Report id 5 and the magic in bytes 1-2.
bool HasReplyHeader(const uint8_t* report);

// The updater's acceptance test: the header and a checksum over bytes 0-62 equal to byte 63.
bool HasValidChecksum(const uint8_t* report);

}  // namespace irtouch
