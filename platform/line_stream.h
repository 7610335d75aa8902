#pragma once
// A stream whose every complete line goes to a function, without its line end (carriage returns
// are dropped too): what a piece of code prints to a FILE* is taken line by line, for example to
// show it under the name of the device it concerns. A last line without an end is handed over
// when the stream goes. Writes come on the thread that prints; the function runs there.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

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
};

}  // namespace irtouch
