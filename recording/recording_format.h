#pragma once
// The layout of a recording file (.dircd), as docs/recording-format.md describes it: a header,
// then one self-delimited record per drawn frame, each guarded by a CRC-32. Numbers are
// little-endian. The constants live here together so the writer and the reader cannot disagree.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/byte_order.h"

namespace irtouch::recording {

inline constexpr std::array<uint8_t, 8> kMagic = {'D', 'I', 'R', 'C', 'D', 0x0D, 0x0A, 0x1A};
inline constexpr uint16_t kFormatVersion = 1;

// The device information record carried by reply 0xD2; the viewer's DeviceInfo has this size.
inline constexpr std::size_t kDeviceInfoSize = 56;
using DeviceInfoBytes = std::array<uint8_t, kDeviceInfoSize>;

// A frame holds at most this many channels, one byte each.
inline constexpr std::size_t kMaxFrameBytes = 4096;

// Header: magic, version, header length, start time, framing, reserved, channel counts, device
// variant, DeviceInfo, program version (length byte and text), CRC-32.
inline constexpr std::size_t kHeaderVersionAt = 8;
inline constexpr std::size_t kHeaderLengthAt = 10;
inline constexpr std::size_t kHeaderStartTimeAt = 12;
inline constexpr std::size_t kHeaderFramingAt = 20;
inline constexpr std::size_t kHeaderChannelsAAt = 22;
inline constexpr std::size_t kHeaderChannelsBAt = 24;
inline constexpr std::size_t kHeaderVariantAt = 26;
inline constexpr std::size_t kHeaderDeviceInfoAt = 30;
inline constexpr std::size_t kHeaderProgramAt = kHeaderDeviceInfoAt + kDeviceInfoSize;  // 86
inline constexpr std::size_t kMaxProgramVersion = 64;
inline constexpr std::size_t kMinHeaderSize = kHeaderProgramAt + 1 + 4;
inline constexpr std::size_t kMaxHeaderSize = kMinHeaderSize + kMaxProgramVersion;

// Frame record: kind, flags, milliseconds since the start, frame length, payload length, the
// DeviceInfo when the flags say so, the payload, CRC-32 of all bytes before it.
inline constexpr uint8_t kFrameRecord = 'F';
inline constexpr uint8_t kFlagDeviceInfo = 0x01;  // a DeviceInfo (56 bytes) precedes the payload
inline constexpr uint8_t kFlagDelta = 0x02;       // the payload is the difference to the frame before
inline constexpr uint8_t kFlagDeflated = 0x04;    // the payload is deflated (raw deflate)
inline constexpr uint8_t kKnownFlags = kFlagDeviceInfo | kFlagDelta | kFlagDeflated;
inline constexpr std::size_t kRecordHeadSize = 10;
inline constexpr std::size_t kRecordCrcSize = 4;
// A deflated payload is stored only when it is smaller than the frame, so no payload is longer
// than a frame.
inline constexpr std::size_t kMaxPayload = kMaxFrameBytes;
inline constexpr std::size_t kMaxRecordSize =
    kRecordHeadSize + kDeviceInfoSize + kMaxPayload + kRecordCrcSize;

// Every this many frames, and whenever the frame length changes, a frame is stored whole rather
// than as a difference, so that reaching any frame decodes at most this many records.
inline constexpr uint32_t kKeyFrameInterval = 64;

// Gap record: frames the writer could not take were dropped just before the next frame record,
// which is then stored whole. The same fixed part as a frame record with flags 0 and frame length
// 0; its 4-byte payload counts the frames dropped since the record before; then the CRC-32. A
// stream to a reader slower than the controller (a congested link) carries them, so the far end
// knows what it did not get.
inline constexpr uint8_t kGapRecord = 'G';
inline constexpr uint16_t kGapPayload = 4;

// What the header holds.
struct RecordingHeader {
    int64_t startTimeMs = 0;    // milliseconds since 1970-01-01 UTC
    uint8_t framing = 0;        // 0 plain, 1 checked
    uint16_t channelsA = 0;
    uint16_t channelsB = 0;
    uint32_t deviceVariant = 0;
    DeviceInfoBytes deviceInfo{};
    std::string programVersion;  // at most kMaxProgramVersion bytes

    bool operator==(const RecordingHeader&) const = default;
};

// The bytes a frame of this DeviceInfo holds: one per channel, at most a whole frame.
std::size_t FrameBytesFor(const DeviceInfoBytes& info);

// CRC-32 (the polynomial of zlib, PNG and Ethernet) of `size` bytes.
uint32_t Crc32(const uint8_t* data, std::size_t size);

}  // namespace irtouch::recording
