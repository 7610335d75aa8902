#include "viewer/app/recording_summary.h"

#include <cstdio>
#include <filesystem>

#include "platform/printable_text.h"

namespace irtouch {

std::string DurationText(uint32_t ms) {
    const uint32_t tenths = ms / 100;
    const uint32_t seconds = tenths / 10;
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%u:%02u:%02u.%u", seconds / 3600, seconds / 60 % 60,
                      seconds % 60, tenths % 10);
    } else {
        std::snprintf(text, sizeof text, "%u:%02u.%u", seconds / 60, seconds % 60, tenths % 10);
    }
    return text;
}

std::string RecordingSummary(const recording::RecordingReader& reader, const std::string& path) {
    // The file's own name: after the last separator of this system (Windows takes both).
    const char* separators = std::filesystem::path::preferred_separator == '\\' ? "/\\" : "/";
    const std::size_t slash = path.find_last_of(separators);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const recording::DeviceInfoBytes& info =
        reader.FrameCount() > 0 ? reader.DeviceInfoAt(0) : reader.Header().deviceInfo;
    return PrintableText(name) + ": " + std::to_string(reader.FrameCount()) +
           (reader.FrameCount() == 1 ? " frame, " : " frames, ") +
           DurationText(reader.DurationMs()) + ", " +
           std::to_string(GetU16(&info[0])) + " + " +
           std::to_string(GetU16(&info[2])) + " channels";
}

std::string RecordingLossNote(const recording::RecordingReader& reader) {
    // A stream cut inside a record is a link that went down, not damage: what came is whole.
    if (reader.IsStream())
        return "the stream ended inside a record (" + std::to_string(reader.LostBytes()) +
               " bytes): every frame before it is shown";
    return "The file is cut short: its last " + std::to_string(reader.LostBytes()) +
           " bytes, an incomplete frame, were lost";
}

std::string RecordingDamageNote(const recording::RecordingReader& reader) {
    return std::string(reader.IsStream() ? "The stream" : "The file") +
           " is damaged: " + reader.DamageNote() + "; the frames before it are shown";
}

std::string RecordingDropNote(const recording::RecordingReader& reader) {
    // The writer drops whole frames rather than stall the controller when what it writes to
    // (a link, most often) takes them more slowly than they come. A damaged gap record's count
    // is not believed, so with one the count is a floor.
    const uint64_t dropped = reader.DroppedFrames();
    const bool uncounted = reader.DamagedGaps() != 0;
    std::string count =
        dropped == 0 && uncounted
            ? "Frames were"
            : std::to_string(dropped) + (dropped == 1 ? " frame was" : " frames were");
    if (dropped != 0 && uncounted) count = "at least " + count;
    return count + " dropped: the link was slower than the controller";
}

}  // namespace irtouch
