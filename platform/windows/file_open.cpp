#include "platform/file_open.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

// Windows has no named pipe in the file system and opens nothing that waits for a writer, so
// a path is opened as it is; every file is opened binary, since the C runtime's default, text,
// would end a read at the first byte 0x1A and turn CR LF into LF.

namespace irtouch {

int OpenRegularFileForReading(const std::string& path, std::string& why) {
    const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0) {
        why = std::strerror(errno);
    } else if ((info.st_mode & _S_IFMT) == _S_IFDIR) {
        why = std::strerror(EISDIR);
    } else if ((info.st_mode & _S_IFMT) != _S_IFREG) {
        why = "not a regular file (a device)";
    } else {
        return fd;
    }
    ::_close(fd);
    return -1;
}

std::FILE* OpenFileForWriting(const std::string& path, std::string& why) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) why = std::strerror(errno);
    return file;
}

std::FILE* OpenStandardOutputForWriting(std::string& why) {
    // Binary on its own descriptor: the C runtime's text mode would turn every LF into CR LF.
    const int fd = ::_dup(1);
    std::FILE* file = nullptr;
    if (fd >= 0 && ::_setmode(fd, _O_BINARY) != -1) file = ::_fdopen(fd, "wb");
    if (file == nullptr) {
        why = std::strerror(errno);
        if (fd >= 0) ::_close(fd);
    }
    return file;
}

bool WaitUntilWritable(std::FILE* file, int timeoutMs) {
    // The C runtime cannot tell whether a pipe has room; the write itself waits.
    (void)file;
    (void)timeoutMs;
    return true;
}

InputFile::InputFile(const std::string& path) : m_fd(OpenRegularFileForReading(path, m_error)) {}

InputFile::~InputFile() {
    if (m_fd >= 0) ::_close(m_fd);
}

std::optional<uint64_t> InputFile::Size() {
    struct _stat64 info {};
    if (m_fd < 0 || ::_fstat64(m_fd, &info) != 0) {
        if (m_fd >= 0) m_error = std::strerror(errno);
        return std::nullopt;
    }
    return static_cast<uint64_t>(info.st_size);
}

long long ReadSome(int fd, void* buffer, std::size_t size, std::string& error) {
    // One read takes at most what an unsigned int counts.
    const unsigned int chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(size);
    const int n = ::_read(fd, buffer, chunk);
    if (n < 0) error = std::strerror(errno);
    return n;
}

long long InputFile::Read(void* buffer, std::size_t size) {
    return ReadSome(m_fd, buffer, size, m_error);
}

}  // namespace irtouch
