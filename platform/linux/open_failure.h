#pragma once
// The reason a file could not be opened, in plain words, for the openers of this system.

#include <string>

namespace irtouch {

// The system's reason for `error`, except where it tells a user nothing: a named pipe opened for
// writing while no program reads from it, or something not a regular file opened for reading.
std::string OpenFailureText(const std::string& path, int error, bool forWriting);

}  // namespace irtouch
