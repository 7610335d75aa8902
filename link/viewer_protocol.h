#pragma once
// The viewer's vocabulary towards the controller in normal mode: command and reply codes, fills,
// time-outs, the two framings and where each puts a stream packet's fields, the settings record
// that commands 0x52 and replies 0xD2 carry, and the size of a frame. The viewer and the
// simulated controller both build on this one header, so the two cannot drift apart.
//
// These names live in namespace irtouch itself; the updater's commands share some values (a
// handshake is 0x00 in both) and therefore live in irtouch::dfu (link/dfu_protocol.h).

#include <cstddef>
#include <cstdint>

#include "link/report_frame.h"

namespace irtouch {

inline constexpr uint8_t CMD_HANDSHAKE = 0x00;
inline constexpr uint8_t CMD_HELLO = 0x11;
inline constexpr uint8_t CMD_MODE = 0x50;      // 'P', starts streaming
inline constexpr uint8_t CMD_QUIT = 0x51;      // 'Q', stops streaming
inline constexpr uint8_t CMD_SETTINGS = 0x52;  // 'R', reads or writes the settings record
inline constexpr uint8_t CMD_PACKET = 0x58;    // 'X', requests one stream packet
inline constexpr uint8_t CMD_E_PWR = 0x5E;     // '^', one power step up
inline constexpr uint8_t CMD_Z_PWR = 0x5F;     // '_', one power step down
inline constexpr uint8_t CMD_E_AGC = 0x64;     // 'd', one gain step up
inline constexpr uint8_t CMD_Z_AGC = 0x65;     // 'e', one gain step down

inline constexpr uint8_t REPLY_HANDSHAKE = CMD_HANDSHAKE | kReplyBit;
inline constexpr uint8_t REPLY_HELLO = CMD_HELLO | kReplyBit;
inline constexpr uint8_t REPLY_MODE = CMD_MODE | kReplyBit;
inline constexpr uint8_t REPLY_SETTINGS = CMD_SETTINGS | kReplyBit;
inline constexpr uint8_t REPLY_PACKET = CMD_PACKET | kReplyBit;
static_assert(REPLY_HANDSHAKE == 0x80 && REPLY_HELLO == 0x91 && REPLY_MODE == 0xD0 &&
              REPLY_SETTINGS == 0xD2 && REPLY_PACKET == 0xD8);

// Fill of every byte that a command's payload does not name.
inline constexpr uint8_t kCommandFill = 0x00;
inline constexpr uint8_t kPacketRequestFill = 0xFF;

inline constexpr int kCommandWriteTimeoutMs = 1000;
inline constexpr int kPreparedWriteTimeoutMs = 100;  // the window's settings, power and gain
inline constexpr int kReplyTimeoutMs = 2000;
inline constexpr int kPacketReplyTimeoutMs = 3000;   // the longest the host waits for a reply

// The reply 0x80 carries the DeviceVariant (u16) right after the handshake word; it selects the
// framing of everything that follows.
inline constexpr std::size_t kHandshakeVariantOffset = kHandshakeWordOffset + HandshakeWord.size();

// The viewer's framing, chosen by the DeviceVariant of the last 0x80 reply. In checked framing
// every command carries a checksum; in plain framing only the handshake and hello commands do,
// and a stream packet's reply uses byte 63 for data.
enum class FramingMode { Plain, Checked };

constexpr FramingMode FramingFor(uint32_t deviceVariant) {
    return (deviceVariant == 0 || deviceVariant == 0xFFFF) ? FramingMode::Plain
                                                           : FramingMode::Checked;
}

// A frame holds at most this many channels, one byte each: the host's frame buffer and the
// controller's are this size, and only channels that fit are ever requested or served.
inline constexpr std::size_t kFrameSize = 4096;

// Data bytes per stream packet in each framing.
inline constexpr uint8_t kCheckedPacketSize = 55;
inline constexpr uint8_t kPlainPacketSize = 58;

constexpr uint8_t PacketSizeFor(FramingMode mode) {
    return mode == FramingMode::Checked ? kCheckedPacketSize : kPlainPacketSize;
}

// Where a packet request 0x58 and its reply 0xD8 carry the packet index and length, and where
// the reply's data starts. The reply echoes index and length at the request's offsets. In
// checked framing both also carry the frame size (u16) first, at kPacketFrameSizeOffset: the
// host's channel count in the request, the controller's in the reply.
struct PacketFields {
    std::size_t index;
    std::size_t length;
    std::size_t data;
};
inline constexpr PacketFields kCheckedPacketFields{6, 7, 8};
inline constexpr PacketFields kPlainPacketFields{4, 5, 6};
inline constexpr std::size_t kPacketFrameSizeOffset = kPayloadOffset;

constexpr PacketFields PacketFieldsFor(FramingMode framing) {
    return framing == FramingMode::Checked ? kCheckedPacketFields : kPlainPacketFields;
}

// A checked packet leaves byte 63 to the checksum; a plain one fills the report to its end.
static_assert(kCheckedPacketFields.data + kCheckedPacketSize == kChecksumOffset);
static_assert(kPlainPacketFields.data + kPlainPacketSize == REPORT_SIZE);
static_assert(kPacketFrameSizeOffset + 2 == kCheckedPacketFields.index);
// A frame's packets are counted and indexed in one byte.
static_assert(kFrameSize / kCheckedPacketSize + 1 <= 0xFF);

// The settings record: report bytes 4-59 of command 0x52 and reply 0xD2, the viewer's
// DeviceInfo. A command whose record is all zeros asks for the controller's record; any other
// writes it, except the channel counts and the base line, which stay the controller's own.
inline constexpr std::size_t kSettingsRecordOffset = kPayloadOffset;
inline constexpr std::size_t kSettingsRecordSize = 56;
// Fields, as record bytes.
inline constexpr std::size_t kRecordChannelsA = 0;       // u16
inline constexpr std::size_t kRecordChannelsB = 2;       // u16
inline constexpr std::size_t kRecordBaseLine = 4;        // 0 until the controller is configured
inline constexpr std::size_t kRecordFirstWritable = 5;   // a write stores bytes 5-55
inline constexpr std::size_t kRecordReldiffOn = 6;
inline constexpr std::size_t kRecordReldiffCode = 7;
inline constexpr std::size_t kRecordAbsdiffOn = 8;
inline constexpr std::size_t kRecordAbsdiffValue = 9;
inline constexpr std::size_t kRecordAbsOn = 10;
inline constexpr std::size_t kRecordAbsValue = 11;
inline constexpr std::size_t kRecordXo = 12;
inline constexpr std::size_t kRecordYo = 13;
inline constexpr std::size_t kRecordOutputSelect = 32;  // the controller's view of the signal

static_assert(kSettingsRecordOffset + kSettingsRecordSize <= kChecksumOffset);
static_assert(kRecordOutputSelect < kSettingsRecordSize);

}  // namespace irtouch
