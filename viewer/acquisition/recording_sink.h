#pragma once
// The worker's FrameSink while a recording may be made: every frame goes on to drawing, and,
// while the recorder records, also into the recorder's ring with the DeviceInfo it was drawn
// with. Offering a frame copies it and never waits for the disk (recording/recorder.h).

#include <string>

#include "viewer/acquisition/acquisition_context.h"
#include "viewer/acquisition/acquisition_worker.h"
#include "recording/recorder.h"
#include "recording/recording_format.h"

namespace irtouch {

// A recording holds the viewer's DeviceInfo and whole frames as they are, nothing cut off.
static_assert(DeviceInfo::kSize == recording::kDeviceInfoSize);
static_assert(kFrameSize == recording::kMaxFrameBytes);

class RecordingSink final : public FrameSink {
public:
    // `drawing` may be null (benchmarks).
    RecordingSink(const AcquisitionContext& context, FrameSink* drawing,
                  recording::Recorder& recorder)
        : m_context(context), m_drawing(drawing), m_recorder(recorder) {}

    void DrawSignalGrid(uint8_t fullScale, const FrameBuffer& frame) override;

private:
    const AcquisitionContext& m_context;
    FrameSink* m_drawing;
    recording::Recorder& m_recorder;
};

// The header of a recording that begins now: the acquisition's DeviceInfo, framing and device
// variant as they stand, and the wall-clock time.
recording::RecordingHeader RecordingHeaderNow(const AcquisitionContext& context,
                                              const std::string& programVersion);

}  // namespace irtouch
