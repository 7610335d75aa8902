#pragma once
// Reads a recording file. Open() reads the file, checks the header (with its CRC-32) and walks
// every record's fixed part (kind, flags, lengths against their bounds and against the bytes
// that are really there, time order), building an index of the frames (recording_index.h), so
// that reaching any frame afterwards decodes at most kKeyFrameInterval records. No length in the
// file is trusted before it has been checked.
//
// A record's CRC-32 covers its data, which Open() does not read: an hour of frames is tens of
// megabytes, and opening it must take a moment, not seconds. Every record is checked against its
// CRC-32 before it is decoded, so damaged data is never shown, and Verify() checks them all at
// once where a caller wants to know before it starts.
//
// A file that ends inside a record (a crash, a full disk), or whose end is zeros (a crash after
// the file grew but before its data reached the disk), opens with every complete frame, and
// LostBytes() says how much of it was cut. A record whose fixed part is impossible ends the
// recording there in the same way: it opens with every frame before that record, and
// DamageNote() says which record is damaged, at which byte, what is wrong and how many bytes are
// left out from there on. Only a header that is not one of ours refuses the file, with a message
// that says what is wrong.
//
// A recording can also be read as it arrives, from a stream (standard input, a named pipe, a
// link to a remote program that records): Begin() with no bytes, Append() each piece as it comes,
// Finish() when the source has closed. Every record is indexed as it completes, with the same
// checks, and the frames indexed so far can be read (and stepped back through) while more
// arrive. A stream whose header is not one of ours is refused by the first bytes that show it,
// and one cut inside a record (a dropped link) keeps every frame before it: LostBytes() counts
// the bytes of the record that did arrive. Frames the writer dropped are counted by the gap
// records it wrote in their place: DroppedFrames() and DroppedBefore().
//
// Not thread-safe: one thread appends and reads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recording/recording_format.h"
#include "recording/recording_index.h"

namespace irtouch::recording {

class FrameDecoder;

class RecordingReader {
public:
    RecordingReader();
    ~RecordingReader();
    RecordingReader(RecordingReader&& other) noexcept;
    RecordingReader& operator=(RecordingReader&& other) noexcept;

    // False with Error() set when the file cannot be read or is refused.
    bool Open(const std::string& path);
    // The same on bytes already in memory; `name` stands for the file in messages.
    bool OpenBytes(std::vector<uint8_t> bytes, const std::string& name);

    // A stream, read as it arrives; `name` stands for it in messages ("standard input").
    void Begin(const std::string& name);
    // The next bytes of the stream: every record they complete is indexed, so FrameCount(),
    // DroppedFrames() and HasEnded() may have moved on. False, with Error() set, once the stream
    // is refused (its header is not one of ours): nothing more is taken then.
    bool Append(const uint8_t* data, std::size_t size);
    // The stream has closed. False, with Error() set, when it is refused (it ended before its
    // header was whole); otherwise every frame it held is readable, and LostBytes() is the part
    // of a record it ended inside (0 when it ended on a record's boundary).
    bool Finish();

    const std::string& Error() const { return m_error; }
    // The header has arrived: Header() holds it.
    bool HasHeader() const;
    // No more frames can come: the stream (or file) has closed, or damage ended the recording.
    bool HasEnded() const;
    bool IsStream() const { return m_index.IsStream(); }
    const RecordingHeader& Header() const { return m_index.Header(); }
    std::size_t FrameCount() const { return m_index.Frames().size(); }
    // Bytes after the last complete record: a record cut short.
    uint64_t LostBytes() const { return m_index.LostBytes(); }
    // Empty, or where the damage that ended the recording lies and how much it left out.
    const std::string& DamageNote() const { return m_index.DamageNote(); }
    // The bytes read (of a stream: so far).
    uint64_t FileSize() const { return m_index.Received(); }
    // The memory the recording takes while it is open: its bytes, the index (16 bytes a frame)
    // and their spare room, however long a stream grows no more than a megabyte and a few
    // kilobytes a megabyte for the bytes, and an eighth of the index.
    uint64_t Footprint() const { return m_index.Footprint(); }

    // Frames the writer dropped, in all, and just before frame `index` (FrameCount(): after the
    // last frame, before one still to come).
    uint64_t DroppedFrames() const { return m_index.DroppedFrames(); }
    uint64_t DroppedBefore(std::size_t index) const;
    // Gap records whose CRC-32 does not match: frames were dropped there, how many is not known,
    // and none of them is counted above.
    std::size_t DamagedGaps() const { return m_index.DamagedGaps(); }

    // Milliseconds from the start to frame `index`, and to the last frame.
    uint32_t FrameTimeMs(std::size_t index) const { return HeadOf(index).ms; }
    uint32_t DurationMs() const;
    // The DeviceInfo in effect when frame `index` was drawn.
    const DeviceInfoBytes& DeviceInfoAt(std::size_t index) const;
    // The bytes frame `index` holds.
    std::size_t FrameLength(std::size_t index) const { return HeadOf(index).length; }
    // The first frame drawn `ms` or more milliseconds after the start (the last frame when none).
    std::size_t FrameAtTime(uint32_t ms) const;

    // Decodes frame `index` into out[0, FrameLength(index)); `out` holds kMaxFrameBytes. False
    // with Error() set when a record it needs is damaged (its CRC-32) or does not decode.
    // Stepping forward one frame at a time decodes one record a step.
    bool ReadFrame(std::size_t index, uint8_t* out);

    // Checks every frame record against its CRC-32. False with Error() naming the first damaged
    // one. (A gap record's is checked as it is indexed: DamagedGaps().)
    bool Verify();

private:
    RecordHead HeadOf(std::size_t index) const;
    bool DecodeRecord(std::size_t index, uint8_t* frame);
    bool RecordIntact(std::size_t index);
    bool Indexed();

    std::string m_error;
    RecordingIndex m_index;
    std::unique_ptr<FrameDecoder> m_decoder;
    // The last frame decoded, so stepping forward costs one record.
    std::vector<uint8_t> m_current;
    std::size_t m_currentIndex = SIZE_MAX;
};

}  // namespace irtouch::recording
