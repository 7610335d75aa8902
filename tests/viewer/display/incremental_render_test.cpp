// Drawing only what changed must give the picture a full redraw gives. A random walk of frames,
// settings, levels, modes and sizes goes through the worker's sink and the three pictures it
// rotates; after every frame the picture published equals a fresh full redraw, and a window
// that copies only the damage it is told about shows exactly that picture too.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "viewer/display/frame_presenter.h"
#include "viewer/display/signal_grid_renderer.h"

namespace irtouch {
namespace {

// Copies the damaged boxes of `picture` into `screen`, as the window repaints; everything when
// the damage says so or the screen has another size.
void CopyDamage(const QImage& picture, const DamageList& damage, QImage& screen) {
    if (damage.All() || screen.size() != picture.size()) {
        screen = picture.copy();
        return;
    }
    for (const DamageBox& box : damage) {
        ASSERT_GE(box.x0, 0);
        ASSERT_GE(box.y0, 0);
        ASSERT_LE(box.x1, picture.width());
        ASSERT_LE(box.y1, picture.height());
        for (int y = box.y0; y < box.y1; ++y)
            std::memcpy(screen.scanLine(y) + box.x0 * 4, picture.constScanLine(y) + box.x0 * 4,
                        static_cast<std::size_t>(box.x1 - box.x0) * 4);
    }
}

struct Walk {
    explicit Walk(double scale, uint32_t seed) : rng(seed) {
        clientSize.Store({640, 600, scale});
        settings.Update([](DisplaySettings& s) { s.SetScreen(640, 600); });
        context.deviceInfo.Update([](DeviceInfo& info) {
            info.setChannelsA(150);
            info.setChannelsB(100);
            info[DeviceInfo::kAbsOn] = 1;
            info[DeviceInfo::kAbsValue] = 80;
            info[DeviceInfo::kBaseLine] = 30;
        });
        for (auto& v : context.frameBuffer) v = static_cast<uint8_t>(rng());
        for (auto& v : context.referenceFrame) v = static_cast<uint8_t>(rng());
    }

    int Pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }

    // Changes what the next frame is drawn from, the way streaming and the window change it.
    void Step() {
        const int what = Pick(100);
        if (what < 55) {  // a few channels move, as under a finger
            const int moved = Pick(12);
            const int first = Pick(250);
            for (int i = 0; i < moved; ++i)
                context.frameBuffer[(first + i * 3) % 250] = static_cast<uint8_t>(rng());
        } else if (what < 65) {  // noise on every channel
            for (auto& v : context.frameBuffer) v = static_cast<uint8_t>(v + Pick(5) - 2);
        } else if (what < 72) {  // a new reference for some channels
            for (int i = 0; i < 10; ++i)
                context.referenceFrame[Pick(250)] = static_cast<uint8_t>(rng());
        } else if (what < 78) {
            const int delta = Pick(2) == 0 ? -1 : 1;
            settings.Update([&](DisplaySettings& s) { s.ApplyCellWidthDelta(delta); });
        } else if (what < 83) {
            settings.Update([&](DisplaySettings& s) {
                s.thresholdLineShown = static_cast<uint8_t>(Pick(2));
                s.baseLineShown = static_cast<uint8_t>(Pick(2));
            });
        } else if (what < 86) {  // the levels of the lines
            context.deviceInfo.Update([&](DeviceInfo& info) {
                info[DeviceInfo::kAbsValue] = static_cast<uint8_t>(rng());
                info[DeviceInfo::kBaseLine] = static_cast<uint8_t>(rng());
            });
        } else if (what < 90) {  // the pass/fail rule alone: colours change, values do not
            context.deviceInfo.Update([&](DeviceInfo& info) {
                info[DeviceInfo::kAbsdiffOn] = static_cast<uint8_t>(Pick(2));
                info[DeviceInfo::kAbsdiffValue] = static_cast<uint8_t>(Pick(60));
            });
        } else if (what < 93) {
            // A resize on the same screen: the scale stays.
            clientSize.Store({560 + Pick(3) * 40, 560 + Pick(3) * 40, clientSize.Load().scale});
        } else if (what < 95) {  // a frame too full to draw: the pictures stay as they were
            context.deviceInfo.Update([](DeviceInfo& info) { info.setChannelsA(4000); });
            sink.DrawSignalGrid(kFullScale, context.frameBuffer);
            context.deviceInfo.Update([](DeviceInfo& info) { info.setChannelsA(150); });
        }
    }

    QImage FullRedraw() {
        Picture fresh;
        SignalGridRenderer renderer;
        const ClientSize size = clientSize.Load();
        EXPECT_TRUE(renderer.Render(fresh, kFullScale, context.frameBuffer, context.referenceFrame,
                                    context.deviceInfo.Load(), settings.Load(), size.width,
                                    size.height, size.scale));
        return fresh.image;
    }

    std::mt19937 rng;
    AcquisitionContext context;
    SharedDisplaySettings settings;
    SharedClientSize clientSize;
    FramePresenter presenter;
    SignalGridSink sink{context, settings, presenter, [this] { return clientSize.Load(); }};
};

TEST(IncrementalRendering, EveryPictureEqualsAFullRedrawAndTheDamageCoversEveryChange) {
    for (const double scale : {1.0, 2.0, 1.5}) {
        SCOPED_TRACE(scale);
        Walk walk(scale, 20261215);
        QImage screen;
        int partial = 0;
        for (int frame = 0; frame < 400 && !testing::Test::HasFailure(); ++frame) {
            walk.Step();
            walk.sink.DrawSignalGrid(kFullScale, walk.context.frameBuffer);
            // The window looks at two frames out of three, so damage of skipped frames adds up.
            if (walk.Pick(3) == 0) continue;
            DamageList damage;
            ASSERT_TRUE(walk.presenter.TakeLatest(&damage));
            const QImage& picture = walk.presenter.Front();
            ASSERT_EQ(picture, walk.FullRedraw()) << "frame " << frame;
            EXPECT_EQ(picture.devicePixelRatio(), scale);
            const ClientSize client = walk.clientSize.Load();
            EXPECT_EQ(picture.size(),
                      QSize(static_cast<int>(std::lround(client.width * scale)),
                            static_cast<int>(std::lround((client.height - 270) * scale))))
                << "frame " << frame;
            if (!damage.All() && screen.size() == picture.size()) ++partial;
            CopyDamage(picture, damage, screen);
            ASSERT_EQ(screen, picture) << "frame " << frame;
        }
        // The walk must have exercised the partial path, not only full redraws.
        EXPECT_GT(partial, 100);
    }
}

// At scale 2 every logical pixel becomes two by two device pixels of its colour: the picture
// is the scale-1 picture enlarged without smoothing, so lines, dots and dashes stay sharp.
TEST(IncrementalRendering, AtScaleTwoEveryPixelIsTwoByTwoDevicePixels) {
    Walk walk(1.0, 11);
    Picture one;
    Picture two;
    SignalGridRenderer renderer;
    const DeviceInfo info = walk.context.deviceInfo.Load();
    const DisplaySettings settings = walk.settings.Load();
    ASSERT_TRUE(renderer.Render(one, kFullScale, walk.context.frameBuffer,
                                walk.context.referenceFrame, info, settings, 640, 600, 1.0));
    ASSERT_TRUE(renderer.Render(two, kFullScale, walk.context.frameBuffer,
                                walk.context.referenceFrame, info, settings, 640, 600, 2.0));
    ASSERT_EQ(two.image.size(), one.image.size() * 2);
    EXPECT_EQ(two.image.devicePixelRatio(), 2.0);
    QImage enlarged = one.image.scaled(one.image.size() * 2, Qt::IgnoreAspectRatio,
                                       Qt::FastTransformation);
    enlarged.setDevicePixelRatio(2.0);
    EXPECT_EQ(two.image, enlarged);
}

// A frame in which nothing changed damages nothing; one channel damages a box around its bar
// only.
TEST(IncrementalRendering, DamageIsNoMoreThanTheBarsThatChanged) {
    Walk walk(1.0, 7);
    walk.sink.DrawSignalGrid(kFullScale, walk.context.frameBuffer);
    DamageList damage;
    ASSERT_TRUE(walk.presenter.TakeLatest(&damage));
    EXPECT_TRUE(damage.All()) << "the first picture is new everywhere";

    walk.sink.DrawSignalGrid(kFullScale, walk.context.frameBuffer);
    ASSERT_TRUE(walk.presenter.TakeLatest(&damage));
    EXPECT_TRUE(damage.Empty());

    walk.context.frameBuffer[3] = static_cast<uint8_t>(walk.context.frameBuffer[3] + 40);
    walk.sink.DrawSignalGrid(kFullScale, walk.context.frameBuffer);
    ASSERT_TRUE(walk.presenter.TakeLatest(&damage));
    ASSERT_EQ(damage.Size(), 1u);
    const DamageBox box = *damage.begin();
    // Channel 3's cell starts at x 30; its 8-pixel bar and 2-pixel reference lie within it and
    // the four pixels the bar's pen reaches beyond.
    EXPECT_GE(box.x0, 30);
    EXPECT_LE(box.x1, 30 + 10 + 4);
    EXPECT_GT(box.y1 - box.y0, 0);
}

}  // namespace
}  // namespace irtouch
