#pragma once
// Reading a firmware file from disk into a buffer: the one place where the updater opens one.
// Says which file and why when it cannot, and refuses without reading one whose size is out of
// range, so that a huge file is never read only to be refused. Anything but a regular file (a
// named pipe, a device) is refused before a byte is read, so that nothing can hold the updater.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace irtouch {

struct FirmwareFileRead {
    enum class Outcome {
        Read,        // `size` bytes are in the buffer
        Unreadable,  // `error` says why, naming the file
        OutOfRange,  // empty, or larger than the buffer; nothing was read
    };
    Outcome outcome = Outcome::Unreadable;
    uint64_t size = 0;  // with OutOfRange too: the file's size
    std::string error;
};

// Reads the whole file at `path` into the start of `buffer`.
FirmwareFileRead ReadFirmwareFile(const std::string& path, std::span<uint8_t> buffer);

}  // namespace irtouch
