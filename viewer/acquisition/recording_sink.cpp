/*
 * Passes each frame to drawing first and then, while recording, offers it to the recorder; a
 * separate function fills a recording's header from the acquisition's current state.
 */
#include "viewer/acquisition/recording_sink.h"

#include <chrono>

namespace irtouch {

void RecordingSink::DrawSignalGrid(uint8_t fullScale, const FrameBuffer& frame) {
    if (m_drawing != nullptr) m_drawing->DrawSignalGrid(fullScale, frame);
    // Looked at first, so that a viewer that does not record does not even take the
    // DeviceInfo's lock for it.
    if (!m_recorder.Recording()) return;
    // One copy taken under the lock gives both the frame length and the stored record, so the two
    // agree even if the window changes the settings meanwhile.
    const DeviceInfo info = m_context.deviceInfo.Load();
    m_recorder.Offer(frame.data(), recording::FrameBytesFor(info.bytes), info.bytes);
}

recording::RecordingHeader RecordingHeaderNow(const AcquisitionContext& context,
                                              const std::string& programVersion) {
    recording::RecordingHeader header;
    header.startTimeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    header.framing = context.Framing() == FramingMode::Checked ? 1 : 0;
    header.deviceVariant = context.deviceVariant.load();
    // The raw record and both channel counts come from this single copy, so they cannot disagree.
    const DeviceInfo info = context.deviceInfo.Load();
    header.deviceInfo = info.bytes;
    header.channelsA = info.channelsA();
    header.channelsB = info.channelsB();
    header.programVersion = programVersion.substr(0, recording::kMaxProgramVersion);
    return header;
}

}  // namespace irtouch
