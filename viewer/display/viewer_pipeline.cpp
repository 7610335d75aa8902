/*
 * Builds the pipeline and sizes its display settings for the screen.
 */
#include "viewer/display/viewer_pipeline.h"

namespace irtouch {

// The lambda loads the client area when called, so later sizes count.
ViewerPipeline::ViewerPipeline(HidPlatform& platform, int screenWidth, int screenHeight)
    : m_channel(platform, ChannelKind::Viewer),
      m_drawing(m_context, m_display, m_presenter, [this] { return m_clientArea.Load(); }) {
    m_display.Update([&](DisplaySettings& d) { d.SetScreen(screenWidth, screenHeight); });
}

}  // namespace irtouch
