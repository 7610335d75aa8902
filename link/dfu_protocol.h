#pragma once
// The updater's vocabulary towards the controller, in normal mode and in download mode: command
// codes and fills, time-outs, the layout that the handshake reply announces, the fields of the
// start and data commands, and the vendor message that forces a controller into download mode.
// The updater and the simulated controller both build on this one header, so the two cannot
// drift apart.
//
// The viewer has its own commands of the same values (a handshake is 0x00 in both, in
// link/viewer_protocol.h); these live in their own namespace so that both sets can be named in
// one file.

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/report_frame.h"

namespace irtouch::dfu {

inline constexpr uint8_t CMD_HANDSHAKE = 0x00;
inline constexpr uint8_t CMD_START_DOWNLOAD = 0x01;
inline constexpr uint8_t CMD_DATA_PACKET = 0x02;
inline constexpr uint8_t CMD_STOP_DOWNLOAD = 0x03;
inline constexpr uint8_t CMD_ENTER_DOWNLOAD = 0x10;
inline constexpr uint8_t CMD_WRITE_SETTINGS = 0x6B;
inline constexpr uint8_t CMD_READ_SETTINGS = 0x6C;
inline constexpr uint8_t CMD_READ_DEFAULTS = 0x6E;

// A reply's code is the command's with this bit set; the bit is the report frame's, shared with
// the viewer's protocol.
using irtouch::kReplyBit;
// What the reply reader returns when no reply arrived or the one that did fails the test.
inline constexpr uint8_t NO_REPLY = 0xFF;

// Fill of every byte that a command's payload does not name.
inline constexpr uint8_t kCommandFill = 0xFF;   // handshake, start, data, stop, enter
inline constexpr uint8_t kSettingsFill = 0x00;  // the three settings commands

inline constexpr int kTransferTimeoutMs = 800;  // every command write and reply read
inline constexpr int kForceWriteTimeoutMs = 100;

// The handshake carries the protocol version 0x0288 in bytes 9 and 10, low byte first.
inline constexpr std::size_t kHandshakeVersionOffset = 9;
inline constexpr uint16_t kHandshakeVersion = 0x0288;

// SettingsBlock: report bytes 4 to 62 of the replies 0xEC and 0xEE and of the write command.
inline constexpr std::size_t kSettingsOffset = 4;
inline constexpr std::size_t kSettingsSize = 59;
// Connect with Options rewrites two report bytes of the current settings before the switch.
inline constexpr std::size_t kOptionsByteA = 30;
inline constexpr uint8_t kOptionsValueA = 0x00;
inline constexpr std::size_t kOptionsByteB = 31;
inline constexpr uint8_t kOptionsValueB = 0x03;

// DeviceLayout: fields of the reply 0x80 in download mode (little-endian).
inline constexpr std::size_t kLayoutVariantOffset = 9;     // u16
inline constexpr std::size_t kLayoutBlockSizeOffset = 35;  // u32
inline constexpr std::size_t kLayoutAppStartOffset = 55;   // u32
inline constexpr std::size_t kLayoutAppLengthOffset = 59;  // u32
inline constexpr uint16_t kLayoutFixed = 0x0200;
inline constexpr uint16_t kLayoutAnnounced = 0x0288;
// The fixed layout's parameters, known to both sides.
inline constexpr uint32_t kFixedBlockSize = 1024;
inline constexpr uint32_t kFixedStartAddress = 0x08003000;
inline constexpr uint32_t kFixedEndAddress = 0x0801F800;
inline constexpr uint32_t kFixedMaxImageLength = 0x1C800;

// CMD_START_DOWNLOAD payload (little-endian); byte 16 is the check byte over bytes 0 to 15,
// which is also the key that every data byte is XORed with.
inline constexpr std::size_t kStartLengthOffset = 4;
inline constexpr std::size_t kStartAddressOffset = 8;
inline constexpr std::size_t kStartEndOffset = 12;
inline constexpr std::size_t kStartKeyOffset = 16;

// CMD_DATA_PACKET fields.
inline constexpr std::size_t kDataBlockOffset = 4;   // u16
inline constexpr std::size_t kDataPacketOffset = 6;  // u8, the packet index's low byte
inline constexpr std::size_t kDataLengthOffset = 7;  // u8
inline constexpr std::size_t kDataOffset = 8;
inline constexpr std::size_t kPacketDataSize = 55;

// ForceDownloadReport: report id 7, no magic and no checksum; bytes 1 to 16 carry this vendor
// message, bytes 17 to 63 are 0. A controller in normal mode that receives it switches to
// download mode without replying. The text is ours: sixteen ASCII bytes that no command report
// can start with (a command report's byte 1 is always 'J').
inline constexpr uint8_t FORCE_DOWNLOAD_REPORT_ID = 7;
inline constexpr std::array<uint8_t, 16> kForceDownloadMessage = {
    'E', 'N', 'T', 'E', 'R', '-', 'D', 'O', 'W', 'N', 'L', 'O', 'A', 'D', '!', '!'};
inline constexpr std::size_t kForceDownloadMessageOffset = 1;
// Connect hands the control pipe the report id followed by the first 17 bytes of the report.
inline constexpr std::size_t kForceSetOutputLength = 17;

}  // namespace irtouch::dfu
