#pragma once
// The texts that name a recording: the window's status line and the headless replay use them.

#include <string>

#include "recording/recording_reader.h"

namespace irtouch {

// "Diagnose.dircd: 2400 frames, 1:00.0, 400 + 240 channels" (the file's name without its
// folder; the duration as minutes, seconds and tenths, hours in front when there are any).
std::string RecordingSummary(const recording::RecordingReader& reader, const std::string& path);

// The duration of `ms` milliseconds as [H:]M:SS.t.
std::string DurationText(uint32_t ms);

// What was lost at the end of a file cut short, or of a stream that ended inside a record.
std::string RecordingLossNote(const recording::RecordingReader& reader);
// Where the damage that ended a recording lies and what it left out.
std::string RecordingDamageNote(const recording::RecordingReader& reader);
// How many frames the writer dropped, and why it does.
std::string RecordingDropNote(const recording::RecordingReader& reader);

}  // namespace irtouch
