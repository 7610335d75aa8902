#include "viewer/display/frame_presenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "tests/viewer/display/pixel_support.h"

namespace irtouch {
namespace {

using test::CountPixels;
using test::PixelIs;

constexpr int kRow1 = 128;  // row 1's baseline on a 1920x1080 screen

TEST(FramePresenter, HandsOverEachPictureOnceWithoutCopyingIt) {
    FramePresenter presenter;
    EXPECT_FALSE(presenter.TakeLatest());
    EXPECT_TRUE(presenter.Front().isNull());

    const auto paint = [&](grid::Colour colour) {
        QImage& back = presenter.BackBuffer().image;
        if (back.isNull()) back = QImage(4, 3, QImage::Format_RGB32);
        back.fill(colour);
        return back.constBits();
    };

    const uchar* first = paint(grid::kPassColour);
    presenter.Publish();
    EXPECT_TRUE(presenter.TakeLatest());
    EXPECT_EQ(presenter.Front().constBits(), first);
    EXPECT_TRUE(PixelIs(presenter.Front(), 3, 2, grid::kPassColour));
    EXPECT_FALSE(presenter.TakeLatest());
    EXPECT_EQ(presenter.Front().constBits(), first);

    // Two pictures before the UI looks again: it gets the newer one, and the older one, never
    // shown, is the next to be drawn over.
    const uchar* second = paint(grid::kFailColour);
    presenter.Publish();
    const uchar* third = paint(grid::kReferenceColour);
    presenter.Publish();
    EXPECT_EQ(presenter.BackBuffer().image.constBits(), second);
    EXPECT_TRUE(presenter.TakeLatest());
    EXPECT_EQ(presenter.Front().constBits(), third);
    EXPECT_TRUE(PixelIs(presenter.Front(), 0, 0, grid::kReferenceColour));
}

// The window's side of the sink on a 1920x1080 screen, with a client area of 800x600.
struct SinkRig {
    SinkRig() {
        settings.Update([](DisplaySettings& s) { s.SetScreen(1920, 1080); });
        clientSize.Store({800, 600});
        SetChannels(10, 0);
    }
    void SetChannels(uint16_t a, uint16_t b) {
        context.deviceInfo.Update([&](DeviceInfo& info) {
            info.setChannelsA(a);
            info.setChannelsB(b);
        });
    }
    void Draw(uint8_t value) {
        context.frameBuffer.fill(value);
        sink.DrawSignalGrid(kFullScale, context.frameBuffer);
    }

    AcquisitionContext context;
    SharedDisplaySettings settings;
    SharedClientSize clientSize;
    FramePresenter presenter;
    int notified = 0;
    SignalGridSink sink{context, settings, presenter, [this] { return clientSize.Load(); },
                        [this] { ++notified; }};
};

TEST(SignalGridSink, DrawsEachFrameWithTheStateOfTheMoment) {
    SinkRig rig;
    // Live bars of 100 (41 high, top 60 above the baseline) against references of 200, whose
    // grey bars reach 98 above it.
    rig.context.referenceFrame.fill(200);
    rig.Draw(100);
    EXPECT_EQ(rig.notified, 1);
    ASSERT_TRUE(rig.presenter.TakeLatest());
    EXPECT_EQ(rig.presenter.Front().size(), QSize(800, 330));
    EXPECT_TRUE(PixelIs(rig.presenter.Front(), 7, kRow1 - 98, grid::kReferenceColour));
    EXPECT_TRUE(PixelIs(rig.presenter.Front(), 7, kRow1 - 60, grid::kPassColour));

    rig.settings.Update([](DisplaySettings& s) { s.thresholdLineShown = 0; });
    rig.context.deviceInfo.Update([](DeviceInfo& info) { info[DeviceInfo::kAbsValue] = 150; });
    rig.clientSize.Store({640, 500});
    rig.Draw(100);
    EXPECT_EQ(rig.notified, 2);
    ASSERT_TRUE(rig.presenter.TakeLatest());
    EXPECT_EQ(rig.presenter.Front().size(), QSize(640, 230));
    EXPECT_TRUE(PixelIs(rig.presenter.Front(), 7, kRow1 - 98, grid::kWhite));
    EXPECT_TRUE(PixelIs(rig.presenter.Front(), 7, kRow1 - 60, grid::kFailColour));
}

TEST(SignalGridSink, AFrameThatDoesNotFitLeavesThePreviousPicture) {
    SinkRig rig;
    rig.Draw(100);
    ASSERT_TRUE(rig.presenter.TakeLatest());
    const uchar* shown = rig.presenter.Front().constBits();

    rig.SetChannels(769, 0);
    rig.Draw(50);
    rig.SetChannels(0, 577);
    rig.Draw(50);
    EXPECT_EQ(rig.notified, 1);
    EXPECT_FALSE(rig.presenter.TakeLatest());
    EXPECT_EQ(rig.presenter.Front().constBits(), shown);
    EXPECT_TRUE(PixelIs(rig.presenter.Front(), 7, kRow1 - 60, grid::kPassColour));

    // No channels at all is a picture too: an empty one.
    rig.SetChannels(0, 0);
    rig.Draw(50);
    EXPECT_EQ(rig.notified, 2);
    ASSERT_TRUE(rig.presenter.TakeLatest());
    EXPECT_EQ(CountPixels(rig.presenter.Front(), grid::kWhite), 800 * 330);
}

// The row of the highest bar pixel above row 1's level lines in each column that has one. Every
// bar of a frame whose channels all read the same value ends at the same row, so a picture put
// together from two frames shows two rows here.
std::set<int> BarTopsOfRow1(const QImage& image) {
    std::set<int> tops;
    const int limit = kRow1 - 20;  // level lines of 0 lie 15 above the baseline
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < limit && y < image.height(); ++y) {
            if (image.pixel(x, y) != grid::kWhite) {
                tops.insert(y);
                break;
            }
        }
    }
    return tops;
}

TEST(SignalGridSinkThreads, EveryPictureTheWindowTakesIsWhole) {
    SinkRig rig;
    // Both groups fit at every cell width from 10 (192 a row) to 21 (91 a row).
    rig.SetChannels(300, 200);
    // The first of the sizes the loop below goes through, so a frame drawn before it starts has
    // a size the checks expect.
    rig.clientSize.Store({640, 500});
    std::atomic<int> notified{0};
    SignalGridSink sink(
        rig.context, rig.settings, rig.presenter, [&] { return rig.clientSize.Load(); },
        [&] { notified.fetch_add(1); });

    constexpr int kFrames = 120;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int f = 0; f < kFrames; ++f) {
            // The reference equals the frame, so its grey bars hide behind the live ones.
            const auto value = static_cast<uint8_t>(1 + 2 * f);
            rig.context.frameBuffer.fill(value);
            rig.context.referenceFrame.fill(value);
            sink.DrawSignalGrid(kFullScale, rig.context.frameBuffer);
        }
        done.store(true);
    });

    int taken = 0;
    const auto take = [&] {
        if (!rig.presenter.TakeLatest()) return;
        ++taken;
        const QImage& front = rig.presenter.Front();
        EXPECT_EQ((front.width() - 640) % 90, 0) << front.width();
        EXPECT_EQ((front.height() + 270 - 500) % 50, 0) << front.height();
        const std::set<int> tops = BarTopsOfRow1(front);
        EXPECT_EQ(tops.size(), 1u)
            << "picture " << taken << " is " << front.width() << "x" << front.height();
    };
    for (int step = 0; !done.load(); ++step) {
        rig.settings.Update([&](DisplaySettings& s) {
            s.ApplyCellWidthDelta(step % 22 < 11 ? -1 : 1);
            s.thresholdLineShown = step % 3 != 0 ? 1 : 0;
            s.baseLineShown = static_cast<uint8_t>(step % 2);
        });
        rig.clientSize.Store({640 + (step % 5) * 90, 500 + (step % 4) * 50});
        take();
        std::this_thread::yield();
    }
    worker.join();
    take();
    EXPECT_EQ(notified.load(), kFrames);
    EXPECT_GT(taken, 0);
}

}  // namespace
}  // namespace irtouch
