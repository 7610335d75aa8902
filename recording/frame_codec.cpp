#include "recording/frame_codec.h"

namespace irtouch::recording {

namespace {
// Raw deflate streams (RFC 1951): the record's CRC-32 guards them already, so zlib's own header
// and checksum would only add six bytes a frame. Run-length matching only: the differences
// between two sensor frames are noise, in which longer matches are not found, and Huffman codes
// with runs alone come out a sixth smaller than the full search (which spends its bits on
// matches that do not pay) while runs of unchanged channels still shrink to a few bytes.
constexpr int kWindowBits = -15;
constexpr int kMemoryLevel = 8;
}  // namespace

FrameEncoder::FrameEncoder() {
    m_ready = deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kWindowBits, kMemoryLevel,
                           Z_RLE) == Z_OK;
}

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

FrameDecoder::FrameDecoder() { m_ready = inflateInit2(&m_stream, kWindowBits) == Z_OK; }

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
