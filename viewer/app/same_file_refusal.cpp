#include "viewer/app/same_file_refusal.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "composition/program_command_line.h"

namespace irtouch {
namespace {

// What a path names: an existing file by device and inode, any other by its resolved path.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;

    bool operator==(const FileIdentity& other) const {
        if (exists != other.exists) return false;
        return exists ? device == other.device && inode == other.inode : resolved == other.resolved;
    }
};

FileIdentity IdentityOf(const std::string& path) {
    FileIdentity identity;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        identity.exists = true;
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
        return identity;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    const std::filesystem::path resolved =
        error ? std::filesystem::path(path) : std::filesystem::weakly_canonical(absolute, error);
    identity.resolved = (error ? absolute : resolved).lexically_normal().string();
    return identity;
}

}  // namespace

std::string SameFileRefusal(const ViewerCommandLine& options) {
    const std::pair<const char*, const std::string*> named[] = {
        {"--replay", &options.replayPath},
        {"--record", &options.recordPath},
        {"--snapshot", &options.snapshotPath},
        {"--trace", &options.backend.tracePath},
        {"--json", &options.jsonPath},
        {"--junit", &options.junitPath},
    };
    std::vector<std::pair<const char*, FileIdentity>> seen;
    for (const auto& [option, path] : named) {
        if (path->empty()) continue;
        const FileIdentity identity = IdentityOf(*path);
        for (const auto& [earlier, other] : seen) {
            if (other == identity) {
                return std::string(earlier) + " and " + option + " name the same file " +
                       QuotedForMessage(*path) + "; give each its own file";
            }
        }
        seen.emplace_back(option, identity);
    }
    return {};
}

}  // namespace irtouch
