#pragma once
// Hands out a fuzz input front to back. Every take succeeds: past the end it gives zeros, so a
// harness never has to check lengths and every input, however short, is a complete run. Seeds
// are written in the same order the harness takes them, which keeps them readable.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_order.h"

namespace irtouch::fuzz {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_pos >= m_size; }
    size_t Left() const { return m_size - m_pos; }

    uint8_t TakeByte() { return Empty() ? 0 : m_data[m_pos++]; }

    // Low byte first, as every number of ours is stored. A braced list is evaluated in order.
    uint16_t TakeU16() {
        const uint8_t bytes[2] = {TakeByte(), TakeByte()};
        return GetU16(bytes);
    }

    uint32_t TakeU32() {
        const uint8_t bytes[4] = {TakeByte(), TakeByte(), TakeByte(), TakeByte()};
        return GetU32(bytes);
    }

    // Copies up to `count` bytes to `out` and zero-fills the rest.
    void TakeInto(uint8_t* out, size_t count) {
        const size_t n = std::min(count, Left());
        std::copy_n(m_data + m_pos, n, out);
        std::fill(out + n, out + count, uint8_t{0});
        m_pos += n;
    }

    // Up to `count` bytes, fewer at the end of the input.
    std::span<const uint8_t> TakeSpan(size_t count) {
        const size_t n = std::min(count, Left());
        const std::span<const uint8_t> piece(m_data + m_pos, n);
        m_pos += n;
        return piece;
    }

    // The bytes up to the next `separator` (which is consumed) or to the end.
    std::string_view TakeUntil(uint8_t separator) {
        const uint8_t* begin = m_data + m_pos;
        const uint8_t* end = m_data + m_size;
        const uint8_t* stop = std::find(begin, end, separator);
        m_pos = static_cast<size_t>(stop - m_data) + (stop != end ? 1 : 0);
        return {reinterpret_cast<const char*>(begin), static_cast<size_t>(stop - begin)};
    }

    std::span<const uint8_t> TakeRest() { return TakeSpan(Left()); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The input cut at every `separator`: n separators give n + 1 pieces.
inline std::vector<std::string> SplitInput(const uint8_t* data, size_t size, char separator) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (static_cast<char>(data[i]) == separator) {
            pieces.emplace_back();
        } else {
            pieces.back() += static_cast<char>(data[i]);
        }
    }
    return pieces;
}

}  // namespace irtouch::fuzz
