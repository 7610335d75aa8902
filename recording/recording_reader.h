#pragma once
// Reads a recording file. Open() maps the file, checks the header (with its CRC-32) and walks
// every record's fixed part (kind, flags, lengths against their bounds and against the bytes
// that are really there, time order), building an index of the frames, so that reaching any
// frame afterwards decodes at most kKeyFrameInterval records. No length in the file is trusted
// before it has been checked.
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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recording/recording_format.h"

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

    const std::string& Error() const { return m_error; }
    const RecordingHeader& Header() const { return m_header; }
    std::size_t FrameCount() const { return m_frames.size(); }
    // Bytes after the last complete record: a record cut short.
    uint64_t LostBytes() const { return m_lostBytes; }
    // Empty, or where the damage that ended the recording lies and how much it left out.
    const std::string& DamageNote() const { return m_damageNote; }
    uint64_t FileSize() const { return m_size; }

    // Milliseconds from the start to frame `index`, and to the last frame.
    uint32_t FrameTimeMs(std::size_t index) const { return m_frames[index].ms; }
    uint32_t DurationMs() const { return m_frames.empty() ? 0 : m_frames.back().ms; }
    // The DeviceInfo in effect when frame `index` was drawn.
    const DeviceInfoBytes& DeviceInfoAt(std::size_t index) const;
    // The bytes frame `index` holds.
    std::size_t FrameLength(std::size_t index) const { return m_frames[index].length; }
    // The first frame drawn `ms` or more milliseconds after the start (the last frame when none).
    std::size_t FrameAtTime(uint32_t ms) const;

    // Decodes frame `index` into out[0, FrameLength(index)); `out` holds kMaxFrameBytes. False
    // with Error() set when a record it needs is damaged (its CRC-32) or does not decode.
    // Stepping forward one frame at a time decodes one record a step.
    bool ReadFrame(std::size_t index, uint8_t* out);

    // Checks every record against its CRC-32. False with Error() naming the first damaged one.
    bool Verify();

private:
    struct FrameEntry {
        uint64_t offset;       // of the record
        uint32_t ms;
        uint32_t keyIndex;     // the frame stored whole that this one is decoded from
        uint32_t infoIndex;    // into m_infos
        uint16_t length;
        uint16_t payload;
        uint8_t flags;
    };

    bool Refuse(const std::string& why);
    bool ParseHeader(std::size_t& offset);
    bool Index();
    bool DecodeRecord(std::size_t index, uint8_t* frame);
    bool RecordIntact(std::size_t index);
    void Release();

    std::string m_name;
    std::string m_error;
    // The file's bytes, read whole by Open() or handed to OpenBytes().
    const uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::vector<uint8_t> m_owned;
    RecordingHeader m_header;
    std::vector<FrameEntry> m_frames;
    std::vector<DeviceInfoBytes> m_infos;
    uint64_t m_lostBytes = 0;
    std::string m_damageNote;
    std::unique_ptr<FrameDecoder> m_decoder;
    // The last frame decoded, so stepping forward costs one record.
    std::vector<uint8_t> m_current;
    std::size_t m_currentIndex = SIZE_MAX;
};

}  // namespace irtouch::recording
