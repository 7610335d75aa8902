#include "recording/recording_reader.h"

#include "platform/file_open.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "recording/frame_codec.h"

namespace irtouch::recording {

RecordingReader::RecordingReader()
    : m_decoder(std::make_unique<FrameDecoder>()), m_current(kMaxFrameBytes) {}

RecordingReader::~RecordingReader() { Release(); }

RecordingReader::RecordingReader(RecordingReader&& other) noexcept
    : m_decoder(std::make_unique<FrameDecoder>()) {
    *this = std::move(other);
}

RecordingReader& RecordingReader::operator=(RecordingReader&& other) noexcept {
    if (this == &other) return *this;
    Release();
    m_name = std::move(other.m_name);
    m_error = std::move(other.m_error);
    // A moved vector keeps its buffer: m_data stays valid.
    m_owned = std::move(other.m_owned);
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_header = std::move(other.m_header);
    m_frames = std::move(other.m_frames);
    m_infos = std::move(other.m_infos);
    m_lostBytes = other.m_lostBytes;
    m_damageNote = std::move(other.m_damageNote);
    std::swap(m_decoder, other.m_decoder);
    m_current = std::move(other.m_current);
    m_current.resize(kMaxFrameBytes);
    m_currentIndex = std::exchange(other.m_currentIndex, SIZE_MAX);
    return *this;
}

void RecordingReader::Release() {
    m_owned.clear();
    m_data = nullptr;
    m_size = 0;
}

bool RecordingReader::Refuse(const std::string& why) {
    m_error = m_name + ": " + why;
    m_frames.clear();
    m_infos.clear();
    Release();
    return false;
}

bool RecordingReader::Open(const std::string& path) {
    // The file is read into memory rather than mapped: a mapped file that another program cuts
    // short (or that this one empties by writing a report over it) would end the process with
    // SIGBUS at the next frame shown, and a read copy cannot change under the reader.
    Release();
    m_name = path;
    // A named pipe given as the file is refused as not a regular file rather than waited on.
    std::string why;
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, why);
    if (!bytes) return Refuse(why);
    return OpenBytes(std::move(*bytes), path);
}

bool RecordingReader::OpenBytes(std::vector<uint8_t> bytes, const std::string& name) {
    Release();
    m_name = name;
    m_owned = std::move(bytes);
    m_data = m_owned.data();
    m_size = m_owned.size();
    return Index();
}

bool RecordingReader::ParseHeader(std::size_t& offset) {
    const uint8_t* b = m_data;
    const std::size_t size = m_size;
    if (size < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), b))
        return Refuse("not a recording (it does not begin as a .dircd file does)");
    if (size < kHeaderLengthAt + 2) return Refuse("the header is cut short");
    const uint16_t version = GetU16(&b[kHeaderVersionAt]);
    if (version != kFormatVersion)
        return Refuse("recording format version " + std::to_string(version) +
                      ", this program reads version " + std::to_string(kFormatVersion));
    const std::size_t length = GetU16(&b[kHeaderLengthAt]);
    if (length < kMinHeaderSize || length > kMaxHeaderSize)
        return Refuse("the header length " + std::to_string(length) + " is impossible");
    if (size < length) return Refuse("the header is cut short");
    if (Crc32(b, length - 4) != GetU32(&b[length - 4]))
        return Refuse("the header is damaged (its CRC-32 does not match)");
    const std::size_t versionLength = b[kHeaderProgramAt];
    if (kMinHeaderSize + versionLength != length)
        return Refuse("the header's program version does not fit its length");

    RecordingHeader& h = m_header;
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

bool RecordingReader::Index() {
    m_error.clear();
    m_frames.clear();
    m_infos.clear();
    m_lostBytes = 0;
    m_damageNote.clear();
    m_currentIndex = SIZE_MAX;
    m_header = {};
    std::size_t offset = 0;
    if (!ParseHeader(offset)) return false;
    m_infos.push_back(m_header.deviceInfo);

    const std::size_t size = m_size;
    const uint8_t* b = m_data;
    // The smallest record is 14 bytes; an hour at 40 frames a second is 144 000 records.
    m_frames.reserve(std::min<std::size_t>(size / (kRecordHeadSize + kRecordCrcSize), 150000));
    uint32_t key = 0;
    uint32_t lastMs = 0;
    while (offset < size) {
        // The frames before a damaged record are sound (each has its own CRC-32), and nothing
        // after it can be trusted to start where its length says: the recording ends there.
        const auto damaged = [&](const char* what) {
            m_damageNote = "frame record " + std::to_string(m_frames.size() + 1) + " at byte " +
                           std::to_string(offset) + " is damaged (" + what + "); the " +
                           std::to_string(size - offset) + " bytes from there on are left out";
        };
        // A record whose fixed part is not all there was cut short: nothing after it can be.
        if (size - offset < kRecordHeadSize) break;
        const uint8_t* r = b + offset;
        // Zeros from here to the end: the file grew before its data reached the disk (a crash
        // or a power cut); that is a file cut short as well.
        if (r[0] == 0 && std::all_of(r, b + size, [](uint8_t x) { return x == 0; })) break;
        if (r[0] != kFrameRecord) {
            damaged("unknown record kind");
            break;
        }
        const uint8_t flags = r[1];
        if ((flags & ~kKnownFlags) != 0) {
            damaged("unknown flags");
            break;
        }
        const uint32_t ms = GetU32(r + 2);
        const std::size_t length = GetU16(r + 6);
        const std::size_t payload = GetU16(r + 8);
        if (length > kMaxFrameBytes || payload > kMaxPayload ||
            (!(flags & kFlagDeflated) && payload != length)) {
            damaged("impossible length");
            break;
        }
        const std::size_t info = (flags & kFlagDeviceInfo) ? kDeviceInfoSize : 0;
        const std::size_t total = kRecordHeadSize + info + payload + kRecordCrcSize;
        if (size - offset < total) break;  // cut short
        const bool delta = (flags & kFlagDelta) != 0;
        if (delta && (m_frames.empty() || m_frames.back().length != length)) {
            damaged("a difference to a frame of another length");
            break;
        }
        if (ms < lastMs) {
            damaged("its time goes back");
            break;
        }
        const uint32_t index = static_cast<uint32_t>(m_frames.size());
        if (!delta) key = index;
        // The whole-frame records are what a seek starts from; a writer that never wrote one
        // would make a seek decode the whole file, so the recording ends before such a run.
        if (index - key > kKeyFrameInterval * 4) {
            damaged("too long a run of differences");
            break;
        }
        if (info != 0) {
            DeviceInfoBytes record;
            std::copy_n(r + kRecordHeadSize, kDeviceInfoSize, record.begin());
            m_infos.push_back(record);
        }
        m_frames.push_back({offset, ms, key, static_cast<uint32_t>(m_infos.size() - 1),
                            static_cast<uint16_t>(length), static_cast<uint16_t>(payload), flags});
        lastMs = ms;
        offset += total;
    }
    m_lostBytes = m_damageNote.empty() ? size - offset : 0;
    return true;
}

const DeviceInfoBytes& RecordingReader::DeviceInfoAt(std::size_t index) const {
    return m_infos[m_frames[index].infoIndex];
}

std::size_t RecordingReader::FrameAtTime(uint32_t ms) const {
    if (m_frames.empty()) return 0;
    const auto it = std::lower_bound(m_frames.begin(), m_frames.end(), ms,
                                     [](const FrameEntry& e, uint32_t t) { return e.ms < t; });
    return it == m_frames.end() ? m_frames.size() - 1
                                : static_cast<std::size_t>(it - m_frames.begin());
}

bool RecordingReader::RecordIntact(std::size_t index) {
    const FrameEntry& e = m_frames[index];
    const std::size_t covered = kRecordHeadSize +
                                ((e.flags & kFlagDeviceInfo) ? kDeviceInfoSize : 0) + e.payload;
    const uint8_t* r = m_data + e.offset;
    if (Crc32(r, covered) == GetU32(r + covered)) return true;
    m_error = m_name + ": frame record " + std::to_string(index + 1) + " at byte " +
              std::to_string(e.offset) + " is damaged (its CRC-32 does not match)";
    return false;
}

bool RecordingReader::Verify() {
    for (std::size_t i = 0; i < m_frames.size(); ++i)
        if (!RecordIntact(i)) return false;
    return true;
}

bool RecordingReader::DecodeRecord(std::size_t index, uint8_t* frame) {
    if (!RecordIntact(index)) return false;
    const FrameEntry& e = m_frames[index];
    const uint8_t* payload = m_data + e.offset + kRecordHeadSize +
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
    if (delta)
        for (std::size_t i = 0; i < e.length; ++i)
            frame[i] = static_cast<uint8_t>(frame[i] + differences[i]);
    return true;
}

bool RecordingReader::ReadFrame(std::size_t index, uint8_t* out) {
    if (index >= m_frames.size()) {
        m_error = m_name + ": no frame " + std::to_string(index + 1) + " (it has " +
                  std::to_string(m_frames.size()) + ")";
        return false;
    }
    const std::size_t key = m_frames[index].keyIndex;
    // Go on from the frame decoded last when it lies on the way; otherwise from the key frame.
    std::size_t from = key;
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
            m_currentIndex = SIZE_MAX;
            return false;
        }
    }
    m_currentIndex = index;
    std::memcpy(out, m_current.data(), m_frames[index].length);
    return true;
}

}  // namespace irtouch::recording
