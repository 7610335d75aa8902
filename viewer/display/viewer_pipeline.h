#pragma once
// ViewerPipeline: what carries a controller's frames to a picture, put together in one place for
// the window and the headless capture. The worker of the acquisition hands every frame to the
// renderer, which draws it into the presenter's back image, then to the recorder, which takes it
// only while it records, and then tells the owner that the frame is done.
//
//   HidChannel -> Acquisition (commands, worker) -> SignalGridSink -> FramePresenter
//                                                -> RecordingSink  -> Recorder
//                                                -> frameDone

#include <cstdint>
#include <functional>

#include "link/hid_channel.h"
#include "platform/hid_platform.h"
#include "recording/recorder.h"
#include "viewer/acquisition/acquisition.h"
#include "viewer/acquisition/recording_sink.h"
#include "viewer/display/display_settings.h"
#include "viewer/display/frame_presenter.h"

namespace irtouch {

class ViewerPipeline {
public:
    // The display settings start for a screen of the given size. The client area the frames are
    // drawn for starts empty; the owner stores it (ClientArea()).
    ViewerPipeline(HidPlatform& platform, int screenWidth, int screenHeight);
    // The worker ends before the parts it draws and records through.
    ~ViewerPipeline() { m_acquisition.StopWorker(); }
    ViewerPipeline(const ViewerPipeline&) = delete;
    ViewerPipeline& operator=(const ViewerPipeline&) = delete;

    // Runs on the worker thread after every frame has been drawn and offered to the recorder;
    // empty for nothing. Set it while no worker runs.
    void SetFrameDone(std::function<void()> frameDone) { m_frameDone = std::move(frameDone); }

    HidChannel& Channel() { return m_channel; }
    const HidChannel& Channel() const { return m_channel; }
    AcquisitionContext& Context() { return m_context; }
    SharedDisplaySettings& Display() { return m_display; }
    const SharedDisplaySettings& Display() const { return m_display; }
    FramePresenter& Presenter() { return m_presenter; }
    const FramePresenter& Presenter() const { return m_presenter; }
    SharedClientSize& ClientArea() { return m_clientArea; }
    recording::Recorder& Recorder() { return m_recorder; }
    const recording::Recorder& Recorder() const { return m_recorder; }
    Acquisition& Acquisition_() { return m_acquisition; }

    // Draws `frame` on the calling thread as the worker draws, neither recording it nor telling
    // the owner: for showing a recorded frame while no worker runs.
    void Draw(uint8_t fullScale, const FrameBuffer& frame) {
        m_drawing.DrawSignalGrid(fullScale, frame);
    }

private:
    // The last stage: tells the owner that the frame has passed the stages before it.
    class FrameDoneSink final : public FrameSink {
    public:
        FrameDoneSink(FrameSink& before, const std::function<void()>& frameDone)
            : m_before(before), m_frameDone(frameDone) {}
        void DrawSignalGrid(uint8_t fullScale, const FrameBuffer& frame) override {
            m_before.DrawSignalGrid(fullScale, frame);
            if (m_frameDone) m_frameDone();
        }

    private:
        FrameSink& m_before;
        const std::function<void()>& m_frameDone;
    };

    HidChannel m_channel;
    AcquisitionContext m_context;
    SharedDisplaySettings m_display;
    FramePresenter m_presenter;
    SharedClientSize m_clientArea;
    // Declared before the sinks and the acquisition, so it outlives the worker that offers it
    // frames.
    recording::Recorder m_recorder;
    std::function<void()> m_frameDone;
    SignalGridSink m_drawing;
    RecordingSink m_recording{m_context, &m_drawing, m_recorder};
    FrameDoneSink m_done{m_recording, m_frameDone};
    Acquisition m_acquisition{m_channel, m_context, &m_done};
};

}  // namespace irtouch
