#include "recording/recording_format.h"

#include <algorithm>

#include <zlib.h>

namespace irtouch::recording {

std::size_t FrameBytesFor(const DeviceInfoBytes& info) {
    const std::size_t channels = std::size_t{GetU16(&info[0])} + GetU16(&info[2]);
    return std::min(channels, kMaxFrameBytes);
}

uint32_t Crc32(const uint8_t* data, std::size_t size) {
    // zlib's table-driven CRC-32 runs at memory speed, which keeps opening a long recording,
    // which checks every record, fast.
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt chunk = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = crc32(crc, data, chunk);
        data += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

}  // namespace irtouch::recording
