#include "viewer/app/headless_replay.h"

#include <algorithm>
#include <ctime>

#include "platform/printable_text.h"
#include "viewer/acquisition/acquisition_context.h"
#include "viewer/acquisition/acquisition_worker.h"
#include "viewer/app/png_file.h"
#include "viewer/app/recording_summary.h"
#include "viewer/display/signal_grid_renderer.h"
#include "recording/recording_reader.h"

namespace irtouch {

int RunHeadlessReplay(const ReplayOptions& options, std::FILE* out, std::FILE* err) {
    if (err == nullptr) err = out;
    recording::RecordingReader reader;
    if (!reader.Open(options.path)) {
        std::fprintf(err, "Cannot open the recording: %s\n", PrintableText(reader.Error()).c_str());
        return 1;
    }
    std::fprintf(out, "%s\n", RecordingSummary(reader, options.path).c_str());
    if (reader.LostBytes() != 0)
        std::fprintf(out, "%s\n", RecordingLossNote(reader).c_str());
    if (!reader.DamageNote().empty())
        std::fprintf(out, "%s\n", PrintableText(RecordingDamageNote(reader)).c_str());
    // Every record's data is checked here too, so damage inside a record is told at once, not
    // at the frame; the frames that do not depend on it can still be drawn.
    if (!reader.Verify())
        std::fprintf(err, "Warning: %s; that frame and the frames drawn through it cannot be "
                          "shown\n",
                     PrintableText(reader.Error()).c_str());
    if (options.snapshotPath.empty()) return 0;

    if (options.frame > reader.FrameCount()) {
        std::fprintf(err, "There is no frame %llu: the recording holds %zu\n",
                     static_cast<unsigned long long>(options.frame), reader.FrameCount());
        return 1;
    }
    FrameBuffer reference{};
    FrameBuffer frame{};
    const std::size_t index = static_cast<std::size_t>(options.frame - 1);
    if (!reader.ReadFrame(0, reference.data()) || !reader.ReadFrame(index, frame.data())) {
        std::fprintf(err, "Cannot read the recording: %s\n", PrintableText(reader.Error()).c_str());
        return 1;
    }
    DeviceInfo info;
    info.bytes = reader.DeviceInfoAt(index);
    DisplaySettings settings;
    settings.SetScreen(options.screenWidth, options.screenHeight);
    SignalGridRenderer renderer;
    const std::string shown = PrintableText(options.snapshotPath);
    if (!renderer.Render(kFullScale, frame, reference, info, settings, options.screenWidth,
                         options.screenHeight) ||
        renderer.Image().isNull()) {
        std::fprintf(err, "Frame %llu cannot be drawn (its channel counts do not fit the "
                          "screen); %s not written\n",
                     static_cast<unsigned long long>(options.frame), shown.c_str());
        return 1;
    }
    const std::string failure = WritePngFile(renderer.Image(), options.snapshotPath);
    if (!failure.empty()) {
        std::fprintf(err, "Cannot write the picture: %s: %s\n", shown.c_str(), failure.c_str());
        return 1;
    }
    std::fprintf(out, "Frame %llu drawn to %s\n", static_cast<unsigned long long>(options.frame),
                 shown.c_str());
    return 0;
}

}  // namespace irtouch
