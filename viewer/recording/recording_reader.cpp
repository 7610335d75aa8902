/*
 * Loads a whole recording into memory, checks it record by record and builds an index, then
 * rebuilds single frames from that index on demand. Opening verifies checksums, lengths and times
 * but decodes no frame, so data that will not decompress shows up only on reading. A frame stored
 * as differences needs its predecessor, so reading starts at a whole frame and applies records in
 * order, keeping the last result to make forward playback cheap. A record cut off at the end is
 * dropped and its bytes counted, whereas a damaged one makes the open fail.
 */
#include "viewer/recording/recording_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "viewer/recording/frame_codec.h"

namespace irtouch::recording {

// The frame buffer has its full size from the start, so a record that passed the length check on
// opening always fits.
RecordingReader::RecordingReader()
    : m_decoder(std::make_unique<FrameDecoder>()), m_current(kMaxFrameBytes) {}
// Destroying the decoder through its smart pointer needs the complete FrameDecoder type, which
// this source file includes.
RecordingReader::~RecordingReader() = default;
RecordingReader::RecordingReader(RecordingReader&&) noexcept = default;
RecordingReader& RecordingReader::operator=(RecordingReader&&) noexcept = default;

// Drops whatever was indexed so far, so a refused file offers no frames. Returning false lets
// callers report and leave in one statement.
bool RecordingReader::Refuse(const std::string& why) {
    m_error = m_name + ": " + why;
    m_frames.clear();
    m_infos.clear();
    m_bytes.clear();
    return false;
}

bool RecordingReader::Open(const std::string& path) {
    m_name = path;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return Refuse(std::strerror(errno));
    std::vector<uint8_t> bytes;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // ftell reports failure as a negative value, which must be caught before the cast turns it
    // into a huge size.
    if (size < 0) {
        std::fclose(file);
        return Refuse("cannot tell its size (not a regular file?)");
    }
    bytes.resize(static_cast<std::size_t>(size));
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    // The error flag has to be read while the file is still open.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return Refuse("read error");
    // A read that ends early without an error keeps only the bytes that arrived; a missing tail is
    // then handled like any cut-off recording.
    bytes.resize(got);
    return OpenBytes(std::move(bytes), path);
}

// On success sets offset to the first record, just past the header. The length is checked against
// its limits and the file size before it is used to locate the checksum.
bool RecordingReader::ParseHeader(std::size_t& offset) {
    const std::vector<uint8_t>& b = m_bytes;
    if (b.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), b.begin()))
        return Refuse("not a recording (it does not begin as a .dircd file does)");
    if (b.size() < kHeaderLengthAt + 2) return Refuse("the header is cut short");
    const uint16_t version = GetU16(&b[kHeaderVersionAt]);
    if (version != kFormatVersion)
        return Refuse("recording format version " + std::to_string(version) +
                      ", this program reads version " + std::to_string(kFormatVersion));
    const std::size_t length = GetU16(&b[kHeaderLengthAt]);
    if (length < kMinHeaderSize || length > kMaxHeaderSize)
        return Refuse("the header length " + std::to_string(length) + " is impossible");
    if (b.size() < length) return Refuse("the header is cut short");
    // The last four header bytes hold the checksum of all those before them.
    if (Crc32(b.data(), length - 4) != GetU32(&b[length - 4]))
        return Refuse("the header is damaged (its CRC-32 does not match)");
    const std::size_t versionLength = b[kHeaderProgramAt];
    // The minimum size is a header with an empty program version, so each character of that text
    // adds exactly one byte.
    if (kMinHeaderSize + versionLength != length)
        return Refuse("the header's program version does not fit its length");

    RecordingHeader& h = m_header;
    // The low half comes first. Both are widened before the shift, since shifting a 32-bit value
    // by 32 is undefined.
    h.startTimeMs = static_cast<int64_t>(uint64_t{GetU32(&b[kHeaderStartTimeAt])} |
                                         (uint64_t{GetU32(&b[kHeaderStartTimeAt + 4])} << 32));
    h.framing = b[kHeaderFramingAt];
    h.channelsA = GetU16(&b[kHeaderChannelsAAt]);
    h.channelsB = GetU16(&b[kHeaderChannelsBAt]);
    h.deviceVariant = GetU32(&b[kHeaderVariantAt]);
    std::copy_n(&b[kHeaderDeviceInfoAt], kDeviceInfoSize, h.deviceInfo.begin());
    h.programVersion.assign(reinterpret_cast<const char*>(&b[kHeaderProgramAt + 1]), versionLength);
    offset = length;
    return true;
}

bool RecordingReader::OpenBytes(std::vector<uint8_t> bytes, const std::string& name) {
    m_name = name;
    m_error.clear();
    m_frames.clear();
    m_infos.clear();
    m_lostBytes = 0;
    // The frame buffer may still hold a frame of the recording opened before, which must not serve
    // as a base for this one.
    m_currentIndex = SIZE_MAX;
    m_header = {};
    m_bytes = std::move(bytes);
    std::size_t offset = 0;
    if (!ParseHeader(offset)) return false;
    // Entry 0 is the header's device information, so frames before the first record that carries
    // its own refer to it. If the third record brings new information, frames 0 and 1 use entry 0,
    // and frame 2 onwards entry 1.
    m_infos.push_back(m_header.deviceInfo);

    const std::size_t size = m_bytes.size();
    const uint8_t* b = m_bytes.data();
    // Frames an hour at 40 a second; a longer file grows the index as it goes.
    m_frames.reserve(std::min<std::size_t>(size / (kRecordHeadSize + kRecordCrcSize), 150000));
    uint32_t key = 0;
    uint32_t lastMs = 0;
    while (offset < size) {
        const auto frameNumber = [&] { return "frame record " + std::to_string(m_frames.size() + 1); };
        // A record whose fixed part is not all there was cut short: nothing after it can be.
        if (size - offset < kRecordHeadSize) break;
        const uint8_t* r = b + offset;
        if (r[0] != kFrameRecord)
            return Refuse(frameNumber() + " at byte " + std::to_string(offset) +
                          " is damaged (unknown record kind)");
        const uint8_t flags = r[1];
        if ((flags & ~kKnownFlags) != 0)
            return Refuse(frameNumber() + " at byte " + std::to_string(offset) +
                          " is damaged (unknown flags)");
        const uint32_t ms = GetU32(r + 2);
        const std::size_t length = GetU16(r + 6);
        const std::size_t payload = GetU16(r + 8);
        // A payload that is not deflated is later copied by frame length, so the two lengths must
        // agree.
        if (length > kMaxFrameBytes || payload > kMaxPayload ||
            (!(flags & kFlagDeflated) && payload != length))
            return Refuse(frameNumber() + " at byte " + std::to_string(offset) +
                          " is damaged (impossible length)");
        const std::size_t info = (flags & kFlagDeviceInfo) ? kDeviceInfoSize : 0;
        const std::size_t total = kRecordHeadSize + info + payload + kRecordCrcSize;
        if (size - offset < total) break;  // cut short
        const std::size_t covered = total - kRecordCrcSize;
        // The checksum covers the fixed part, the optional device information and the payload.
        if (Crc32(r, covered) != GetU32(r + covered))
            return Refuse(frameNumber() + " at byte " + std::to_string(offset) +
                          " is damaged (its CRC-32 does not match)");
        const bool delta = (flags & kFlagDelta) != 0;
        // Differences are added byte by byte to the previous frame, so the first record must be
        // whole and the length can change only at a whole frame.
        if (delta && (m_frames.empty() || m_frames.back().length != length))
            return Refuse(frameNumber() + " at byte " + std::to_string(offset) +
                          " is damaged (a difference to a frame of another length)");
        // Equal times are allowed. FrameAtTime relies on this order for its binary search.
        if (ms < lastMs)
            return Refuse(frameNumber() + " at byte " + std::to_string(offset) +
                          " is damaged (its time goes back)");
        if (info != 0) {
            DeviceInfoBytes record;
            std::copy_n(r + kRecordHeadSize, kDeviceInfoSize, record.begin());
            m_infos.push_back(record);
        }
        const uint32_t index = static_cast<uint32_t>(m_frames.size());
        // Difference records inherit the latest whole frame: whole, difference, difference, whole,
        // difference gives keys 0, 0, 0, 3, 3.
        if (!delta) key = index;
        // The whole-frame records are what a seek starts from; a writer that never wrote one
        // would make a seek decode the whole file, so such a file is refused.
        if (index - key > kKeyFrameInterval * 4)
            return Refuse(frameNumber() + " at byte " + std::to_string(offset) +
                          " is damaged (too long a run of difference records)");
        m_frames.push_back({offset, ms, key, static_cast<uint32_t>(m_infos.size() - 1),
                            static_cast<uint16_t>(length), static_cast<uint16_t>(payload), flags});
        lastMs = ms;
        offset += total;
    }
    // Zero when the last record ends exactly at the end of the file. A header with no records
    // after it opens successfully with no frames.
    m_lostBytes = size - offset;
    return true;
}

// The index must be below the number of frames; it is not checked. The reference lasts until
// another recording is opened.
const DeviceInfoBytes& RecordingReader::DeviceInfoAt(std::size_t index) const {
    return m_infos[m_frames[index].infoIndex];
}

// Finds the first frame at or after the given time, or the last frame if the time lies beyond the
// end. With frames at 0, 25 and 50 ms, 30 gives index 2 and so does 90. An empty recording gives
// 0, which is then not a valid index.
std::size_t RecordingReader::FrameAtTime(uint32_t ms) const {
    if (m_frames.empty()) return 0;
    const auto it = std::lower_bound(m_frames.begin(), m_frames.end(), ms,
                                     [](const FrameEntry& e, uint32_t t) { return e.ms < t; });
    return it == m_frames.end() ? m_frames.size() - 1
                                : static_cast<std::size_t>(it - m_frames.begin());
}

// For a difference record the buffer must hold exactly frame index - 1. After a failure its
// contents cannot be relied on.
bool RecordingReader::DecodeRecord(std::size_t index, uint8_t* frame) {
    const FrameEntry& e = m_frames[index];
    const uint8_t* payload = m_bytes.data() + e.offset + kRecordHeadSize +
                             ((e.flags & kFlagDeviceInfo) ? kDeviceInfoSize : 0);
    const bool delta = (e.flags & kFlagDelta) != 0;
    // A difference is decoded next to the frame before it, which `frame` holds.
    uint8_t differences[kMaxFrameBytes];
    uint8_t* target = delta ? differences : frame;
    if (e.flags & kFlagDeflated) {
        if (!m_decoder->Inflate(payload, e.payload, target, e.length)) {
            m_error = m_name + ": frame " + std::to_string(index + 1) +
                      " is damaged (its data does not decode)";
            return false;
        }
    } else {
        std::memcpy(target, payload, e.length);
    }
    // The sum wraps modulo 256, so a difference can also lower a value: 250 plus 10 gives 4.
    if (delta)
        for (std::size_t i = 0; i < e.length; ++i)
            frame[i] = static_cast<uint8_t>(frame[i] + differences[i]);
    return true;
}

// The output needs room for the frame's length and is written only on success.
bool RecordingReader::ReadFrame(std::size_t index, uint8_t* out) {
    if (index >= m_frames.size()) {
        m_error = m_name + ": no frame " + std::to_string(index + 1) + " (it has " +
                  std::to_string(m_frames.size()) + ")";
        return false;
    }
    const std::size_t key = m_frames[index].keyIndex;
    // Go on from the frame decoded last when it lies on the way; otherwise from the key frame.
    std::size_t from = key;
    // With key 100 and frame 103 decoded last, asking for 105 applies just 104 and 105. Asking for
    // 102 starts again at 100, because differences cannot be undone. Asking for 103 again decodes
    // nothing and only copies.
    if (m_currentIndex != SIZE_MAX && m_currentIndex >= key && m_currentIndex <= index) {
        from = m_currentIndex + 1;
    } else if (!DecodeRecord(key, m_current.data())) {
        m_currentIndex = SIZE_MAX;
        return false;
    } else {
        from = key + 1;
    }
    for (std::size_t i = from; i <= index; ++i) {
        if (!DecodeRecord(i, m_current.data())) {
            // The buffer may be half updated, so the next read has to start from a key frame.
            m_currentIndex = SIZE_MAX;
            return false;
        }
    }
    m_currentIndex = index;
    std::memcpy(out, m_current.data(), m_frames[index].length);
    return true;
}

}  // namespace irtouch::recording
