#pragma once
// A source of bytes read to its end as they come: standard input ("-"), a named pipe, or a
// regular file. Unlike InputFile (file_open.h), which refuses anything but a regular file so that
// nothing waits on a writer, this is for an input the user means to wait on: a recording piped in
// from another program (`ssh kiosk orvanta ... --record - | orvanta --replay -`). Bytes are read
// as they are on every system (never as text), and a terminal is refused, since nobody types a
// recording.

#include <cstddef>
#include <string>

namespace irtouch {

class InputStream {
public:
    // Opens `path`, or takes the descriptor `standardInput` for "-" (the process's standard
    // input unless a test hands its own). Opening a named pipe waits for its writer.
    explicit InputStream(const std::string& path, int standardInput = 0);
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // False with Error() saying why, in plain words, when it cannot be read.
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Error() const { return m_error; }
    // What messages call it: "standard input", or the path.
    const std::string& Name() const { return m_name; }
    // A regular file, whose end is the end of what it holds now, rather than a stream.
    bool IsRegularFile() const { return m_regular; }

    // Up to `size` bytes as soon as some have come: how many, 0 at the end, or -1 with Error()
    // set.
    long long Read(void* buffer, std::size_t size);

private:
    std::string m_name;
    std::string m_error;
    int m_fd = -1;
    bool m_owned = false;  // opened here, so closed here; standard input is left open
    bool m_regular = false;
};

// The name messages give standard input.
inline constexpr const char* kStandardInputName = "standard input";

}  // namespace irtouch
