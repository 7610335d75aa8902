#pragma once
// Writes a recording file: the header at Open(), then one record per Append(). Every record is
// assembled in memory and handed to the system in one write, followed by a flush, so the file on
// disk ends with a whole record at every moment but the few microseconds of that write; a crash
// or a full disk costs at most the record being written, which the reader recognises and skips.
//
// Not thread-safe: one thread writes. The Recorder (recorder.h) runs it on a thread of its own.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "recording/recording_format.h"

namespace irtouch::recording {

class FrameEncoder;

class RecordingWriter {
public:
    RecordingWriter();
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Creates (or replaces) the file and writes the header. False with Error() set when the
    // file cannot be created or written. The path "-" is the standard output: the recording
    // then streams to whatever reads it, record by record.
    bool Open(const std::string& path, const RecordingHeader& header);

    // Appends the record of one frame: `length` bytes (at most kMaxFrameBytes) drawn `ms`
    // milliseconds after the start, with the DeviceInfo in effect, which is stored only when it
    // differs from the one before. False with Error() set when the record cannot be written;
    // the writer then writes nothing more.
    bool Append(uint32_t ms, const uint8_t* frame, std::size_t length, const DeviceInfoBytes& info);

    // Says that `dropped` frames were not recorded just before the next one (a gap record at
    // `ms`), which is then stored whole, since the reader has not the frame it would differ
    // from. False with Error() set as Append.
    bool AppendGap(uint32_t ms, uint32_t dropped);

    // Whether a record can be written now without waiting, waiting at most `timeoutMs` for it.
    bool CanWrite(int timeoutMs) const;

    // Closes the file; false with Error() set when the last flush failed.
    bool Close();

    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Error() const { return m_error; }
    // The write failed because nothing reads the stream any more (a pipe whose reader ended).
    bool ReaderLeft() const { return m_readerLeft; }
    uint64_t FramesWritten() const { return m_frames; }
    uint64_t BytesWritten() const { return m_bytes; }

private:
    bool WriteAll(const uint8_t* data, std::size_t size);

    std::FILE* m_file = nullptr;
    std::string m_path;
    std::string m_error;
    std::unique_ptr<FrameEncoder> m_encoder;
    std::vector<uint8_t> m_record;
    std::vector<uint8_t> m_previous;
    std::vector<uint8_t> m_delta;
    DeviceInfoBytes m_lastInfo{};
    uint64_t m_frames = 0;
    uint64_t m_bytes = 0;
    uint32_t m_sinceKey = 0;
    bool m_wholeNext = false;
    bool m_readerLeft = false;
};

// Writes the header's bytes; exposed for the tests that build damaged files.
std::vector<uint8_t> EncodeHeader(const RecordingHeader& header);

}  // namespace irtouch::recording
