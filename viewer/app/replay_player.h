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

    // Follows a recording as it arrives (a stream, a file still growing), named `name` in
    // messages: open with no frame yet, and live, showing the newest frame as it comes.
    void Follow(const std::string& name);
    // The next bytes of the followed recording, arriving at `nowMs`. Returns whether a frame
    // arrived; live, the newest is then the frame shown. False, with Error() set and Refused()
    // true, when the stream is refused (its header is not one of ours).
    bool Append(const uint8_t* data, std::size_t size, int64_t nowMs);
    // The followed recording has ended (its source closed).
    void EndFollowing();
    bool Following() const { return m_following; }
    bool Refused() const { return m_refused; }
    // Following and showing the newest frame as it comes; Pause holds the frame shown while the
    // stream goes on being read, GoLive returns to the newest.
    bool Live() const { return m_following && m_live; }
    void GoLive();
    // How much later than the quickest the newest frame arrived: the sender's clock is not this
    // one, so a frame's delay is taken against the smallest seen, the time the link takes
    // without a queue; what the queue adds shows here.
    int64_t NewestBehindMs() const { return m_newestBehindMs; }
    const std::string& Error() const { return m_error; }
    bool IsOpen() const { return m_open; }
    void Close();

    const recording::RecordingReader& Reader() const { return m_reader; }
    const std::string& Path() const { return m_path; }
    std::size_t Index() const { return m_index; }
    std::size_t Count() const { return m_reader.FrameCount(); }
    bool Playing() const { return m_playing || Live(); }

    // Goes to frame `index` (the last one when beyond it); playing goes on from there.
    void Seek(std::size_t index, int64_t nowMs);
    // Playing starts at the frame shown, or at the first frame when the last one is shown.
    void Play(int64_t nowMs);
    void Pause() {
        m_playing = false;
        m_live = false;
    }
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
    bool m_following = false;
    bool m_live = false;
    bool m_refused = false;
    bool m_haveDelay = false;
    int64_t m_smallestDelayMs = 0;
    int64_t m_newestBehindMs = 0;
    std::size_t m_index = 0;
    bool m_playing = false;
    // While playing: the time of day and the recording's time that belong together.
    int64_t m_anchorNowMs = 0;
    uint32_t m_anchorFrameMs = 0;
};

}  // namespace irtouch
