/*
 * Hands finished pictures from the drawing side to the UI through three buffers whose roles are
 * swapped under a mutex, so neither side waits for the other to draw or paint. The sink renders
 * into the back buffer, publishes it with its damage, and then signals; TakeLatest brings the
 * newest picture to the front.
 */
#include "viewer/display/frame_presenter.h"

#include <utility>

namespace irtouch {

void FramePresenter::Publish(const DamageList& sincePublished) {
    std::lock_guard lock(m_mutex);
    std::swap(m_back, m_ready);
    // Damage of pictures the UI never took adds up.
    if (!m_fresh) m_sinceTaken.Clear();
    // If two pictures are published before one is taken, the UI skips the first but still receives
    // the damage of both, since its front picture predates both.
    m_sinceTaken.Merge(sincePublished);
    m_fresh = true;
}

void FramePresenter::Publish() {
    std::lock_guard lock(m_mutex);
    std::swap(m_back, m_ready);
    m_sinceTaken.SetAll();
    m_fresh = true;
}

// Returns false and leaves the output untouched when nothing new was published. Passing null still
// consumes the picture, and its damage is not handed out later.
bool FramePresenter::TakeLatest(DamageList* sincePreviousFront) {
    std::lock_guard lock(m_mutex);
    if (!m_fresh) return false;
    std::swap(m_ready, m_front);
    if (sincePreviousFront != nullptr) *sincePreviousFront = m_sinceTaken;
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
                           info, settings, size.width, size.height, size.scale))
        return;
    // Damage is measured from the last published state, so this must come before that state is
    // replaced. A failed render returns earlier and leaves the state alone.
    m_renderer.DamageSince(m_published, m_sincePublished);
    m_published = m_renderer.State();
    m_presenter.Publish(m_sincePublished);
    // Publish has released its lock by now, so the callback may call TakeLatest directly.
    if (m_frameReady) m_frameReady();
}

}  // namespace irtouch
