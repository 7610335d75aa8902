#include "platform/input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include "platform/file_open.h"

namespace irtouch {

namespace {

// Why a descriptor cannot be read as a stream; empty when it can.
std::string Unreadable(int fd, bool& regular) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    // Read from a terminal, the program would wait for a recording nobody can type.
    if (::isatty(fd) == 1) return "a terminal, not a recording: pipe one in";
    regular = S_ISREG(info.st_mode);
    return {};
}

}  // namespace

InputStream::InputStream(const std::string& path, int standardInput) {
    if (path == "-") {
        m_name = kStandardInputName;
        m_fd = standardInput;
    } else {
        m_name = path;
        // Without O_NONBLOCK: a named pipe is meant to be waited on until its writer comes.
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (m_fd < 0) {
            m_error = std::strerror(errno);
            return;
        }
        m_owned = true;
    }
    m_error = Unreadable(m_fd, m_regular);
    if (m_error.empty()) return;
    if (m_owned) ::close(m_fd);
    m_fd = -1;
}

InputStream::~InputStream() {
    if (m_owned && m_fd >= 0) ::close(m_fd);
}

long long InputStream::Read(void* buffer, std::size_t size) {
    return ReadSome(m_fd, buffer, size, m_error);
}

}  // namespace irtouch
