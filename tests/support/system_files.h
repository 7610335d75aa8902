#pragma once
// The special files some tests need, where the system has them: a named pipe in the file system
// and a device that refuses every write as a full disk does. Windows has neither; a test that
// needs one is skipped there, saying so.

#include <string>

#ifdef _WIN32
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace irtouch::test {

// Makes a named pipe at `path`; false where the system has none in its file system.
inline bool MakeNamedPipe(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

// A file that refuses every write with "No space left on device"; empty where there is none.
inline std::string FullDevice() {
#ifdef _WIN32
    return {};
#else
    return ::access("/dev/full", W_OK) == 0 ? "/dev/full" : "";
#endif
}

}  // namespace irtouch::test
