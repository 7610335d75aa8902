#pragma once
// The special files some tests need, where the system has them: a named pipe in the file system
// and a device that refuses every write as a full disk does. Windows has neither; a test that
// needs one is skipped there, saying so.

#include <cstddef>
#include <string>

#ifdef _WIN32
#else
#include <fcntl.h>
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

// The reading end of a named pipe, opened without waiting for a writer; closed when it goes.
class PipeReader {
public:
    explicit PipeReader(const std::string& path) {
#ifdef _WIN32
        (void)path;
#else
        m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
#endif
    }
    ~PipeReader() {
#ifndef _WIN32
        if (m_fd >= 0) ::close(m_fd);
#endif
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // What has arrived, up to `size` bytes; -1 when nothing can be read.
    long long Read(void* buffer, std::size_t size) {
#ifdef _WIN32
        (void)buffer;
        (void)size;
        return -1;
#else
        return m_fd < 0 ? -1 : ::read(m_fd, buffer, size);
#endif
    }

private:
    int m_fd = -1;
};

}  // namespace irtouch::test
