#include "platform/input_stream.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/file_open.h"

// Standard input is switched to binary, since the C runtime's default, text, would end a read at
// the first byte 0x1A (the recording's magic holds one) and turn CR LF into LF.

namespace irtouch {

namespace {

// Why a descriptor cannot be read as a stream; empty when it can.
std::string Unreadable(int fd, bool& regular) {
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0) return std::strerror(errno);
    if ((info.st_mode & _S_IFMT) == _S_IFDIR) return std::strerror(EISDIR);
    // Read from a console, the program would wait for a recording nobody can type.
    if (::_isatty(fd) != 0) return "a terminal, not a recording: pipe one in";
    regular = (info.st_mode & _S_IFMT) == _S_IFREG;
    return {};
}

}  // namespace

InputStream::InputStream(const std::string& path, int standardInput) {
    if (path == "-") {
        m_name = kStandardInputName;
        m_fd = standardInput;
        if (::_setmode(m_fd, _O_BINARY) < 0) {
            m_error = std::strerror(errno);
            m_fd = -1;
            return;
        }
    } else {
        m_name = path;
        m_fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
        if (m_fd < 0) {
            m_error = std::strerror(errno);
            return;
        }
        m_owned = true;
    }
    m_error = Unreadable(m_fd, m_regular);
    if (m_error.empty()) return;
    if (m_owned) ::_close(m_fd);
    m_fd = -1;
}

InputStream::~InputStream() {
    if (m_owned && m_fd >= 0) ::_close(m_fd);
}

long long InputStream::Read(void* buffer, std::size_t size) {
    return ReadSome(m_fd, buffer, size, m_error);
}

}  // namespace irtouch
