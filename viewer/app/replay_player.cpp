/*
 * Keeps the position in a recording and moves it by the time the caller passes in. Playing maps
 * the caller's clock to recorded time through one anchor pair, set by Play and Seek and read by
 * Tick and MsUntilNext. Following needs no anchor: Append feeds the reader and, while live,
 * carries the index to the newest frame. Open and Follow both go through Close, which resets the
 * flags and the index.
 */
#include "viewer/app/replay_player.h"

#include <algorithm>

namespace irtouch {

bool ReplayPlayer::Open(const std::string& path) {
    recording::RecordingReader reader;
    if (!reader.Open(path)) {
        m_error = reader.Error();
        return false;
    }
    if (reader.FrameCount() == 0) {
        m_error = path + ": the recording holds no frame";
        return false;
    }
    Close();
    m_reader = std::move(reader);
    m_path = path;
    m_error.clear();
    m_open = true;
    return true;
}

void ReplayPlayer::Close() {
    m_reader = recording::RecordingReader();
    m_open = false;
    m_playing = false;
    m_following = false;
    m_live = false;
    m_refused = false;
    m_index = 0;
}

void ReplayPlayer::Follow(const std::string& name) {
    Close();
    m_reader.Begin(name);
    m_path = name;
    m_error.clear();
    m_open = true;
    m_following = true;
    m_live = true;
    m_haveDelay = false;
    m_newestBehindMs = 0;
}

bool ReplayPlayer::Append(const uint8_t* data, std::size_t size, int64_t nowMs) {
    if (!m_following || m_refused) return false;
    const std::size_t before = Count();
    if (!m_reader.Append(data, size)) {
        m_refused = true;
        m_error = m_reader.Error();
        return false;
    }
    if (Count() == before) return false;
    const int64_t delay = nowMs - int64_t{m_reader.FrameTimeMs(Count() - 1)};
    // A frame recorded at 100 that comes at 5100 has a delay of 5000; the next, recorded at 200
    // and arriving at 5230, has 5030, so it is 30 ms behind. A smaller delay becomes the new base
    // and reads 0.
    if (!m_haveDelay || delay < m_smallestDelayMs) m_smallestDelayMs = delay;
    m_haveDelay = true;
    m_newestBehindMs = delay - m_smallestDelayMs;
    if (m_live) m_index = Count() - 1;
    return true;
}

void ReplayPlayer::EndFollowing() {
    if (!m_following || m_refused) return;
    if (!m_reader.Finish()) {
        m_refused = true;
        m_error = m_reader.Error();
    }
}

void ReplayPlayer::GoLive() {
    if (!m_following) return;
    m_live = true;
    m_playing = false;
    if (Count() != 0) m_index = Count() - 1;
}

void ReplayPlayer::Seek(std::size_t index, int64_t nowMs) {
    if (!m_open || Count() == 0) return;
    m_live = false;
    m_index = std::min(index, Count() - 1);
    // A fresh anchor, so playing goes on from this frame instead of catching up with the time of
    // the old one.
    m_anchorNowMs = nowMs;
    m_anchorFrameMs = m_reader.FrameTimeMs(m_index);
}

void ReplayPlayer::Play(int64_t nowMs) {
    if (!m_open || Count() == 0) return;
    if (m_index + 1 >= Count()) m_index = 0;
    m_playing = true;
    m_anchorNowMs = nowMs;
    m_anchorFrameMs = m_reader.FrameTimeMs(m_index);
}

bool ReplayPlayer::Tick(int64_t nowMs) {
    if (!m_playing) return false;
    const int64_t elapsed = std::max<int64_t>(nowMs - m_anchorNowMs, 0);
    // With the anchor at frame time 200 and clock 1000, a call at 1090 gives 290: of frames at
    // 225, 250, 275 and 300 it lands on 275. Counting from the anchor keeps late ticks from adding
    // up.
    const int64_t target = int64_t{m_anchorFrameMs} + elapsed;
    // The last frame whose time has come, never going back.
    std::size_t next = m_index;
    while (next + 1 < Count() && int64_t{m_reader.FrameTimeMs(next + 1)} <= target) ++next;
    const bool changed = next != m_index;
    m_index = next;
    if (m_index + 1 >= Count()) m_playing = false;
    return changed;
}

int64_t ReplayPlayer::MsUntilNext(int64_t nowMs) const {
    if (!m_playing || m_index + 1 >= Count()) return -1;
    const int64_t due = m_anchorNowMs + (int64_t{m_reader.FrameTimeMs(m_index + 1)} - m_anchorFrameMs);
    return std::max<int64_t>(due - nowMs, 0);
}

bool ReplayPlayer::ReadCurrent(FrameBuffer& frame) {
    if (!m_open || Count() == 0) return false;
    frame.fill(0);
    if (!m_reader.ReadFrame(m_index, frame.data())) {
        m_error = m_reader.Error();
        return false;
    }
    return true;
}

}  // namespace irtouch
