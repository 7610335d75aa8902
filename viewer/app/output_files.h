#pragma once
// The files a headless run writes (--record, --snapshot, --trace, --json, --junit): prepared
// before the run and written whole after it, each write's result looked at.

#include <QByteArray>
#include <string>

namespace irtouch {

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
