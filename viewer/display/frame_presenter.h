#pragma once
// Hands finished pictures from the worker thread, which renders them, to the UI thread, which
// paints them. Three images take turns: the worker draws into the back image, the UI paints the
// front one, and the newest finished picture waits in between. Handing over swaps images, never
// pixels, so the UI always gets a whole picture and a frame costs no copy and no allocation.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include <QImage>

#include "viewer/acquisition/acquisition_context.h"
#include "viewer/acquisition/acquisition_worker.h"
#include "viewer/display/display_settings.h"
#include "viewer/display/signal_grid_renderer.h"

namespace irtouch {

class FramePresenter {
public:
    // Worker thread: the picture to draw the next frame into; it knows what it shows, so only the
    // difference need be drawn. Nobody else touches it until Publish() hands it over.
    Picture& BackBuffer() { return m_pictures[m_back]; }

    // Worker thread: the back picture becomes the newest; the picture it replaces, if the UI
    // never took it, becomes the next back picture and is drawn over. `sincePublished` is where
    // the new picture differs from the one published before it; the UI is told the union of
    // those of every picture published since it last took one.
    void Publish(const DamageList& sincePublished);
    // The same, for a picture that may differ anywhere.
    void Publish();

    // UI thread: brings the newest picture to the front if one was published since the last
    // call. Returns whether the front changed; `sincePreviousFront`, when given, receives where
    // the new front differs from the previous one.
    bool TakeLatest(DamageList* sincePreviousFront = nullptr);

    // UI thread: the picture to paint; a null image until the first one is taken. It stays valid
    // and unchanged until the next TakeLatest(). Paint from it, but keep no copy of it beyond
    // that: a copy shares its pixels, and the renderer would then have to allocate new ones
    // when the image comes round again as the back image.
    const QImage& Front() const { return m_pictures[m_front].image; }

private:
    // Handing over exchanges the indices of the three pictures, never their contents.
    std::array<Picture, 3> m_pictures;
    std::mutex m_mutex;
    int m_back = 0;             // the worker's alone
    int m_ready = 1;            // guarded by m_mutex
    int m_front = 2;            // the UI's alone
    DamageList m_sinceTaken;    // guarded by m_mutex: since the picture the UI took last
    bool m_fresh = false;       // guarded by m_mutex: m_ready holds a picture the UI has not taken
};

struct ClientSize {
    int width = 0;
    int height = 0;
    double scale = 1.0;  // device pixels per logical pixel
};

// The window's client size and the device pixel ratio it is drawn at, as one value: the UI thread
// stores it when the window changes size or screen, the worker reads it at the start of every
// frame. One lock guards all three, so a frame never pairs a new width with an old height, nor a
// new size with the ratio of the screen the window has left.
class SharedClientSize {
public:
    void Store(const ClientSize& size) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_size = size;
    }
    // The window moved to a screen of another ratio; its size stays.
    void StoreScale(double scale) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_size.scale = scale;
    }
    ClientSize Load() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_size;
    }

private:
    mutable std::mutex m_mutex;
    ClientSize m_size;
};

// The worker's FrameSink: renders every frame with the settings of the moment into the
// presenter's back image, publishes it, and tells the window that a picture is ready.
class SignalGridSink final : public FrameSink {
public:
    // `clientSize` and `frameReady` are called on the worker thread. `frameReady` may be empty;
    // the window uses it to schedule a repaint.
    SignalGridSink(const AcquisitionContext& context, const SharedDisplaySettings& settings,
                   FramePresenter& presenter, std::function<ClientSize()> clientSize,
                   std::function<void()> frameReady = {});

    // Worker thread. Takes copies of the device record and the display settings so the frame is
    // drawn from one consistent state while the window changes them. The reference frame is
    // read in place: only the worker thread writes it.
    void DrawSignalGrid(uint8_t fullScale, const FrameBuffer& frame) override;

private:
    const AcquisitionContext& m_context;
    const SharedDisplaySettings& m_settings;
    FramePresenter& m_presenter;
    std::function<ClientSize()> m_clientSize;
    std::function<void()> m_frameReady;
    SignalGridRenderer m_renderer;
    PictureState m_published;  // what the newest published picture shows
    DamageList m_sincePublished;  // where a new picture differs from m_published
};

}  // namespace irtouch
