#pragma once
// What the viewer makes of a reply: the codes it recognises, and the two results of a reply
// read that are not reply codes. The wire vocabulary itself is link/viewer_protocol.h, shared
// with the simulated controller; which replies to accept is the viewer's own policy.

#include <cstdint>

#include "link/viewer_protocol.h"

namespace irtouch {

// A reply arrived but its header, its code or (for 0x80) its handshake word is not valid.
inline constexpr uint8_t REPLY_INVALID = 0xFE;
// No reply arrived in time, or the device is gone; also every refused stream packet.
inline constexpr uint8_t REPLY_READ_FAILED = 0xFF;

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
