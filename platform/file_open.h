#pragma once
// Opening the files a user names, for reading or for writing, without ever waiting. A named pipe
// given where a file is expected would otherwise hold the program for as long as nothing opens
// its other end: an input is refused unless it is a regular file, and an output that is a named
// pipe is taken only when a program is already reading from it.

#include <cstdio>
#include <string>

namespace irtouch {

// Opens `path` for reading when it names a regular file. Returns the descriptor, which blocks
// on reads as usual, or -1 with `why` set to the reason in plain words: the system's for a path
// that cannot be opened or for a directory ("Is a directory"), else "not a regular file (a
// named pipe)" and the like. Nothing is read from a file that is refused.
int OpenRegularFileForReading(const std::string& path, std::string& why);

// Opens `path` for writing as fopen(path, "wb") does, creating it or cutting it to nothing.
// Returns the stream, whose writes block as usual, or nullptr with `why` set to the reason in
// plain words; a named pipe that no program is reading from is refused at once as such.
std::FILE* OpenFileForWriting(const std::string& path, std::string& why);

}  // namespace irtouch
