/*
 * Offers a stdio stream whose output returns to the object through a cookie.
 */
#include "platform/line_stream.h"

#include <stdio.h>

namespace irtouch {

LineStream::LineStream(std::function<void(std::string_view)> sink) : m_sink(std::move(sink)) {
    cookie_io_functions_t functions{};
    functions.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
        return LineStream::Write(cookie, data, size);
    };
    m_file = ::fopencookie(this, "w", functions);
    if (m_file != nullptr) std::setvbuf(m_file, nullptr, _IOLBF, 0);
}

LineStream::~LineStream() {
    // Closing flushes stdio's buffer through the callback, so m_partial is examined only
    // afterwards.
    if (m_file != nullptr) std::fclose(m_file);
    if (!m_partial.empty()) m_sink(m_partial);
}

}  // namespace irtouch
