// The cost of drawing one frame of the signal grid on a 1920x1080 screen with the window filling
// it (a picture of 1920x810), 768 + 576 channels, reference bars, threshold and base lines on.
//
//   BM_DrawSignalGrid:         the renderer, filling spans of pixels into the image's rows.
//   BM_DrawSignalGridQPainter: the same picture drawn the straightforward way, with QPainter,
//                              QPen and drawRect / drawLine in the same order, for comparison.
//   BM_PresentSignalGrid:      the renderer behind the worker's frame sink, with the hand-over
//                              to the window and the window taking each picture; it shows that
//                              the whole path allocates nothing once its images exist. The frame
//                              never changes, so after the first pictures nothing is redrawn.
//   BM_LiveSignal:             a changing signal through the same path, drawn incrementally (1)
//                              beside a full redraw of every frame (0), at scale 1 (1920x810
//                              pixels) and scale 2 (3840x1620); window_boxes is how many boxes
//                              the window is told to repaint per frame.
//
// Both run in this one binary so that their ratio comes from a single run on the same machine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPen>

#include "bench/allocation_counter.h"
#include "viewer/acquisition/acquisition_worker.h"
#include "viewer/display/frame_presenter.h"
#include "viewer/display/signal_grid_geometry.h"
#include "viewer/display/signal_grid_renderer.h"

namespace irtouch {
namespace {

constexpr int kClientWidth = 1920;
constexpr int kClientHeight = 1080;

// A frame as a working sensor gives it: values spread over the scale, every thirteenth channel
// blocked below the threshold, and a reference that differs a little from the live values.
struct Scene {
    Scene() {
        settings.SetScreen(1920, 1080);
        info.setChannelsA(768);
        info.setChannelsB(576);
        info[DeviceInfo::kAbsValue] = 50;
        info[DeviceInfo::kBaseLine] = 30;
        for (uint32_t k = 0; k < info.totalChannels(); ++k) {
            const int value =
                k % 13 == 0 ? 20 : 60 + static_cast<int>((k * 37 + (k / 7) * 11) % 190);
            frame[k] = static_cast<uint8_t>(value);
            reference[k] =
                static_cast<uint8_t>(std::clamp(value + static_cast<int>(k % 9) * 4 - 16, 0, 255));
        }
    }

    DeviceInfo info;
    DisplaySettings settings;
    FrameBuffer frame{};
    FrameBuffer reference{};
};

void BM_DrawSignalGrid(benchmark::State& state) {
    const Scene scene;
    SignalGridRenderer renderer;
    // One frame outside the measurement: it allocates the image.
    renderer.Render(kFullScale, scene.frame, scene.reference, scene.info, scene.settings,
                    kClientWidth, kClientHeight);
    const uint64_t allocationsBefore = bench::Allocations();
    bool drawn = true;
    for (auto _ : state) {
        drawn &= renderer.Render(kFullScale, scene.frame, scene.reference, scene.info,
                                 scene.settings, kClientWidth, kClientHeight);
        benchmark::DoNotOptimize(renderer.Image().constBits());
        benchmark::ClobberMemory();
    }
    const uint64_t allocations = bench::Allocations() - allocationsBefore;
    if (!drawn) state.SkipWithError("frame not drawn");
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DrawSignalGrid)->Unit(benchmark::kMicrosecond);

QColor Colour(grid::Colour colour) { return QColor::fromRgb(colour); }

// The painter's rectangles take the same edges as the renderer's, so both draw one picture.
QRectF PainterRect(const grid::Rect& r) {
    return QRectF(QPointF(static_cast<qreal>(r.left), static_cast<qreal>(r.top)),
                  QPointF(static_cast<qreal>(r.right), static_cast<qreal>(r.bottom)));
}

void PaintWithQPainter(QImage& image, const Scene& s, uint16_t fullScale) {
    const DisplaySettings& settings = s.settings;
    const uint16_t perRow = grid::ChannelsPerRow(settings.screenWidth, settings.cellWidth);
    const uint16_t channelsA = s.info.channelsA();
    const uint16_t channelsB = s.info.channelsB();
    const int rowsA = static_cast<int>(grid::RowsInUse(channelsA, perRow, grid::kMaxRowsA));
    const int rowsB = static_cast<int>(grid::RowsInUse(channelsB, perRow, grid::kMaxRowsB));
    const auto baseline = [&](uint32_t row) {
        return static_cast<int>(grid::RowBaseline(settings.screenHeight, row));
    };
    const int width = static_cast<int>(settings.screenWidth);
    const auto eachRow = [&](auto&& draw) {
        for (int k = 1; k <= rowsA; ++k) draw(baseline(static_cast<uint32_t>(k)));
        for (int k = 5; k <= 4 + rowsB; ++k) draw(baseline(static_cast<uint32_t>(k)));
    };
    const auto place = [&](uint32_t k) {
        return k < channelsA
                   ? grid::PlaceOf(k, grid::kFirstRowA, perRow, settings.cellWidth)
                   : grid::PlaceOf(k - channelsA, grid::kFirstRowB, perRow, settings.cellWidth);
    };
    const uint32_t total = uint32_t{channelsA} + channelsB;

    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    painter.setBrush(Qt::white);

    painter.setPen(QPen(Colour(grid::kRowLineColour), 2, Qt::SolidLine));
    eachRow([&](int y) { painter.drawLine(0, y, width, y); });

    for (uint32_t k = 0; k < total; ++k) {
        const grid::CellPlace p = place(k);
        const uint32_t index = k < channelsA ? k : k - channelsA;
        painter.setPen(QPen(Colour(grid::TickColour(index)), grid::kTickPenWidth, Qt::SolidLine));
        painter.drawRect(PainterRect(grid::TickRect(p.x, baseline(p.row), settings)));
    }

    const auto bar = [&](uint8_t value, const grid::CellPlace& p) {
        return PainterRect(grid::BarRect(
            p.x, baseline(p.row), grid::BarHeight(value, settings.barScale, fullScale), settings));
    };
    if (settings.thresholdLineShown == 1) {
        painter.setPen(QPen(Colour(grid::kReferenceColour), 2, Qt::DotLine));
        for (uint32_t k = 0; k < total; ++k) painter.drawRect(bar(s.reference[k], place(k)));
    }
    const int liveWidth = grid::LiveBarPenWidth(settings.cellWidth);
    const QPen passPen(Colour(grid::kPassColour), liveWidth, Qt::SolidLine);
    const QPen failPen(Colour(grid::kFailColour), liveWidth, Qt::SolidLine);
    for (uint32_t k = 0; k < total; ++k) {
        painter.setPen(ChannelPasses(s.info, s.reference[k], s.frame[k]) ? passPen : failPen);
        painter.drawRect(bar(s.frame[k], place(k)));
    }

    const auto levelLines = [&](uint8_t value, const QPen& pen) {
        const int level = grid::LevelHeight(value, settings.barScale, fullScale);
        painter.setPen(pen);
        eachRow([&](int y) { painter.drawLine(0, y - level - 15, width, y - level - 15); });
    };
    if (settings.thresholdLineShown == 1)
        levelLines(s.info[DeviceInfo::kAbsValue],
                   QPen(Colour(grid::kThresholdColour), 1, Qt::DotLine));
    if (settings.baseLineShown == 1)
        levelLines(s.info[DeviceInfo::kBaseLine],
                   QPen(Colour(grid::kBaseLineColour), 1, Qt::DashDotDotLine));
}

void BM_DrawSignalGridQPainter(benchmark::State& state) {
    const Scene scene;
    QImage image(kClientWidth, kClientHeight - grid::kControlBandHeight, QImage::Format_RGB32);
    PaintWithQPainter(image, scene, kFullScale);
    const uint64_t allocationsBefore = bench::Allocations();
    for (auto _ : state) {
        PaintWithQPainter(image, scene, kFullScale);
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
    const uint64_t allocations = bench::Allocations() - allocationsBefore;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DrawSignalGridQPainter)->Unit(benchmark::kMicrosecond);

// What the worker's frame sink reads besides the frame: the scene's device record, reference
// and display settings.
struct SinkInputs {
    explicit SinkInputs(const Scene& scene) {
        context.deviceInfo.Store(scene.info);
        context.referenceFrame = scene.reference;
        settings.Update([&](DisplaySettings& s) { s = scene.settings; });
    }
    AcquisitionContext context;
    SharedDisplaySettings settings;
};

void BM_PresentSignalGrid(benchmark::State& state) {
    const Scene scene;
    const SinkInputs in(scene);
    FramePresenter presenter;
    uint64_t ready = 0;
    SignalGridSink sink(
        in.context, in.settings, presenter,
        [] { return ClientSize{kClientWidth, kClientHeight}; }, [&] { ++ready; });
    // The three images take their turns once before the measurement, each allocated then.
    for (int i = 0; i < 3; ++i) {
        sink.DrawSignalGrid(kFullScale, scene.frame);
        presenter.TakeLatest();
    }
    const uint64_t allocationsBefore = bench::Allocations();
    const uint64_t readyBefore = ready;
    for (auto _ : state) {
        sink.DrawSignalGrid(kFullScale, scene.frame);
        benchmark::DoNotOptimize(presenter.TakeLatest());
        benchmark::DoNotOptimize(presenter.Front().constBits());
    }
    const uint64_t allocations = bench::Allocations() - allocationsBefore;
    if (ready - readyBefore != static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("frame not published");
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PresentSignalGrid)->Unit(benchmark::kMicrosecond);

// A live signal: sixteen frames that the benchmark cycles through, each the scene's frame with a
// little noise on every fourth channel and a touch (twenty channels pressed down) that moves
// along group A.
std::vector<FrameBuffer> LiveFrames(const Scene& scene) {
    std::vector<FrameBuffer> frames(16, scene.frame);
    for (uint32_t f = 0; f < frames.size(); ++f) {
        for (uint32_t k = f % 4; k < scene.info.totalChannels(); k += 4)
            frames[f][k] =
                static_cast<uint8_t>(std::clamp(scene.frame[k] + int(f % 3) - 1, 0, 255));
        for (uint32_t k = f * 40; k < f * 40 + 20; ++k) frames[f][k] = 25;
    }
    return frames;
}

// The worker's path for a live signal at scale 1 or 2, drawing either only what changed
// (incremental = 1) or everything every frame (incremental = 0), with the window taking every
// picture and its damage. Both run side by side in one binary, so their ratio is of one run.
void BM_LiveSignal(benchmark::State& state) {
    const bool incremental = state.range(0) != 0;
    const double scale = static_cast<double>(state.range(1));
    const Scene scene;
    const std::vector<FrameBuffer> frames = LiveFrames(scene);
    const SinkInputs in(scene);
    FramePresenter presenter;
    SignalGridSink sink(in.context, in.settings, presenter,
                        [scale] { return ClientSize{kClientWidth, kClientHeight, scale}; });
    DamageList sincePreviousFront;
    std::size_t next = 0;
    uint64_t boxes = 0;
    double area = 0;
    double limitedArea = 0;
    for (int i = 0; i < 3; ++i) {
        sink.DrawSignalGrid(kFullScale, frames[next++ % frames.size()]);
        presenter.TakeLatest(&sincePreviousFront);
    }
    const uint64_t allocationsBefore = bench::Allocations();
    for (auto _ : state) {
        if (!incremental) presenter.BackBuffer().state.valid = false;
        sink.DrawSignalGrid(kFullScale, frames[next++ % frames.size()]);
        benchmark::DoNotOptimize(presenter.TakeLatest(&sincePreviousFront));
        boxes += sincePreviousFront.Size();
        for (const DamageBox& box : sincePreviousFront)
            area += double(box.x1 - box.x0) * double(box.y1 - box.y0);
        if (sincePreviousFront.All())
            area += double(presenter.Front().width()) * presenter.Front().height();
        {
            DamageList limited = sincePreviousFront;
            limited.LimitTo(16);  // as the signal view asks the toolkit
            for (const DamageBox& box : limited)
                limitedArea += double(box.x1 - box.x0) * double(box.y1 - box.y0);
        }
        benchmark::DoNotOptimize(presenter.Front().constBits());
    }
    const uint64_t allocations = bench::Allocations() - allocationsBefore;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["window_boxes"] =
        static_cast<double>(boxes) / static_cast<double>(state.iterations());
    // The share of the picture the window is told to repaint, boxes counted whole, and the share
    // the sixteen rectangles that cover them, which the toolkit is asked to repaint, cover.
    state.counters["window_asked_share"] =
        limitedArea / static_cast<double>(state.iterations()) /
        (double(presenter.Front().width()) * presenter.Front().height());
    state.counters["window_damage_share"] =
        area / static_cast<double>(state.iterations()) /
        (double(presenter.Front().width()) * presenter.Front().height());
}
BENCHMARK(BM_LiveSignal)
    ->ArgNames({"incremental", "scale"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace irtouch

BENCHMARK_MAIN();
