/*
 * Reads a regular file to its end into memory, taking the reported size only as a first guess, so
 * the result has the length really read.
 */
#include "platform/file_open.h"

namespace irtouch {

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::string& why) {
    InputFile file(path);
    if (!file.IsOpen()) {
        why = file.Error();
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(file.Size().value_or(0)));
    std::size_t got = 0;
    for (;;) {
        // A read of size 0 would return 0 and pass for the end, so there is room before each read.
        if (got == bytes.size()) bytes.resize(bytes.size() + 65536);
        const long long n = file.Read(bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            why = file.Error();
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace irtouch
