// What the window does when a recording ends, for each way it can end.

#include "viewer/app/recording_end.h"

#include <gtest/gtest.h>

namespace irtouch {
namespace {

TEST(RecordingEnd, EachEndingSaysWhatItMustAndKeepsWhatIsWorthKeeping) {
    const std::string said = "Recorded 12 frames to /r/Diagnose.dircd";
    const std::string dropped = said + " (3 frames left out: the disk fell behind)";
    struct Case {
        const char* what;
        StoppedRecording stopped;
        RecordingEnd expected;
    };
    const Case cases[] = {
        {"frames written",
         {"", 12, 0, "/r/Diagnose.dircd", false},
         {"", false, said, said}},
        {"frames written, some dropped",
         {"", 12, 3, "/r/Diagnose.dircd", false},
         {"", false, dropped, dropped}},
        // The window is closing: the tool tip still tells, the status line is left alone.
        {"frames written while exiting",
         {"", 12, 0, "/r/Diagnose.dircd", true},
         {"", false, said, std::nullopt}},
        // Nothing was written: the file goes, and REC's tip no longer names an earlier one.
        {"no frame",
         {"", 0, 0, "/r/empty.dircd", false},
         {"", true, "", kTextRecordNoFrames}},
        {"no frame while exiting",
         {"", 0, 0, "/r/empty.dircd", true},
         {"", true, "", std::nullopt}},
        // A failed write keeps the file for the frames it holds and changes nothing else, even
        // when none reached it or the window is closing.
        {"failed",
         {"No space left on device", 12, 0, "/r/Diagnose.dircd", false},
         {"The recording is incomplete: No space left on device", false, std::nullopt,
          std::nullopt}},
        {"failed before the first frame while exiting",
         {"No space left on device", 0, 0, "/r/empty.dircd", true},
         {"The recording is incomplete: No space left on device", false, std::nullopt,
          std::nullopt}},
    };
    for (const Case& c : cases) {
        const RecordingEnd end = DecideRecordingEnd(c.stopped);
        EXPECT_EQ(end.message, c.expected.message) << c.what;
        EXPECT_EQ(end.removeFile, c.expected.removeFile) << c.what;
        EXPECT_EQ(end.recToolTip, c.expected.recToolTip) << c.what;
        EXPECT_EQ(end.status, c.expected.status) << c.what;
    }
}

}  // namespace
}  // namespace irtouch
