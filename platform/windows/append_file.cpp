#include "platform/append_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstring>

// The C runtime's _O_APPEND moves to the end of the file before each write, which is one step
// for this process but two for the system, so the writers of one file take a lock around it.
// Windows locks are mandatory: a lock on the lines themselves would fail a program reading the
// log at that moment. The lock is taken on one byte far beyond any end a log reaches, where it
// keeps out only the writers that ask for the same byte.

namespace irtouch {

namespace {

constexpr DWORD kLockOffsetLow = 0xFFFFFFFEu;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFFu;

OVERLAPPED LockPlace() {
    OVERLAPPED place{};
    place.Offset = kLockOffsetLow;
    place.OffsetHigh = kLockOffsetHigh;
    return place;
}

}  // namespace

AppendFile::~AppendFile() {
    if (m_fd >= 0) ::_close(m_fd);
}

bool AppendFile::IsOpen() const { return m_fd >= 0; }

std::string AppendFile::Open(const std::string& path) {
    if (m_fd >= 0) ::_close(m_fd);
    m_fd = ::_open(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
    return m_fd >= 0 ? std::string() : std::strerror(errno);
}

std::string AppendFile::Append(std::string_view bytes) {
    if (m_fd < 0) return "the file was not opened";
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::strerror(EFBIG);
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(m_fd));
    OVERLAPPED place = LockPlace();
    // Where the file system has no locks the write goes on without one.
    const bool locked = handle != INVALID_HANDLE_VALUE &&
                        ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place) != 0;
    const int written = ::_write(m_fd, bytes.data(), static_cast<unsigned int>(bytes.size()));
    const int error = errno;
    if (locked) {
        OVERLAPPED unlock = LockPlace();
        ::UnlockFileEx(handle, 0, 1, 0, &unlock);
    }
    if (written < 0) return std::strerror(error);
    if (static_cast<std::size_t>(written) != bytes.size())
        return "only " + std::to_string(written) + " of " + std::to_string(bytes.size()) +
               " bytes were written";
    return {};
}

}  // namespace irtouch
