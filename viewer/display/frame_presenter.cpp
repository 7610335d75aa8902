#include "viewer/display/frame_presenter.h"

#include <utility>

namespace irtouch {

void FramePresenter::Publish() {
    std::lock_guard lock(m_mutex);
    m_back.swap(m_ready);
    m_fresh = true;
}

bool FramePresenter::TakeLatest() {
    std::lock_guard lock(m_mutex);
    if (!m_fresh) return false;
    m_ready.swap(m_front);
    m_fresh = false;
    return true;
}

SignalGridSink::SignalGridSink(const AcquisitionContext& context,
                               const SharedDisplaySettings& settings, FramePresenter& presenter,
                               std::function<ClientSize()> clientSize,
                               std::function<void()> frameReady)
    : m_context(context),
      m_settings(settings),
      m_presenter(presenter),
      m_clientSize(std::move(clientSize)),
      m_frameReady(std::move(frameReady)) {}

void SignalGridSink::DrawSignalGrid(uint8_t fullScale, const FrameBuffer& frame) {
    const DeviceInfo info = m_context.deviceInfo.Load();
    const DisplaySettings settings = m_settings.Load();
    const ClientSize size = m_clientSize ? m_clientSize() : ClientSize{};
    if (!m_renderer.Render(m_presenter.BackBuffer(), fullScale, frame, m_context.referenceFrame,
                           info, settings, size.width, size.height))
        return;
    m_presenter.Publish();
    if (m_frameReady) m_frameReady();
}

}  // namespace irtouch
