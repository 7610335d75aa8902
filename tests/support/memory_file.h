#pragma once
// A stream whose contents the test reads back, for code under test that prints to a FILE*. It is
// a temporary file, which every system has (a stream into memory is POSIX only).

#include <cstdio>
#include <string>

namespace irtouch::test {

class MemoryFile {
public:
    MemoryFile() : file(std::tmpfile()) {}
    ~MemoryFile() {
        if (file != nullptr) std::fclose(file);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Closes the stream and gives what was written to it; call once.
    std::string Take() {
        std::string text;
        if (file == nullptr) return text;
        std::fflush(file);
        std::rewind(file);
        char chunk[4096];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
        std::fclose(file);
        file = nullptr;
        return text;
    }

    std::FILE* file;
};

}  // namespace irtouch::test
