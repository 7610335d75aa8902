#pragma once
// A stream into memory, for code under test that prints to a FILE*.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace irtouch::test {

class MemoryFile {
public:
    MemoryFile() : file(open_memstream(&m_buffer, &m_size)) {}
    ~MemoryFile() { std::free(m_buffer); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Closes the stream and gives what was written to it; call once.
    std::string Take() {
        std::fclose(file);
        return std::string(m_buffer, m_size);
    }

    std::FILE* file;

private:
    char* m_buffer = nullptr;
    size_t m_size = 0;
};

}  // namespace irtouch::test
