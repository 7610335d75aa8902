#include "viewer/app/recording_end.h"

namespace irtouch {

RecordingEnd DecideRecordingEnd(const StoppedRecording& stopped) {
    RecordingEnd end;
    // A file that could not be finished stays for what it holds; the box says why it is short.
    if (!stopped.failure.empty()) {
        end.message = "The recording is incomplete: " + stopped.failure;
        return end;
    }
    // A recording that ended before its first frame holds nothing worth keeping.
    if (stopped.framesWritten == 0) {
        end.removeFile = true;
        end.recToolTip = std::string();
        if (!stopped.exiting) end.status = kTextRecordNoFrames;
        return end;
    }
    std::string text = "Recorded " + std::to_string(stopped.framesWritten) + " frames to " +
                       stopped.path;
    if (stopped.framesDropped != 0)
        text += " (" + std::to_string(stopped.framesDropped) +
                " frames left out: the disk fell behind)";
    end.recToolTip = text;
    if (!stopped.exiting) end.status = text;
    return end;
}

}  // namespace irtouch
