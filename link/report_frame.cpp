/*
 * Stamps and checks 64-byte reports in the caller's buffer: BeginReport overwrites everything, so
 * the payload goes in after it and before SealReport, whose sum HasValidChecksum computes again.
 */
#include "link/report_frame.h"

#include <cstring>

namespace irtouch {

uint8_t ComputeChecksum(const uint8_t* bytes, uint16_t length) {
    uint8_t sum = CHECKSUM_SEED;
    // The sum wraps at 256: the header bytes 5, 0x4A and 0x57 take the seed 0xAA to 0x150, kept as
    // 0x50.
    for (uint16_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

void BeginReport(uint8_t* report, uint8_t fill, uint8_t code) {
    std::memset(report, fill, REPORT_SIZE);
    report[0] = REPORT_ID;
    report[1] = kMagic1;
    report[2] = kMagic2;
    report[kCodeOffset] = code;
}

void SealReport(uint8_t* report) {
    report[kChecksumOffset] = ComputeChecksum(report, kChecksumOffset);
}

bool HasReplyHeader(const uint8_t* report) {
    return report[0] == REPORT_ID && report[1] == kMagic1 && report[2] == kMagic2;
}

bool HasValidChecksum(const uint8_t* report) {
    return HasReplyHeader(report) &&
           ComputeChecksum(report, kChecksumOffset) == report[kChecksumOffset];
}

}  // namespace irtouch
