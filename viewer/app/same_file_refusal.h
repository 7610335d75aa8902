#pragma once
// The files a headless run reads and writes: --record, --snapshot, --trace, --json, --junit,
// --log and the simulator's flash dump are written, --replay and the simulator's replayed
// recording are read. Two of them naming one file would overwrite each other (a recording that
// ends up a PNG, a station log emptied by a report) or destroy the recording being read, so such
// a command line is refused before anything runs.

#include <string>

#include "viewer/app/command_line.h"

namespace irtouch {

// Empty when every file named is a file of its own; otherwise a printable message naming the two
// options and the file (composition/same_file.h says how files are compared).
std::string SameFileRefusal(const ViewerCommandLine& options);

}  // namespace irtouch
