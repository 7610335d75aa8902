#pragma once
// ReplayPlayer: where the window stands in an opened recording, and its playing at the pace the
// frames were recorded. It is told the time by its caller at every call, so a test moves time
// itself and nothing depends on the machine's pace.

#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/acquisition/acquisition_context.h"
#include "recording/recording_reader.h"

namespace irtouch {

class ReplayPlayer {
public:
    // Opens a recording at its first frame, not playing. False with Error() set when the file is
    // refused or holds no frame; what was open before stays open then.
    bool Open(const std::string& path);
    const std::string& Error() const { return m_error; }
    bool IsOpen() const { return m_open; }
    void Close();

    const recording::RecordingReader& Reader() const { return m_reader; }
    const std::string& Path() const { return m_path; }
    std::size_t Index() const { return m_index; }
    std::size_t Count() const { return m_reader.FrameCount(); }
    bool Playing() const { return m_playing; }

    // Goes to frame `index` (the last one when beyond it); playing goes on from there.
    void Seek(std::size_t index, int64_t nowMs);
    // Playing starts at the frame shown, or at the first frame when the last one is shown.
    void Play(int64_t nowMs);
    void Pause() { m_playing = false; }
    // While playing: goes to the frame whose recorded time has come. Returns whether the frame
    // changed. At the last frame playing ends.
    bool Tick(int64_t nowMs);
    // Milliseconds until the next frame is due; -1 when not playing.
    int64_t MsUntilNext(int64_t nowMs) const;

    // The frame shown, its bytes from 0 on and zeros after them. False with Error() set when it
    // does not decode.
    bool ReadCurrent(FrameBuffer& frame);

private:
    recording::RecordingReader m_reader;
    std::string m_path;
    std::string m_error;
    bool m_open = false;
    std::size_t m_index = 0;
    bool m_playing = false;
    // While playing: the time of day and the recording's time that belong together.
    int64_t m_anchorNowMs = 0;
    uint32_t m_anchorFrameMs = 0;
};

}  // namespace irtouch
