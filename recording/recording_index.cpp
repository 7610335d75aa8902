#include "recording/recording_index.h"

#include <algorithm>
#include <utility>

namespace irtouch::recording {

namespace {

// The magic as a terminal passes it on: a terminal that turns every line feed into a carriage
// return and a line feed (ssh -t, `script`) makes its 0x0D 0x0A into 0x0D 0x0D 0x0A, and a
// transfer the other way (a text-mode copy) drops the 0x0D. Either is told by the first seven
// bytes, long before the header's CRC-32 would fail.
bool LineEndsChanged(const uint8_t* b, std::size_t size) {
    constexpr std::size_t kLetters = 5;  // "DIRCD" before the line end
    if (size <= kLetters || !std::equal(kMagic.begin(), kMagic.begin() + kLetters, b)) return false;
    if (b[kLetters] == 0x0A) return true;
    return size > kLetters + 1 && b[kLetters] == 0x0D && b[kLetters + 1] == 0x0D;
}

// The most of an Append() kept before it is indexed: about a record.
constexpr std::size_t kPiece = 4096;

// Why a stream that ended before its header was whole is refused.
std::string StreamEndText(uint64_t received) {
    if (received == 0) return "the stream ended before any byte of a recording arrived";
    return "the stream ended inside the header (" + std::to_string(received) + " bytes)";
}

// Room for `more` elements at the end of `v`. A vector left to itself doubles, and may keep as
// much spare room as it holds for as long as the recording is open; growing by an eighth keeps
// the spare room of the index to two bytes a frame, for the price of copying it about eight
// times over an hour (a few megabytes).
template <typename T>
void MakeRoom(std::vector<T>& v, std::size_t more, std::size_t least) {
    const std::size_t needed = v.size() + more;
    if (needed <= v.capacity()) return;
    v.reserve(needed + std::max(needed / 8, least));
}

}  // namespace

RecordHead ReadRecordHead(const uint8_t* r) {
    return {r[0], r[1], GetU32(r + 2), GetU16(r + 6), GetU16(r + 8)};
}

std::size_t RecordCoverage(const RecordHead& head) {
    return kRecordHeadSize + ((head.flags & kFlagDeviceInfo) ? kDeviceInfoSize : 0) + head.payload;
}

void RecordingIndex::Reset(const std::string& name, bool stream) {
    *this = RecordingIndex();
    m_name = name;
    m_stream = stream;
}

bool RecordingIndex::Refuse(const std::string& why) {
    m_error = m_name + ": " + why;
    m_state = State::Refused;
    m_frames.clear();
    m_infos.clear();
    m_gaps.clear();
    m_bytes.Clear();
    return false;
}

bool RecordingIndex::Append(const uint8_t* data, std::size_t size) {
    // Taken a few kilobytes at a time, each indexed before the next is kept, so that a large
    // read fills the last block up rather than starting the next one early.
    while (size > 0 && (m_state == State::Header || m_state == State::Records)) {
        const std::size_t piece = std::min(size, kPiece);
        m_received += piece;
        m_bytes.Append(data, piece, m_next);
        data += piece;
        size -= piece;
        if (m_state == State::Records || ReadHeader() == Step::Done) IndexRecords();
    }
    if (m_state == State::Refused) return false;
    // Nothing after a damaged record can be trusted to start where its length says, so the
    // rest of a stream is counted, for the note, and not kept.
    m_received += size;
    if (!m_damageWhat.empty()) TellDamage();
    return true;
}

bool RecordingIndex::Append(std::vector<uint8_t> bytes) {
    if (m_received != 0 || m_state != State::Header) return Append(bytes.data(), bytes.size());
    // The smallest record is 14 bytes; an hour at 40 frames a second is 144 000 records.
    m_frames.reserve(
        std::min<std::size_t>(bytes.size() / (kRecordHeadSize + kRecordCrcSize), 150000));
    m_received = bytes.size();
    m_bytes.Adopt(std::move(bytes));
    if (ReadHeader() != Step::Done) return m_state != State::Refused;
    IndexRecords();
    return true;
}

uint64_t RecordingIndex::Footprint() const {
    return m_bytes.Footprint() + m_frames.capacity() * sizeof(Frame) +
           m_infos.capacity() * sizeof(DeviceInfoBytes) + m_gaps.capacity() * sizeof(Gap);
}

void RecordingIndex::Finish() {
    switch (m_state) {
        case State::Header:
            if (m_stream) {
                Refuse(StreamEndText(m_received));
            } else if (m_received < kMagic.size()) {
                Refuse("not a recording (it does not begin as a .dircd file does)");
            } else {
                Refuse("the header is cut short");
            }
            return;
        case State::Records:
            m_lostBytes = m_bytes.End() - m_next;
            m_state = State::Ended;
            return;
        case State::Ended:
        case State::Refused:
            return;
    }
}

RecordingIndex::Step RecordingIndex::ReadHeader() {
    // Until the header is whole, every byte that arrived is still open, so they are in one piece.
    const uint8_t* b = m_bytes.At(0);
    const std::size_t size = static_cast<std::size_t>(m_bytes.End());
    // Each field is judged as soon as it is there, so that a stream that is not one of ours is
    // refused by its first bytes rather than waited on.
    if (!std::equal(b, b + std::min(size, kMagic.size()), kMagic.begin())) {
        if (LineEndsChanged(b, size))
            Refuse(
                "not a recording as it arrived: its line ends were changed on the way "
                "(a terminal? run ssh without -t)");
        else
            Refuse("not a recording (it does not begin as a .dircd file does)");
        return Step::Stop;
    }
    if (size < kHeaderVersionAt + 2) return Step::Wait;
    const uint16_t version = GetU16(&b[kHeaderVersionAt]);
    if (version != kFormatVersion) {
        Refuse("recording format version " + std::to_string(version) +
               ", this program reads version " + std::to_string(kFormatVersion));
        return Step::Stop;
    }
    if (size < kHeaderLengthAt + 2) return Step::Wait;
    const std::size_t length = GetU16(&b[kHeaderLengthAt]);
    if (length < kMinHeaderSize || length > kMaxHeaderSize) {
        Refuse("the header length " + std::to_string(length) + " is impossible");
        return Step::Stop;
    }
    if (size < length) return Step::Wait;
    if (Crc32(b, length - 4) != GetU32(&b[length - 4])) {
        Refuse("the header is damaged (its CRC-32 does not match)");
        return Step::Stop;
    }
    const std::size_t versionLength = b[kHeaderProgramAt];
    if (kMinHeaderSize + versionLength != length) {
        Refuse("the header's program version does not fit its length");
        return Step::Stop;
    }

    RecordingHeader& h = m_header;
    h.startTimeMs = static_cast<int64_t>(uint64_t{GetU32(&b[kHeaderStartTimeAt])} |
                                         (uint64_t{GetU32(&b[kHeaderStartTimeAt + 4])} << 32));
    h.framing = b[kHeaderFramingAt];
    h.channelsA = GetU16(&b[kHeaderChannelsAAt]);
    h.channelsB = GetU16(&b[kHeaderChannelsBAt]);
    h.deviceVariant = GetU32(&b[kHeaderVariantAt]);
    std::copy_n(&b[kHeaderDeviceInfoAt], kDeviceInfoSize, h.deviceInfo.begin());
    h.programVersion.assign(reinterpret_cast<const char*>(&b[kHeaderProgramAt + 1]), versionLength);
    m_infos.push_back(h.deviceInfo);
    m_next = length;
    m_state = State::Records;
    return Step::Done;
}

void RecordingIndex::IndexRecords() {
    while (m_state == State::Records && IndexRecord() == Step::Done) {
    }
}

bool RecordingIndex::ZerosToTheEnd() {
    // The open bytes, from m_next on, are in one piece.
    const uint8_t* open = m_bytes.At(m_next);
    const uint64_t end = m_bytes.End();
    uint64_t k = std::max(m_next, m_zerosTo);
    while (k < end && open[k - m_next] == 0)
        ++k;
    m_zerosTo = k;
    return k == end;
}

RecordingIndex::Step RecordingIndex::Damaged(const char* what, const char* record) {
    const std::string frame = std::to_string(m_frames.size() + 1);
    const std::string name = record == nullptr ? "frame record " + frame
                                               : std::string(record) + " before frame " + frame;
    m_damageAt = m_next;
    m_damageWhat = name + " at byte " + std::to_string(m_next) + " is damaged (" + what + ")";
    m_state = State::Ended;
    TellDamage();
    return Step::Stop;
}

void RecordingIndex::TellDamage() {
    m_damageNote = m_damageWhat + "; the " + std::to_string(m_received - m_damageAt) +
                   " bytes from there on are left out";
}

RecordingIndex::Step RecordingIndex::IndexRecord() {
    // The frames before a damaged record are sound (each has its own CRC-32), and nothing after
    // it can be trusted to start where its length says: the recording ends there.
    const std::size_t available = static_cast<std::size_t>(m_bytes.End() - m_next);
    // A record whose fixed part is not all there yet waits for the rest.
    if (available < kRecordHeadSize) return Step::Wait;
    const uint8_t* r = m_bytes.At(m_next);
    // Zeros from here to the end: the file grew before its data reached the disk (a crash or a
    // power cut), which is a file cut short, unless something other than zeros follows.
    if (r[0] == 0 && ZerosToTheEnd()) return Step::Wait;
    const RecordHead head = ReadRecordHead(r);
    if (head.kind == kGapRecord) return IndexGap(head, available);
    if (head.kind == kFrameRecord) return IndexFrame(head, available);
    return Damaged("unknown record kind", nullptr);
}

RecordingIndex::Step RecordingIndex::IndexGap(const RecordHead& head, std::size_t available) {
    static constexpr const char* kGap = "gap record";
    if (head.flags != 0) return Damaged("unknown flags", kGap);
    if (head.length != 0 || head.payload != kGapPayload) return Damaged("impossible length", kGap);
    const std::size_t covered = RecordCoverage(head);
    if (available < covered + kRecordCrcSize) return Step::Wait;
    if (head.ms < m_lastMs) return Damaged("its time goes back", kGap);
    // The count is the record's data: it is believed only when the CRC-32 matches. A gap whose
    // count is lost is still a gap (the frame after it is whole), counted as damaged.
    const uint8_t* r = m_bytes.At(m_next);
    const bool intact = Crc32(r, covered) == GetU32(r + covered);
    const uint32_t dropped = intact ? GetU32(r + kRecordHeadSize) : 0;
    m_gaps.push_back({m_next, static_cast<uint32_t>(m_frames.size()), dropped, intact});
    m_dropped += dropped;
    if (!intact) ++m_damagedGaps;
    m_afterGap = true;
    m_lastMs = head.ms;
    m_next += covered + kRecordCrcSize;
    return Step::Done;
}

RecordingIndex::Step RecordingIndex::IndexFrame(const RecordHead& head, std::size_t available) {
    if ((head.flags & ~kKnownFlags) != 0) return Damaged("unknown flags", nullptr);
    if (head.length > kMaxFrameBytes || head.payload > kMaxPayload ||
        (!(head.flags & kFlagDeflated) && head.payload != head.length))
        return Damaged("impossible length", nullptr);
    const std::size_t covered = RecordCoverage(head);
    if (available < covered + kRecordCrcSize) return Step::Wait;
    const bool delta = (head.flags & kFlagDelta) != 0;
    if (delta && (m_frames.empty() || m_lastLength != head.length))
        return Damaged("a difference to a frame of another length", nullptr);
    // A difference is taken from the frame before it, which after dropped frames never came.
    if (delta && m_afterGap) return Damaged("a difference after dropped frames", nullptr);
    if (head.ms < m_lastMs) return Damaged("its time goes back", nullptr);
    const uint32_t index = static_cast<uint32_t>(m_frames.size());
    const uint32_t key = delta ? m_key : index;
    // The whole-frame records are what a seek starts from; a writer that never wrote one would
    // make a seek decode the whole file, so the recording ends before such a run.
    if (index - key > kKeyFrameInterval * 4)
        return Damaged("too long a run of differences", nullptr);
    if (head.flags & kFlagDeviceInfo) {
        DeviceInfoBytes record;
        std::copy_n(m_bytes.At(m_next) + kRecordHeadSize, kDeviceInfoSize, record.begin());
        m_infos.push_back(record);
    }
    MakeRoom(m_frames, 1, 4096);
    m_frames.push_back({m_next, key, static_cast<uint32_t>(m_infos.size() - 1)});
    m_key = key;
    m_lastMs = head.ms;
    m_lastLength = head.length;
    m_afterGap = false;
    m_next += covered + kRecordCrcSize;
    return Step::Done;
}

}  // namespace irtouch::recording
