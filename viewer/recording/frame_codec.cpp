#include "viewer/recording/frame_codec.h"

namespace irtouch::recording {

namespace {
// Level 6, zlib's default, gains a few percent over the fastest level on the small differences
// a sensor frame leaves and still takes only microseconds a frame.
constexpr int kLevel = 6;
}  // namespace

FrameEncoder::FrameEncoder() { m_ready = deflateInit(&m_stream, kLevel) == Z_OK; }

FrameEncoder::~FrameEncoder() {
    if (m_ready) deflateEnd(&m_stream);
}

std::size_t FrameEncoder::Deflate(const uint8_t* data, std::size_t size, uint8_t* out,
                                  std::size_t capacity) {
    if (!m_ready || deflateReset(&m_stream) != Z_OK) return 0;
    m_stream.next_in = const_cast<Bytef*>(data);
    m_stream.avail_in = static_cast<uInt>(size);
    m_stream.next_out = out;
    m_stream.avail_out = static_cast<uInt>(capacity);
    const int result = deflate(&m_stream, Z_FINISH);
    if (result != Z_STREAM_END) return 0;  // it did not fit
    const std::size_t written = capacity - m_stream.avail_out;
    return written < capacity ? written : 0;
}

FrameDecoder::FrameDecoder() { m_ready = inflateInit(&m_stream) == Z_OK; }

FrameDecoder::~FrameDecoder() {
    if (m_ready) inflateEnd(&m_stream);
}

bool FrameDecoder::Inflate(const uint8_t* data, std::size_t size, uint8_t* out,
                           std::size_t expected) {
    if (!m_ready || inflateReset(&m_stream) != Z_OK) return false;
    m_stream.next_in = const_cast<Bytef*>(data);
    m_stream.avail_in = static_cast<uInt>(size);
    m_stream.next_out = out;
    m_stream.avail_out = static_cast<uInt>(expected);
    const int result = inflate(&m_stream, Z_FINISH);
    // Exactly `expected` bytes, the stream ended there and every input byte was used.
    return result == Z_STREAM_END && m_stream.avail_out == 0 && m_stream.avail_in == 0;
}

}  // namespace irtouch::recording
