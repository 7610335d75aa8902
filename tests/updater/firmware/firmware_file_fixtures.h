#pragma once
// Firmware files of a given shape for the parser's and the loader's tests. The offsets are
// written out here rather than taken from the header table, so that a wrong table shows.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/report_frame.h"
#include "platform/byte_order.h"

namespace irtouch::testing {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, std::size_t at, uint16_t v) { PutU16(b.data() + at, v); }
inline void Put32(Bytes& b, std::size_t at, uint32_t v) { PutU32(b.data() + at, v); }

// A header file with `bodyLength` body bytes of a pattern, both check bytes right for
// `headerLength`.
inline Bytes HeaderFile(std::size_t bodyLength, uint16_t headerLength = 1024) {
    Bytes file(1024 + bodyLength);
    uint32_t noise = 12345;  // no period that a 16-bit count could hide
    for (uint8_t& b : file) {
        noise = noise * 1103515245u + 12345u;
        b = static_cast<uint8_t>(noise >> 16);
    }
    Put16(file, 68, 0x0200);
    Put16(file, 70, headerLength);
    file[1022] = ComputeChecksum(file.data(), static_cast<uint16_t>(headerLength - 2));
    file[1023] = ComputeChecksum(file.data() + 1024, static_cast<uint16_t>(bodyLength));
    return file;
}

inline Bytes PlainFile(std::size_t size) {
    Bytes file(size);
    for (std::size_t i = 0; i < size; ++i) file[i] = static_cast<uint8_t>(i % 251);
    return file;
}

}  // namespace irtouch::testing
