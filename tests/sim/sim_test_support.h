#pragma once
// Command builders for the simulator's tests, written out byte by byte rather than through the
// host's builders, so that the tests check the controller against the wire format itself.

#include <array>
#include <cstdint>

#include "link/report_frame.h"
#include "sim/sim_options.h"

namespace irtouch::sim::testing {

// 0xAA plus bytes 0-62, in 8 bits.
inline uint8_t SumOf(const Report& report) {
    unsigned sum = 0xAA;
    for (std::size_t i = 0; i < 63; ++i) sum += report[i];
    return static_cast<uint8_t>(sum);
}

inline Report Command(uint8_t code, bool withChecksum, uint8_t fill = 0x00) {
    Report report;
    report.fill(fill);
    report[0] = 5;
    report[1] = 'J';
    report[2] = 'W';
    report[3] = code;
    if (withChecksum) report[63] = SumOf(report);
    return report;
}

inline Report Handshake() {
    Report report = Command(0x00, false);
    const char word[] = "IRTOK";
    for (int i = 0; i < 5; ++i) report[4 + i] = static_cast<uint8_t>(word[i]);
    report[63] = SumOf(report);
    return report;
}

// A stream-packet request as the host sends it in either framing; a Checked one carries a frame
// size the controller does not check.
inline Report PacketRequest(bool checked, uint8_t index, uint8_t length) {
    Report report = Command(0x58, false, 0xFF);
    if (checked) {
        report[4] = 0xEF;
        report[5] = 0xBE;
        report[6] = index;
        report[7] = length;
        report[63] = SumOf(report);
    } else {
        report[4] = index;
        report[5] = length;
    }
    return report;
}

inline ControllerOptions Options(uint16_t variant, SignalOptions signal = {SignalKind::Ramp, 0},
                                 uint16_t channelsA = 100, uint16_t channelsB = 20) {
    ControllerOptions options;
    options.variant = variant;
    options.signal = signal;
    options.channelsA = channelsA;
    options.channelsB = channelsB;
    return options;
}

inline constexpr uint16_t kChecked = 0x0100;
inline constexpr uint16_t kPlain = 0x0000;

}  // namespace irtouch::sim::testing
