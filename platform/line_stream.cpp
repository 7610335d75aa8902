#include "platform/line_stream.h"

// How the bytes written become lines, the same on every system; how the stream is made, and on
// which thread the bytes arrive, is the system's (platform/<system>/line_stream.cpp).

namespace irtouch {

long LineStream::Write(void* cookie, const char* data, std::size_t size) {
    auto& self = *static_cast<LineStream*>(cookie);
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n') {
            self.m_sink(self.m_partial);
            self.m_partial.clear();
        } else if (c != '\r') {
            self.m_partial.push_back(c);
        }
    }
    return static_cast<long>(size);
}

}  // namespace irtouch
