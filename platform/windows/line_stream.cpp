#include "platform/line_stream.h"

#include <fcntl.h>
#include <io.h>

// Windows's C runtime has no stream that calls a function, so the stream is a pipe's writing
// end and a thread reads the other and hands over each line. The lines come on that thread, in
// order; every one written has been handed over when the stream goes.

namespace irtouch {

LineStream::LineStream(std::function<void(std::string_view)> sink) : m_sink(std::move(sink)) {
    int ends[2];
    if (::_pipe(ends, 4096, _O_BINARY | _O_NOINHERIT) != 0) return;
    m_file = ::_fdopen(ends[1], "wb");
    if (m_file == nullptr) {
        ::_close(ends[0]);
        ::_close(ends[1]);
        return;
    }
    // Each write goes to the pipe at once: the C runtime takes line buffering for full buffering.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    const int reading = ends[0];
    m_reader = std::thread([this, reading] {
        char chunk[512];
        int n = 0;
        while ((n = ::_read(reading, chunk, sizeof chunk)) > 0)
            Write(this, chunk, static_cast<std::size_t>(n));
        ::_close(reading);
    });
}

LineStream::~LineStream() {
    if (m_file != nullptr) std::fclose(m_file);
    if (m_reader.joinable()) m_reader.join();
    if (!m_partial.empty()) m_sink(m_partial);
}

}  // namespace irtouch
