#pragma once
// What the window does when a recording ends, decided from what the recorder said as it stopped:
// which message it shows, whether the file is kept, what REC's tool tip and the status line say.
// No window is needed to decide it, so every ending is tested on its own.

#include <cstdint>
#include <optional>
#include <string>

namespace irtouch {

inline constexpr const char* kTextRecordNoFrames =
    "Nothing was recorded: streaming ended before the first frame, and no file was kept.";

// The recorder's account of a recording it has just stopped.
struct StoppedRecording {
    std::string failure;  // empty when every frame taken reached the file
    uint64_t framesWritten = 0;
    uint64_t framesDropped = 0;  // frames left out because the disk fell behind
    std::string path;
    // The window is closing: a status text would be seen by nobody.
    bool exiting = false;
};

struct RecordingEnd {
    std::string message;  // shown in a message box when not empty
    bool removeFile = false;
    std::optional<std::string> recToolTip;  // REC's new tool tip; none: it keeps its own
    std::optional<std::string> status;      // the status line's new text; none: it stays
};

RecordingEnd DecideRecordingEnd(const StoppedRecording& stopped);

}  // namespace irtouch
