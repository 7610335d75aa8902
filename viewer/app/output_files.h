#pragma once
// The files a headless run reads and writes: --record, --snapshot, --trace, --json and --junit
// are written, --replay is read. Two of them naming one file would overwrite each other (a
// recording that ends up a PNG) or destroy the recording being read, so such a command line is
// refused before anything runs.

#include <QByteArray>
#include <string>

#include "viewer/app/command_line.h"

namespace irtouch {

// Empty when every file named is a file of its own; otherwise a printable message naming the two
// options and the file. Files are compared by what they are, not by how they are spelled: an
// existing file by its device and inode (a link, a hard link or another path to it counts as the
// same), one that does not exist yet by its absolute path with links in its folders resolved.
std::string SameFileRefusal(const ViewerCommandLine& options);

// Empty when `path` can be written; otherwise the reason in plain words. A file is created, or
// emptied, right away, so that a folder that does not exist or a file without the right to
// write ends a run before the controller is greeted rather than after the frames, and a stale
// report of an earlier run does not stay behind. A named pipe is left alone: opening and closing
// it would end its reader's input; it is refused when written if nothing reads from it.
std::string PrepareOutputFile(const std::string& path);

// Writes `bytes` as the whole file; empty when every byte reached the file, otherwise the
// system's reason ("No space left on device"). A named pipe that no program reads from is
// refused at once rather than waited on.
std::string WriteOutputFile(const std::string& path, const QByteArray& bytes);

}  // namespace irtouch
