#pragma once
// An anonymous pipe for tests that feed a program's input as another program would: a thread of
// the test writes into one end while the code under test reads the other. Every system has one;
// both ends carry bytes as they are (binary on Windows too).

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace irtouch::test {

class BytePipe {
public:
    BytePipe() {
#ifdef _WIN32
        m_ok = ::_pipe(m_fds, 1 << 16, _O_BINARY) == 0;
#else
        m_ok = ::pipe(m_fds) == 0;
#endif
    }
    ~BytePipe() {
        CloseReading();
        CloseWriting();
    }
    BytePipe(const BytePipe&) = delete;
    BytePipe& operator=(const BytePipe&) = delete;

    bool IsOpen() const { return m_ok; }
    int ReadingEnd() const { return m_fds[0]; }

    // Writes all `size` bytes, waiting while the pipe is full; false when the reader has gone.
    bool Write(const uint8_t* data, std::size_t size) {
        while (size > 0) {
#ifdef _WIN32
            const int n = ::_write(m_fds[1], data, static_cast<unsigned>(size));
#else
            const long n = ::write(m_fds[1], data, size);
#endif
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // The writer is done: the reader sees the end of the stream.
    void CloseWriting() { Close(m_fds[1]); }
    void CloseReading() { Close(m_fds[0]); }

private:
    static void Close(int& fd) {
        if (fd < 0) return;
#ifdef _WIN32
        ::_close(fd);
#else
        ::close(fd);
#endif
        fd = -1;
    }

    int m_fds[2] = {-1, -1};
    bool m_ok = false;
};

}  // namespace irtouch::test
