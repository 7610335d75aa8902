#pragma once
// The files a headless run reads and writes: --record, --snapshot, --trace, --json and --junit
// are written, --replay is read. Two of them naming one file would overwrite each other (a
// recording that ends up a PNG) or destroy the recording being read, so such a command line is
// refused before anything runs.

#include <string>

#include "viewer/app/command_line.h"

namespace irtouch {

// Empty when every file named is a file of its own; otherwise a printable message naming the two
// options and the file. Files are compared by what they are, not by how they are spelled: an
// existing file by its device and inode (a link, a hard link or another path to it counts as the
// same), one that does not exist yet by its absolute path with links in its folders resolved.
std::string SameFileRefusal(const ViewerCommandLine& options);

}  // namespace irtouch
