#pragma once
// Command builders for the simulator's tests, written out byte by byte rather than through the
// host's builders, so that the tests check the controller against the wire format itself.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "link/dfu_protocol.h"
#include "link/report_frame.h"
#include "sim/sim_options.h"

namespace irtouch::sim::testing {

// 0xAA plus the first `count` bytes (63 unless told), in 8 bits.
inline uint8_t SumOf(const Report& report, std::size_t count = 63) {
    unsigned sum = 0xAA;
    for (std::size_t i = 0; i < count; ++i) sum += report[i];
    return static_cast<uint8_t>(sum);
}

inline void PutLe(Report& report, std::size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) report[at + i] = static_cast<uint8_t>(value >> (8 * i));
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

// The updater's commands, each with the checksum that every one of them carries: fill 0xFF for
// the switch and download commands, 0x00 for the settings commands.
inline Report DfuCommand(uint8_t code) { return Command(code, true, 0xFF); }

inline Report SettingsCommand(uint8_t code, std::span<const uint8_t> block = {}) {
    Report report = Command(code, false, 0x00);
    for (std::size_t i = 0; i < block.size(); ++i) report[4 + i] = block[i];
    report[63] = SumOf(report);
    return report;
}

inline Report DfuHandshake() {
    Report report = Command(0x00, false, 0xFF);
    const char word[] = "IRTOK";
    for (int i = 0; i < 5; ++i) report[4 + i] = static_cast<uint8_t>(word[i]);
    report[9] = 0x88;
    report[10] = 0x02;
    report[63] = SumOf(report);
    return report;
}

// The start command; its check byte, byte 16, is the key of every data byte that follows.
inline Report StartCommand(uint32_t imageLength, uint32_t start, uint32_t end) {
    Report report = Command(0x01, false, 0xFF);
    PutLe(report, 4, imageLength, 4);
    PutLe(report, 8, start, 4);
    PutLe(report, 12, end, 4);
    report[16] = SumOf(report, 16);
    report[63] = SumOf(report);
    return report;
}

inline Report DataPacket(uint8_t key, uint16_t block, uint8_t packet,
                         std::span<const uint8_t> data) {
    Report report = Command(0x02, false, 0xFF);
    PutLe(report, 4, block, 2);
    report[6] = packet;
    report[7] = static_cast<uint8_t>(data.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        report[8 + i] = static_cast<uint8_t>(data[i] ^ key);
    report[63] = SumOf(report);
    return report;
}

// A host's transfer of `image` in blocks of `blockSize`: every block whole, 55 bytes a packet and
// the rest of the block in its last, 0xFF past the end of the image.
struct Transfer {
    Transfer(std::vector<uint8_t> image, uint32_t blockSize, uint32_t start, uint32_t end)
        : image(std::move(image)), blockSize(blockSize), start(start), end(end) {}

    uint32_t PacketsPerBlock() const { return (blockSize + 54) / 55; }
    uint32_t Blocks() const {
        return static_cast<uint32_t>((image.size() + blockSize - 1) / blockSize);
    }
    Report Start() const { return StartCommand(static_cast<uint32_t>(image.size()), start, end); }
    uint8_t Key() const { return Start()[16]; }

    // The image's bytes of one packet, padded with 0xFF, `length` of them where given.
    std::vector<uint8_t> Bytes(uint32_t block, uint32_t packet, int length = -1) const {
        const uint32_t last = blockSize - 55 * (PacketsPerBlock() - 1);
        const std::size_t count =
            length >= 0 ? static_cast<std::size_t>(length)
                        : (packet + 1 == PacketsPerBlock() ? last : 55);
        std::vector<uint8_t> bytes(count, 0xFF);
        const std::size_t offset = std::size_t{block} * blockSize + std::size_t{packet} * 55;
        for (std::size_t i = 0; i < count; ++i)
            if (offset + i < image.size()) bytes[i] = image[offset + i];
        return bytes;
    }
    Report Packet(uint32_t block, uint32_t packet, int length = -1) const {
        return DataPacket(Key(), static_cast<uint16_t>(block), static_cast<uint8_t>(packet),
                          Bytes(block, packet, length));
    }
    std::vector<Report> Packets() const {
        std::vector<Report> packets;
        for (uint32_t b = 0; b < Blocks(); ++b)
            for (uint32_t p = 0; p < PacketsPerBlock(); ++p) packets.push_back(Packet(b, p));
        return packets;
    }

    std::vector<uint8_t> image;
    uint32_t blockSize;
    uint32_t start;
    uint32_t end;
};

// Image bytes that differ from their neighbours and include 0x00 and 0xFF.
inline std::vector<uint8_t> TestImage(std::size_t length) {
    std::vector<uint8_t> image(length);
    for (std::size_t i = 0; i < length; ++i) image[i] = static_cast<uint8_t>(i * 37 + i / 256);
    return image;
}

// The forced switch's vendor message as a plain write of the whole report, and as the 18 bytes
// that set-output-report carries: the report id, then the report's first 17 bytes.
inline Report ForceDownloadWrite() {
    Report report{};
    report[0] = 7;
    for (std::size_t i = 0; i < 16; ++i) report[1 + i] = dfu::kForceDownloadMessage[i];
    return report;
}

inline std::array<uint8_t, 18> ForceDownloadControl() {
    std::array<uint8_t, 18> bytes{};
    bytes[0] = 7;
    const Report report = ForceDownloadWrite();
    for (std::size_t i = 0; i < 17; ++i) bytes[1 + i] = report[i];
    return bytes;
}

// A reply as the controller builds it: header, payload, zeros, checksum.
inline Report ReplyWith(uint8_t code, std::span<const uint8_t> payload = {}) {
    Report report{};
    report[0] = 5;
    report[1] = 'J';
    report[2] = 'W';
    report[3] = code;
    for (std::size_t i = 0; i < payload.size(); ++i) report[4 + i] = payload[i];
    report[63] = SumOf(report);
    return report;
}

inline constexpr uint16_t kChecked = 0x0100;
inline constexpr uint16_t kPlain = 0x0000;

}  // namespace irtouch::sim::testing
