#include "recording/stream_bytes.h"

#include <algorithm>
#include <utility>

namespace irtouch::recording {

namespace {

// A megabyte is some 3 500 records, an hour some 45 blocks; the room left unused at the end of
// a block is less than one record.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;

}  // namespace

void StreamBytes::Append(const uint8_t* data, std::size_t size, uint64_t open) {
    if (m_blocks.empty() ||
        m_blocks.back().bytes.size() + size > m_blocks.back().bytes.capacity()) {
        Block next{open, {}};
        if (!m_blocks.empty()) {
            // The part of a record that has arrived goes with the rest of it.
            Block& last = m_blocks.back();
            const auto from = last.bytes.begin() + static_cast<std::ptrdiff_t>(open - last.start);
            next.bytes.reserve(
                std::max(kBlockSize, static_cast<std::size_t>(last.bytes.end() - from) + size));
            next.bytes.assign(from, last.bytes.end());
            last.bytes.erase(from, last.bytes.end());
            if (last.bytes.empty()) m_blocks.pop_back();
        } else {
            next.bytes.reserve(std::max(kBlockSize, size));
        }
        m_blocks.push_back(std::move(next));
    }
    std::vector<uint8_t>& bytes = m_blocks.back().bytes;
    bytes.insert(bytes.end(), data, data + size);
}

void StreamBytes::Adopt(std::vector<uint8_t> bytes) {
    m_blocks.clear();
    m_blocks.push_back({0, std::move(bytes)});
}

const uint8_t* StreamBytes::At(uint64_t offset) const {
    // The last block whose start is not after `offset`; the newest frames are in the last one.
    auto block = m_blocks.end() - 1;
    if (offset < block->start) {
        block = std::upper_bound(m_blocks.begin(), m_blocks.end(), offset,
                                 [](uint64_t at, const Block& b) { return at < b.start; }) -
                1;
    }
    return block->bytes.data() + (offset - block->start);
}

uint64_t StreamBytes::End() const {
    return m_blocks.empty() ? 0 : m_blocks.back().start + m_blocks.back().bytes.size();
}

uint64_t StreamBytes::Footprint() const {
    uint64_t bytes = m_blocks.capacity() * sizeof(Block);
    for (const Block& block : m_blocks)
        bytes += block.bytes.capacity();
    return bytes;
}

}  // namespace irtouch::recording
