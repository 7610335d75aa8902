#pragma once
// A stream whose every complete line goes to a function, without its line end (carriage returns
// are dropped too): what a piece of code prints to a FILE* is taken line by line, for example to
// show it under the name of the device it concerns. A last line without an end is handed over
// when the stream goes. On Linux the function runs on the thread that prints, as it prints; on
// Windows on a thread of the stream's own, in order, every line before the stream has gone.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace irtouch {

class LineStream {
public:
    explicit LineStream(std::function<void(std::string_view)> sink);
    ~LineStream();
    LineStream(const LineStream&) = delete;
    LineStream& operator=(const LineStream&) = delete;

    // Null when the stream could not be made.
    std::FILE* File() const { return m_file; }

private:
    static long Write(void* cookie, const char* data, std::size_t size);

    std::function<void(std::string_view)> m_sink;
    std::string m_partial;
    std::FILE* m_file = nullptr;
    std::thread m_reader;  // Windows only: reads the stream's pipe
};

}  // namespace irtouch
