#include "viewer/app/recording_summary.h"

#include <cstdio>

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
    const std::size_t slash = path.find_last_of('/');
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
    return "The file is cut short: its last " + std::to_string(reader.LostBytes()) +
           " bytes, an incomplete frame, were lost";
}

std::string RecordingDamageNote(const recording::RecordingReader& reader) {
    return "The file is damaged: " + reader.DamageNote() + "; the frames before it are shown";
}

}  // namespace irtouch
