/*
 * Turns frames into records on a stdio stream. A header goes out first, then each frame is stored
 * either whole or as a byte difference to the one before, deflated when that pays, and sealed with
 * a CRC-32. Records are built in one reused buffer and pass through a single write routine, which
 * flushes and keeps the error state. Once an error is set, nothing more is appended until the
 * writer is opened again.
 */
#include "recording/recording_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_open.h"
#include "recording/frame_codec.h"

namespace irtouch::recording {

// The buffer starts zeroed and is sized from the version string, cut to kMaxProgramVersion. The
// string is stored as a length byte followed by its characters, without a terminator.
std::vector<uint8_t> EncodeHeader(const RecordingHeader& header) {
    const std::size_t versionLength = std::min(header.programVersion.size(), kMaxProgramVersion);
    std::vector<uint8_t> bytes(kMinHeaderSize + versionLength, 0);
    std::copy(kMagic.begin(), kMagic.end(), bytes.begin());
    PutU16(&bytes[kHeaderVersionAt], kFormatVersion);
    PutU16(&bytes[kHeaderLengthAt], static_cast<uint16_t>(bytes.size()));
    // Going through an unsigned type makes the shift well defined for any start time; the low word
    // is stored first, the high word four bytes later.
    const uint64_t start = static_cast<uint64_t>(header.startTimeMs);
    PutU32(&bytes[kHeaderStartTimeAt], static_cast<uint32_t>(start));
    PutU32(&bytes[kHeaderStartTimeAt + 4], static_cast<uint32_t>(start >> 32));
    bytes[kHeaderFramingAt] = header.framing;
    PutU16(&bytes[kHeaderChannelsAAt], header.channelsA);
    PutU16(&bytes[kHeaderChannelsBAt], header.channelsB);
    PutU32(&bytes[kHeaderVariantAt], header.deviceVariant);
    std::copy(header.deviceInfo.begin(), header.deviceInfo.end(), &bytes[kHeaderDeviceInfoAt]);
    bytes[kHeaderProgramAt] = static_cast<uint8_t>(versionLength);
    std::memcpy(&bytes[kHeaderProgramAt + 1], header.programVersion.data(), versionLength);
    // The CRC fills the last four bytes and covers all those before it, so it has to be computed
    // after every other field is in place.
    const std::size_t crcAt = bytes.size() - 4;
    PutU32(&bytes[crcAt], Crc32(bytes.data(), crcAt));
    return bytes;
}

RecordingWriter::RecordingWriter()
    : m_encoder(std::make_unique<FrameEncoder>()),
      m_record(kMaxRecordSize),
      m_previous(kMaxFrameBytes),
      m_delta(kMaxFrameBytes) {}

RecordingWriter::~RecordingWriter() { Close(); }

bool RecordingWriter::Open(const std::string& path, const RecordingHeader& header) {
    // A writer may be opened again: the earlier file is closed first, and its error, if any, is
    // then cleared.
    Close();
    m_error.clear();
    m_path = path;
    m_frames = 0;
    m_bytes = 0;
    m_sinceKey = 0;
    m_wholeNext = false;
    m_readerLeft = false;
    // Opened so that a named pipe nothing reads from is refused at once rather than waited on.
    std::string why;
    if (path == "-") {
        m_path = "the standard output";
        m_file = OpenStandardOutputForWriting(why);
    } else {
        m_file = OpenFileForWriting(path, why);
    }
    if (m_file == nullptr) {
        m_error = m_path + ": " + why;
        return false;
    }
    // The header's DeviceInfo is the baseline, so the first record carries one only if it differs.
    m_lastInfo = header.deviceInfo;
    const std::vector<uint8_t> bytes = EncodeHeader(header);
    if (!WriteAll(bytes.data(), bytes.size())) {
        std::fclose(m_file);
        m_file = nullptr;
        return false;
    }
    return true;
}

bool RecordingWriter::WriteAll(const uint8_t* data, std::size_t size) {
    // Cleared so that a stale code is not reported when the stream fails without setting errno;
    // the message is then "write failed".
    errno = 0;
    if (std::fwrite(data, 1, size, m_file) != size || std::fflush(m_file) != 0) {
        m_readerLeft = errno == EPIPE;
        m_error = m_path + ": " + (errno != 0 ? std::strerror(errno) : "write failed");
        return false;
    }
    m_bytes += size;
    return true;
}

bool RecordingWriter::Append(uint32_t ms, const uint8_t* frame, std::size_t length,
                             const DeviceInfoBytes& info) {
    if (m_file == nullptr || !m_error.empty()) return false;
    length = std::min(length, kMaxFrameBytes);
    uint8_t flags = 0;
    uint8_t* p = m_record.data() + kRecordHeadSize;
    if (info != m_lastInfo) {
        flags |= kFlagDeviceInfo;
        std::copy(info.begin(), info.end(), p);
        p += kDeviceInfoSize;
        m_lastInfo = info;
    }
    // A difference to the frame before leaves little more than the noise, which deflates far
    // better than the levels themselves. A whole frame now and then bounds the work of a seek.
    const bool key = m_frames == 0 || m_wholeNext || m_sinceKey + 1 >= kKeyFrameInterval ||
                     m_previous.size() != length;
    const uint8_t* source = frame;
    if (!key) {
        // The subtraction wraps modulo 256, so no range is lost: 3 after 5 is stored as 254, and 5
        // + 254 gives 3 again in a byte.
        for (std::size_t i = 0; i < length; ++i)
            m_delta[i] = static_cast<uint8_t>(frame[i] - m_previous[i]);
        source = m_delta.data();
        flags |= kFlagDelta;
    }
    // The output may take no more than the raw length. A result of 0 selects the raw bytes, and
    // kFlagDeflated stays clear.
    std::size_t payload = m_encoder->Deflate(source, length, p, length);
    if (payload != 0) {
        flags |= kFlagDeflated;
    } else {
        std::memcpy(p, source, length);
        payload = length;
    }
    p += payload;
    // The head is filled last because the flags and the payload length are known only now.
    uint8_t* head = m_record.data();
    head[0] = kFrameRecord;
    head[1] = flags;
    PutU32(head + 2, ms);
    PutU16(head + 6, static_cast<uint16_t>(length));
    PutU16(head + 8, static_cast<uint16_t>(payload));
    const std::size_t covered = static_cast<std::size_t>(p - head);
    PutU32(p, Crc32(head, covered));
    if (!WriteAll(head, covered + kRecordCrcSize)) return false;

    // Reached only after a successful write, so the next difference is taken to a frame that is in
    // the file.
    m_previous.assign(frame, frame + length);
    // Counts the differences since the last whole frame. With an interval of 4, frame 0 is whole,
    // frames 1 to 3 bring the count to 3, and frame 4 is whole again.
    m_sinceKey = key ? 0 : m_sinceKey + 1;
    m_wholeNext = false;
    ++m_frames;
    return true;
}

bool RecordingWriter::AppendGap(uint32_t ms, uint32_t dropped) {
    if (m_file == nullptr || !m_error.empty()) return false;
    uint8_t record[kRecordHeadSize + kGapPayload + kRecordCrcSize] = {};
    record[0] = kGapRecord;
    PutU32(record + 2, ms);
    PutU16(record + 8, kGapPayload);
    PutU32(record + kRecordHeadSize, dropped);
    PutU32(record + kRecordHeadSize + kGapPayload, Crc32(record, kRecordHeadSize + kGapPayload));
    if (!WriteAll(record, sizeof record)) return false;
    m_wholeNext = true;
    return true;
}

bool RecordingWriter::CanWrite(int timeoutMs) const {
    return m_file != nullptr && WaitUntilWritable(m_file, timeoutMs);
}

bool RecordingWriter::Close() {
    // A repeated call reports the same outcome again instead of closing twice.
    if (m_file == nullptr) return m_error.empty();
    const bool closed = std::fclose(m_file) == 0;
    // Dropped even when fclose fails, since the stream may not be used after that call.
    m_file = nullptr;
    if (!closed && m_error.empty()) m_error = m_path + ": " + std::strerror(errno);
    return m_error.empty();
}

}  // namespace irtouch::recording
