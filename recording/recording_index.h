#pragma once
// The index of a recording, built from its bytes as they arrive. A file hands all of them at
// once; a stream (standard input, a named pipe, an ssh link) hands them in whatever pieces the
// system delivers, and every record is indexed as soon as its last byte is there, so a viewer
// shows the newest frame while the rest is on its way. The same checks run either way: the
// magic, the version, the header's bounds and CRC-32, and for each record the kind, the flags,
// the lengths against their bounds, the time order, and a difference only after a frame of its
// length. No length is trusted before it has been checked, and an incomplete tail waits for the
// bytes that complete it.
//
// The index keeps the bytes themselves (stream_bytes.h), and per frame only the stream offset of
// its record, the frame stored whole it is decoded from and the DeviceInfo in effect, 16 bytes;
// everything else a frame's record says is read from the record when it is asked for. Offsets,
// not pointers, so the bytes are free to move while the rest arrives.
//
// Frames dropped by the writer arrive as gap records just before the next frame; the index
// counts them, in total and for the frame they precede.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recording/recording_format.h"
#include "recording/stream_bytes.h"

namespace irtouch::recording {

// The fixed part of a record, as it stands at its start.
struct RecordHead {
    uint8_t kind;
    uint8_t flags;
    uint32_t ms;
    uint16_t length;   // of the frame
    uint16_t payload;  // of the payload
};
RecordHead ReadRecordHead(const uint8_t* record);

// The bytes of a record the CRC-32 at its end covers.
std::size_t RecordCoverage(const RecordHead& head);

class RecordingIndex {
public:
    enum class State {
        Header,   // the header has not all arrived
        Records,  // the header is read; records are indexed as they complete
        Ended,    // no more frames: the source closed, or a damaged record ended the recording
        Refused,  // the header is not one of ours (Error() says why); nothing is read
    };

    struct Frame {
        uint64_t offset;     // of the record
        uint32_t keyIndex;   // the frame stored whole that this one is decoded from
        uint32_t infoIndex;  // into the DeviceInfo records
    };

    struct Gap {
        uint64_t offset;       // of the gap record
        uint32_t beforeFrame;  // the index of the frame it precedes
        uint32_t dropped;      // the frames it says were dropped; 0 when its CRC-32 fails
        bool intact;           // its CRC-32 matches
    };

    // Starts afresh with no bytes. `name` stands for the source in messages; a `stream` ends as
    // a stream does (its end is told as a stream's, not a file's).
    void Reset(const std::string& name, bool stream);

    // Takes the next bytes and indexes every record they complete. False once the source is
    // refused, which the first bytes that show it do at once. After damage has ended the
    // recording, bytes are only counted.
    bool Append(const uint8_t* data, std::size_t size);
    // The same for a file's bytes, which are taken over rather than copied when they are the
    // first.
    bool Append(std::vector<uint8_t> bytes);

    // The source closed: what is left after the last complete record is a record cut short
    // (LostBytes()), and a header that has not all arrived refuses the source.
    void Finish();

    State GetState() const { return m_state; }
    bool IsStream() const { return m_stream; }
    const std::string& Name() const { return m_name; }
    const std::string& Error() const { return m_error; }
    const RecordingHeader& Header() const { return m_header; }

    // The record at stream `offset` (a frame's or a gap's), in one piece.
    const uint8_t* RecordAt(uint64_t offset) const { return m_bytes.At(offset); }
    // Every byte that arrived, also those not kept after damage.
    uint64_t Received() const { return m_received; }
    const std::vector<Frame>& Frames() const { return m_frames; }
    const DeviceInfoBytes& Info(uint32_t index) const { return m_infos[index]; }
    const std::vector<Gap>& Gaps() const { return m_gaps; }
    uint64_t DroppedFrames() const { return m_dropped; }
    // The memory the bytes and the index take, spare room included.
    uint64_t Footprint() const;
    std::size_t DamagedGaps() const { return m_damagedGaps; }

    // Bytes after the last complete record once the source has closed: a record cut short.
    uint64_t LostBytes() const { return m_lostBytes; }
    // Empty, or where the damage that ended the recording lies and how much it left out.
    const std::string& DamageNote() const { return m_damageNote; }

private:
    // Where reading stands after a step: waiting for bytes, a part read, or no more to read.
    enum class Step { Wait, Done, Stop };

    bool Refuse(const std::string& why);
    Step ReadHeader();
    void IndexRecords();
    Step IndexRecord();
    Step IndexGap(const RecordHead& head, std::size_t available);
    Step IndexFrame(const RecordHead& head, std::size_t available);
    bool ZerosToTheEnd();
    // Ends the recording at the record that begins at m_next; `record` names its kind when it
    // is not a frame record.
    Step Damaged(const char* what, const char* record);
    void TellDamage();

    std::string m_name;
    bool m_stream = false;
    State m_state = State::Header;
    std::string m_error;
    RecordingHeader m_header;
    StreamBytes m_bytes;
    uint64_t m_received = 0;
    // Where the next record begins: every byte before it is indexed.
    uint64_t m_next = 0;
    // Bytes from m_next on known to be zeros, so that a tail of zeros arriving in pieces is not
    // looked at again from its start.
    uint64_t m_zerosTo = 0;
    std::vector<Frame> m_frames;
    std::vector<DeviceInfoBytes> m_infos;
    std::vector<Gap> m_gaps;
    uint64_t m_dropped = 0;
    std::size_t m_damagedGaps = 0;
    uint32_t m_key = 0;
    uint32_t m_lastMs = 0;
    uint16_t m_lastLength = 0;
    // A gap record came after the last frame: the next one is stored whole.
    bool m_afterGap = false;
    uint64_t m_lostBytes = 0;
    // The damaged record that ended the recording, and what the note calls it.
    uint64_t m_damageAt = 0;
    std::string m_damageWhat;
    std::string m_damageNote;
};

}  // namespace irtouch::recording
