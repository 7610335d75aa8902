#include "viewer/app/headless_replay.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/input_stream.h"
#include "platform/printable_text.h"
#include "viewer/acquisition/acquisition_context.h"
#include "viewer/acquisition/acquisition_worker.h"
#include "viewer/app/png_file.h"
#include "viewer/app/recording_summary.h"
#include "viewer/display/signal_grid_renderer.h"
#include "recording/recording_reader.h"

namespace irtouch {

namespace {

// What one read takes from a stream: a second of frames, and far more than one record.
constexpr std::size_t kReadPiece = 64 * 1024;

// Reads a regular file whole, as the window opens one. Empty when it was read; otherwise why
// not, naming it.
std::string ReadFile(InputStream& input, recording::RecordingReader& reader) {
    std::vector<uint8_t> bytes;
    for (;;) {
        const std::size_t got = bytes.size();
        bytes.resize(got + kReadPiece);
        const long long n = input.Read(bytes.data() + got, kReadPiece);
        if (n < 0) return input.Name() + ": " + input.Error();
        bytes.resize(got + static_cast<std::size_t>(n));
        if (n == 0) break;
    }
    // The reader keeps the bytes as they are given, without the room grown for reading them.
    bytes.shrink_to_fit();
    return reader.OpenBytes(std::move(bytes), input.Name()) ? std::string() : reader.Error();
}

// Reads a stream to its end, handing the reader each piece as it comes, so that a stream that
// is not a recording is refused by its first bytes rather than read to its end first.
std::string ReadStream(InputStream& input, recording::RecordingReader& reader) {
    reader.Begin(input.Name());
    std::vector<uint8_t> piece(kReadPiece);
    for (;;) {
        const long long n = input.Read(piece.data(), piece.size());
        if (n < 0) return input.Name() + ": " + input.Error();
        if (n == 0) break;
        if (!reader.Append(piece.data(), static_cast<std::size_t>(n))) return reader.Error();
    }
    return reader.Finish() ? std::string() : reader.Error();
}

}  // namespace

int RunHeadlessReplay(const ReplayOptions& options, std::FILE* out, std::FILE* err) {
    if (err == nullptr) err = out;
    recording::RecordingReader reader;
    InputStream input(options.path, options.standardInput);
    const std::string unread = !input.IsOpen()         ? input.Name() + ": " + input.Error()
                               : input.IsRegularFile() ? ReadFile(input, reader)
                                                       : ReadStream(input, reader);
    if (!unread.empty()) {
        std::fprintf(err, "Cannot open the recording: %s\n", PrintableText(unread).c_str());
        return 1;
    }
    std::fprintf(out, "%s\n", RecordingSummary(reader, input.Name()).c_str());
    if (reader.DroppedFrames() != 0 || reader.DamagedGaps() != 0)
        std::fprintf(out, "%s\n", RecordingDropNote(reader).c_str());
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
