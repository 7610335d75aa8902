#include "updater/firmware/firmware_file_reader.h"

#include <cerrno>
#include <cstring>

#include "platform/file_open.h"
#include "platform/printable_text.h"

namespace irtouch {

namespace {

bool ReadWhole(InputFile& file, uint8_t* buffer, std::size_t size, std::string& why) {
    std::size_t done = 0;
    while (done < size) {
        const long long n = file.Read(buffer + done, size - done);
        if (n < 0) {
            why = file.Error();
            return false;
        }
        if (n == 0) {
            // The file shrank between the size test and the read.
            why = std::strerror(EIO);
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

}  // namespace

FirmwareFileRead ReadFirmwareFile(const std::string& path, std::span<uint8_t> buffer) {
    // Only a regular file is read: a named pipe, say, would hold the updater until something
    // wrote to it, and a device has no size to test.
    InputFile file(path);
    if (!file.IsOpen()) return Unreadable(path, file.Error());
    const std::optional<uint64_t> fileSize = file.Size();
    if (!fileSize) return Unreadable(path, file.Error());
    const uint64_t size = *fileSize;
    if (size == 0 || size > buffer.size()) {
        FirmwareFileRead read;
        read.outcome = FirmwareFileRead::Outcome::OutOfRange;
        read.size = size;
        return read;
    }
    std::string why;
    if (!ReadWhole(file, buffer.data(), static_cast<std::size_t>(size), why))
        return Unreadable(path, why);
    FirmwareFileRead read;
    read.outcome = FirmwareFileRead::Outcome::Read;
    read.size = static_cast<std::size_t>(size);
    return read;
}

}  // namespace irtouch
