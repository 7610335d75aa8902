#include "platform/append_file.h"
#include "platform/linux/open_failure.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace irtouch {

namespace {

// Takes the lock, waiting for another writer's line to be written. False where the file system
// has no locks: O_APPEND alone still puts each write at the end.
bool Lock(int fd) {
    int locked = 0;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    return locked == 0;
}

}  // namespace

AppendFile::~AppendFile() {
    if (m_fd >= 0) ::close(m_fd);
}

bool AppendFile::IsOpen() const { return m_fd >= 0; }

std::string AppendFile::Open(const std::string& path) {
    if (m_fd >= 0) ::close(m_fd);
    // Without O_NONBLOCK, opening a named pipe for writing waits until a program opens it for
    // reading; with it, the open fails at once with ENXIO when none has.
    m_fd = ::open(path.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (m_fd < 0) return OpenFailureText(path, errno, /*forWriting=*/true);
    // The flag was only there so that the open could not wait; a write waits as on any file.
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        return std::strerror(error);
    }
    return {};
}

std::string AppendFile::Append(std::string_view bytes) {
    if (m_fd < 0) return "the file was not opened";
    const bool locked = Lock(m_fd);
    ssize_t written = 0;
    do {
        written = ::write(m_fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    const int error = errno;
    if (locked) ::flock(m_fd, LOCK_UN);
    if (written < 0) return std::strerror(error);
    if (static_cast<std::size_t>(written) != bytes.size())
        return "only " + std::to_string(written) + " of " + std::to_string(bytes.size()) +
               " bytes were written";
    return {};
}

}  // namespace irtouch
