#pragma once
// The bytes of a recording as they arrive, kept for as long as it is open. They are kept in blocks
// of a megabyte rather than in one vector: a vector that grows copies everything it holds and
// keeps up to as much spare room again, where an hour of a stream is tens of megabytes. A block
// is filled and left as it is; what does not fit starts the next one.
//
// The caller says from where the bytes are not yet whole records (the record still arriving, and
// what follows it), and those move to the next block with the new bytes, so a record never
// straddles two blocks and is always read in one piece.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace irtouch::recording {

class StreamBytes {
public:
    // Appends `size` bytes. Those from stream offset `open` on are not yet whole records.
    void Append(const uint8_t* data, std::size_t size, uint64_t open);
    // Takes over a file's bytes as its first block, without copying them.
    void Adopt(std::vector<uint8_t> bytes);
    void Clear() { m_blocks = {}; }

    // The byte at stream `offset` (one that arrived and is kept), followed by the rest of its
    // record, and by every byte kept after it when it lies at or after the `open` offset of the
    // last Append.
    const uint8_t* At(uint64_t offset) const;
    // The stream offset after the last byte kept.
    uint64_t End() const;
    // The memory the blocks take, spare room included.
    uint64_t Footprint() const;

private:
    struct Block {
        uint64_t start;  // the stream offset of its first byte
        std::vector<uint8_t> bytes;
    };

    std::vector<Block> m_blocks;
};

}  // namespace irtouch::recording
