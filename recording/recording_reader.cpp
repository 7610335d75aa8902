#include "recording/recording_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/file_open.h"
#include "recording/frame_codec.h"

namespace irtouch::recording {

RecordingReader::RecordingReader()
    : m_decoder(std::make_unique<FrameDecoder>()), m_current(kMaxFrameBytes) {}

RecordingReader::~RecordingReader() = default;

RecordingReader::RecordingReader(RecordingReader&& other) noexcept
    : m_decoder(std::make_unique<FrameDecoder>()) {
    *this = std::move(other);
}

RecordingReader& RecordingReader::operator=(RecordingReader&& other) noexcept {
    if (this == &other) return *this;
    m_error = std::move(other.m_error);
    m_index = std::move(other.m_index);
    // The other keeps a decoder of its own, so it can be opened again.
    std::swap(m_decoder, other.m_decoder);
    m_current = std::move(other.m_current);
    m_current.resize(kMaxFrameBytes);
    m_currentIndex = std::exchange(other.m_currentIndex, SIZE_MAX);
    return *this;
}

bool RecordingReader::Open(const std::string& path) {
    // The file is read into memory rather than mapped: a mapped file that another program cuts
    // short (or that this one empties by writing a report over it) would end the process with
    // SIGBUS at the next frame shown, and a read copy cannot change under the reader.
    // A named pipe given as the file is refused as not a regular file rather than waited on.
    std::string why;
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, why);
    if (!bytes) {
        m_index.Reset(path, false);
        m_currentIndex = SIZE_MAX;
        m_error = path + ": " + why;
        return false;
    }
    return OpenBytes(std::move(*bytes), path);
}

bool RecordingReader::OpenBytes(std::vector<uint8_t> bytes, const std::string& name) {
    // A file is a stream whose bytes are all there: one parser reads both.
    m_index.Reset(name, false);
    m_currentIndex = SIZE_MAX;
    m_error.clear();
    m_index.Append(std::move(bytes));
    m_index.Finish();
    return Indexed();
}

void RecordingReader::Begin(const std::string& name) {
    m_index.Reset(name, true);
    m_currentIndex = SIZE_MAX;
    m_error.clear();
}

bool RecordingReader::Append(const uint8_t* data, std::size_t size) {
    m_index.Append(data, size);
    return Indexed();
}

bool RecordingReader::Finish() {
    m_index.Finish();
    return Indexed();
}

bool RecordingReader::Indexed() {
    if (m_index.GetState() != RecordingIndex::State::Refused) return true;
    m_error = m_index.Error();
    return false;
}

bool RecordingReader::HasHeader() const {
    const RecordingIndex::State state = m_index.GetState();
    return state == RecordingIndex::State::Records || state == RecordingIndex::State::Ended;
}

bool RecordingReader::HasEnded() const {
    return m_index.GetState() == RecordingIndex::State::Ended;
}

RecordHead RecordingReader::HeadOf(std::size_t index) const {
    return ReadRecordHead(m_index.RecordAt(m_index.Frames()[index].offset));
}

uint32_t RecordingReader::DurationMs() const {
    return FrameCount() == 0 ? 0 : FrameTimeMs(FrameCount() - 1);
}

uint64_t RecordingReader::DroppedBefore(std::size_t index) const {
    // The gaps are in the order of the frames they precede; several may precede one frame.
    const std::vector<RecordingIndex::Gap>& gaps = m_index.Gaps();
    auto it = std::lower_bound(
        gaps.begin(), gaps.end(), index,
        [](const RecordingIndex::Gap& gap, std::size_t frame) { return gap.beforeFrame < frame; });
    uint64_t dropped = 0;
    for (; it != gaps.end() && it->beforeFrame == index; ++it)
        dropped += it->dropped;
    return dropped;
}

const DeviceInfoBytes& RecordingReader::DeviceInfoAt(std::size_t index) const {
    return m_index.Info(m_index.Frames()[index].infoIndex);
}

std::size_t RecordingReader::FrameAtTime(uint32_t ms) const {
    const std::size_t count = FrameCount();
    if (count == 0) return 0;
    // The times never go back, so the first frame at or after `ms` is found by halving.
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (FrameTimeMs(middle) < ms)
            low = middle + 1;
        else
            high = middle;
    }
    return low == count ? count - 1 : low;
}

bool RecordingReader::RecordIntact(std::size_t index) {
    const uint64_t offset = m_index.Frames()[index].offset;
    const uint8_t* r = m_index.RecordAt(offset);
    const std::size_t covered = RecordCoverage(ReadRecordHead(r));
    if (Crc32(r, covered) == GetU32(r + covered)) return true;
    m_error = m_index.Name() + ": frame record " + std::to_string(index + 1) + " at byte " +
              std::to_string(offset) + " is damaged (its CRC-32 does not match)";
    return false;
}

bool RecordingReader::Verify() {
    for (std::size_t i = 0; i < FrameCount(); ++i)
        if (!RecordIntact(i)) return false;
    return true;
}

bool RecordingReader::DecodeRecord(std::size_t index, uint8_t* frame) {
    if (!RecordIntact(index)) return false;
    const uint8_t* r = m_index.RecordAt(m_index.Frames()[index].offset);
    const RecordHead head = ReadRecordHead(r);
    const uint8_t* payload =
        r + kRecordHeadSize + ((head.flags & kFlagDeviceInfo) ? kDeviceInfoSize : 0);
    const bool delta = (head.flags & kFlagDelta) != 0;
    // A difference is decoded next to the frame before it, which `frame` holds.
    uint8_t differences[kMaxFrameBytes];
    uint8_t* target = delta ? differences : frame;
    if (head.flags & kFlagDeflated) {
        if (!m_decoder->Inflate(payload, head.payload, target, head.length)) {
            m_error = m_index.Name() + ": frame " + std::to_string(index + 1) +
                      " is damaged (its data does not decode)";
            return false;
        }
    } else {
        std::memcpy(target, payload, head.length);
    }
    if (delta)
        for (std::size_t i = 0; i < head.length; ++i)
            frame[i] = static_cast<uint8_t>(frame[i] + differences[i]);
    return true;
}

bool RecordingReader::ReadFrame(std::size_t index, uint8_t* out) {
    if (index >= FrameCount()) {
        m_error = m_index.Name() + ": no frame " + std::to_string(index + 1) + " (it has " +
                  std::to_string(FrameCount()) + ")";
        return false;
    }
    const std::size_t key = m_index.Frames()[index].keyIndex;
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
    std::memcpy(out, m_current.data(), FrameLength(index));
    return true;
}

}  // namespace irtouch::recording
