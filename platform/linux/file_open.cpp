#include "platform/file_open.h"
#include "platform/linux/open_failure.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace irtouch {

namespace {

// What a path that is not a regular file names, in the words a user knows it by.
const char* KindName(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "neither a file nor a folder";
}

std::string NotRegular(mode_t mode) {
    return std::string("not a regular file (") + KindName(mode) + ")";
}

// Lets reads and writes on `fd` wait again, as they do on a descriptor opened without
// O_NONBLOCK; the flag was only there so that the open itself could not wait.
bool ClearNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

// The reason for a failed open. Opening a socket, or a named pipe for writing while nothing
// reads from it, fails with "No such device or address", which tells a user nothing: the path is
// looked at again to say what it is.
std::string OpenFailureText(const std::string& path, int error, bool forWriting) {
    struct stat info {};
    if (error == ENXIO && ::stat(path.c_str(), &info) == 0) {
        if (forWriting && S_ISFIFO(info.st_mode))
            return "a named pipe that no program is reading from";
        if (!forWriting && !S_ISREG(info.st_mode)) return NotRegular(info.st_mode);
    }
    return std::strerror(error);
}

int OpenRegularFileForReading(const std::string& path, std::string& why) {
    // The kind of file is tested on the descriptor that was opened, not on the path before the
    // open, so that nothing can swap a pipe in between; O_NONBLOCK keeps that open from waiting
    // for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        why = OpenFailureText(path, error, false);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !ClearNonBlocking(fd)) {
        why = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        why = std::strerror(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        why = NotRegular(info.st_mode);
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

std::FILE* OpenFileForWriting(const std::string& path, std::string& why) {
    // Without O_NONBLOCK, opening a named pipe for writing waits until a program opens it for
    // reading; with it, the open fails at once with ENXIO when none has.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
               0666);
    if (fd < 0) {
        const int error = errno;
        why = OpenFailureText(path, error, true);
        return nullptr;
    }
    std::FILE* file = ClearNonBlocking(fd) ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

std::FILE* OpenStandardOutputForWriting(std::string& why) {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode))
        (void)::fcntl(fd, F_SETPIPE_SZ, kStreamPipeBytes);  // a larger one stays as it is
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
    }
    return file;
}

bool WaitUntilWritable(std::FILE* file, int timeoutMs) {
    pollfd target{::fileno(file), POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&target, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    // An error or a reader gone is told by the write that follows, in its own words.
    return ready != 0;
}

InputFile::InputFile(const std::string& path) : m_fd(OpenRegularFileForReading(path, m_error)) {}

InputFile::~InputFile() {
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<uint64_t> InputFile::Size() {
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0) {
        if (m_fd >= 0) m_error = std::strerror(errno);
        return std::nullopt;
    }
    return static_cast<uint64_t>(info.st_size);
}

long long ReadSome(int fd, void* buffer, std::size_t size, std::string& error) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        error = std::strerror(errno);
        return -1;
    }
}

long long InputFile::Read(void* buffer, std::size_t size) {
    return ReadSome(m_fd, buffer, size, m_error);
}

}  // namespace irtouch
