#pragma once
// The viewer's vocabulary towards the controller: command codes, reply results and the
// time-outs of each exchange.

#include <cstddef>
#include <cstdint>

namespace irtouch {

inline constexpr uint8_t CMD_HANDSHAKE = 0x00;
inline constexpr uint8_t CMD_HELLO = 0x11;
inline constexpr uint8_t CMD_MODE = 0x50;      // 'P'
inline constexpr uint8_t CMD_QUIT = 0x51;      // 'Q'
inline constexpr uint8_t CMD_SETTINGS = 0x52;  // 'R'
inline constexpr uint8_t CMD_PACKET = 0x58;    // 'X'
inline constexpr uint8_t CMD_E_PWR = 0x5E;     // '^'
inline constexpr uint8_t CMD_Z_PWR = 0x5F;     // '_'
inline constexpr uint8_t CMD_E_AGC = 0x64;     // 'd'
inline constexpr uint8_t CMD_Z_AGC = 0x65;     // 'e'

inline constexpr uint8_t kReplyBit = 0x80;
inline constexpr uint8_t REPLY_HANDSHAKE = 0x80;
inline constexpr uint8_t REPLY_HELLO = 0x91;
inline constexpr uint8_t REPLY_MODE = 0xD0;
inline constexpr uint8_t REPLY_SETTINGS = 0xD2;
inline constexpr uint8_t REPLY_PACKET = 0xD8;
inline constexpr uint8_t REPLY_INVALID = 0xFE;
inline constexpr uint8_t REPLY_READ_FAILED = 0xFF;

// Fill of every byte a builder's payload does not name.
inline constexpr uint8_t kCommandFill = 0x00;
inline constexpr uint8_t kPacketRequestFill = 0xFF;

inline constexpr int kCommandWriteTimeoutMs = 1000;
inline constexpr int kPreparedWriteTimeoutMs = 100;
inline constexpr int kReplyTimeoutMs = 2000;
inline constexpr int kPacketReplyTimeoutMs = 3000;

// The device-information notification, WM_USER + 100 on the window side.
inline constexpr unsigned WM_DEVICEINFO = 0x464;

// A frame holds at most this many channels, one byte each.
inline constexpr std::size_t kFrameSize = 4096;

// True for every reply code the viewer recognises (0xD8 is handled separately, per packet).
constexpr bool IsKnownReply(uint8_t code) {
    switch (code) {
        case 0x80: case 0x84: case 0x91: case 0xD0: case 0xD1: case 0xD2:
        case 0xDE: case 0xDF: case 0xE3: case 0xE4: case 0xE5:
            return true;
        default:
            return false;
    }
}

}  // namespace irtouch
