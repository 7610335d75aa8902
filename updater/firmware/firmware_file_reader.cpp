#include "updater/firmware/firmware_file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_open.h"
#include "platform/printable_text.h"

namespace irtouch {

namespace {

// Closes a file descriptor on every way out.
struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

bool ReadWhole(int fd, uint8_t* buffer, std::size_t size, int& error) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0) {
            // The file shrank between the size test and the read.
            error = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

FirmwareFileRead Unreadable(const std::string& path, const std::string& why) {
    FirmwareFileRead read;
    read.outcome = FirmwareFileRead::Outcome::Unreadable;
    // The name as the user can read it: an escape sequence in it must not act on the terminal.
    read.error = "Cannot read the firmware file \"" + PrintableText(path) + "\": " + why;
    return read;
}

FirmwareFileRead Unreadable(const std::string& path, int error) {
    return Unreadable(path, std::string(std::strerror(error)));
}

}  // namespace

FirmwareFileRead ReadFirmwareFile(const std::string& path, std::span<uint8_t> buffer) {
    // Only a regular file is read: a named pipe, say, would hold the updater until something
    // wrote to it, and a device has no size to test.
    std::string why;
    FileCloser file{OpenRegularFileForReading(path, why)};
    if (file.fd < 0) return Unreadable(path, why);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        const int error = errno;
        return Unreadable(path, error);
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    if (size == 0 || size > buffer.size()) {
        FirmwareFileRead read;
        read.outcome = FirmwareFileRead::Outcome::OutOfRange;
        read.size = size;
        return read;
    }
    int error = 0;
    if (!ReadWhole(file.fd, buffer.data(), static_cast<std::size_t>(size), error))
        return Unreadable(path, error);
    FirmwareFileRead read;
    read.outcome = FirmwareFileRead::Outcome::Read;
    read.size = static_cast<std::size_t>(size);
    return read;
}

}  // namespace irtouch
