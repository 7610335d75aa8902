#pragma once
// Deflating and inflating the payload of a frame record with zlib. Each payload is a raw
// deflate stream of its own, so any record decodes without the ones before it (a difference record
// needs the decoded frame before it, not its stream). The streams are kept and reset between
// records: setting one up costs more than deflating a frame.

#include <cstddef>
#include <cstdint>

#include <zlib.h>

namespace irtouch::recording {

class FrameEncoder {
public:
    FrameEncoder();
    ~FrameEncoder();
    FrameEncoder(const FrameEncoder&) = delete;
    FrameEncoder& operator=(const FrameEncoder&) = delete;

    // Deflates `size` bytes into out[0, capacity); returns the deflated length, or 0 when it
    // would not be shorter than `capacity` (the caller then stores the bytes as they are).
    std::size_t Deflate(const uint8_t* data, std::size_t size, uint8_t* out, std::size_t capacity);

private:
    z_stream m_stream{};
    bool m_ready = false;
};

class FrameDecoder {
public:
    FrameDecoder();
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // Inflates `size` bytes into exactly `expected` bytes at `out`; false when the stream is
    // damaged or does not give exactly that many bytes.
    bool Inflate(const uint8_t* data, std::size_t size, uint8_t* out, std::size_t expected);

private:
    z_stream m_stream{};
    bool m_ready = false;
};

}  // namespace irtouch::recording
