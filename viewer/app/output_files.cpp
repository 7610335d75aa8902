/*
 * Turns a failure to open, write, flush or close an output file into a returned reason, where an
 * empty string means success.
 */
#include "viewer/app/output_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_open.h"

namespace irtouch {

std::string PrepareOutputFile(const std::string& path) {
    struct stat info {};
    // A failed stat, as for a file that does not exist yet, falls through to the open.
    if (::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) return {};
    std::string why;
    std::FILE* file = OpenFileForWriting(path, why);
    if (file == nullptr) return why;
    std::fclose(file);
    return {};
}

std::string WriteOutputFile(const std::string& path, const QByteArray& bytes) {
    const auto systemReason = [] { return errno != 0 ? std::strerror(errno) : "write failed"; };
    std::string why;
    std::FILE* file = OpenFileForWriting(path, why);
    if (file == nullptr) return why;
    // Every write's result is looked at, the last buffered bytes' included: a full disk shows
    // only when they reach it.
    errno = 0;
    const auto size = static_cast<size_t>(bytes.size());
    const bool written =
        std::fwrite(bytes.constData(), 1, size, file) == size && std::fflush(file) == 0;
    // The reason is taken before fclose, which may change errno.
    std::string reason = written ? std::string() : systemReason();
    // The file is closed even after a failed write, but the earlier reason wins.
    if (std::fclose(file) != 0 && reason.empty()) reason = systemReason();
    return reason;
}

}  // namespace irtouch
