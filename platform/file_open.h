#pragma once
// Opening the files a user names, for reading or for writing, without ever waiting. A named pipe
// given where a file is expected would otherwise hold the program for as long as nothing opens
// its other end: an input is refused unless it is a regular file, and an output that is a named
// pipe is taken only when a program is already reading from it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace irtouch {

// Opens `path` for reading when it names a regular file. Returns the descriptor (binary on
// every system), which blocks on reads as usual, or -1 with `why` set to the reason in plain words: the system's for a path
// that cannot be opened or for a directory ("Is a directory"), else "not a regular file (a
// named pipe)" and the like. Nothing is read from a file that is refused.
int OpenRegularFileForReading(const std::string& path, std::string& why);

// Opens `path` for writing as fopen(path, "wb") does, creating it or cutting it to nothing.
// Returns the stream, whose writes block as usual, or nullptr with `why` set to the reason in
// plain words; a named pipe that no program is reading from is refused at once as such.
std::FILE* OpenFileForWriting(const std::string& path, std::string& why);

// A stream of its own on the program's standard output, written in binary on every system, for
// a recording that goes to whatever reads the output (a pipe, an ssh link); nullptr with `why`
// set when there is none. Closing it leaves the standard output open. Where the output is a pipe
// its buffer is cut to kStreamPipeBytes where the system allows, so that a reader that falls
// behind holds up the writer (which then drops frames) within about a second, rather than
// getting frames many seconds old after a hold-up.
inline constexpr int kStreamPipeBytes = 16384;
std::FILE* OpenStandardOutputForWriting(std::string& why);

// Waits at most `timeoutMs` until `file` can take a write without waiting: true at once where
// the system cannot tell (a regular file takes every write). For a writer that must not hang on
// a reader that stopped reading, and must look up now and then to end.
bool WaitUntilWritable(std::FILE* file, int timeoutMs);

// Up to `size` bytes from the descriptor `fd` as soon as some are there: how many, 0 at its end,
// or -1 with `error` set to the system's reason. Bytes are read as they are on every system.
long long ReadSome(int fd, void* buffer, std::size_t size, std::string& error);

// A regular file open for reading, its bytes read as they are on every system (never as text),
// closed when it goes.
class InputFile {
public:
    // Opens `path` as OpenRegularFileForReading does; !IsOpen(), with Error() saying why, when
    // it cannot be.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Error() const { return m_error; }
    // The size the file has now; none, with Error() set, when it cannot be read.
    std::optional<uint64_t> Size();
    // Up to `size` bytes: how many were read, 0 at the end of the file, or -1 with Error() set.
    long long Read(void* buffer, std::size_t size);

private:
    std::string m_error;  // before m_fd, which the constructor opens with it
    int m_fd = -1;
};

// The whole of a regular file as it is when it is read (one cut or grown meanwhile is read as
// it is then); none, with `why` set, when it cannot be opened or read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::string& why);

}  // namespace irtouch
