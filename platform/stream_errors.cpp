#include "platform/stream_errors.h"

#include <cerrno>
#include <cstring>

namespace irtouch {

std::string FlushAndCheck(std::FILE* stream) {
    errno = 0;
    if (std::fflush(stream) != 0) return std::strerror(errno != 0 ? errno : EIO);
    // An earlier write failed and was not looked at then; its reason is no longer known.
    if (std::ferror(stream) != 0) return "a write failed";
    return {};
}

}  // namespace irtouch
