/*
 * Finds two options of one command line that would use the same file. BackendFiles lists the paths
 * inside the backend options, and SameFileRefusal turns each path it is given into a FileIdentity
 * and compares it with the earlier ones, stopping at the first match. The answer holds for the
 * file system as it is at the call, as identities depend on which files exist then.
 */
#include "composition/same_file.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "composition/program_command_line.h"
#include "sim/sim_options.h"

namespace irtouch {
namespace {

// What a path names: an existing file as the system identifies it (by device and inode, or by
// volume and file index on Windows; std::filesystem::equivalent asks the system), any other by
// its resolved path.
struct FileIdentity {
    bool exists = false;
    std::filesystem::path existing;
    std::string resolved;

    bool operator==(const FileIdentity& other) const {
        // A file that exists and one that does not cannot be the same, so only like kinds are
        // compared further.
        if (exists != other.exists) return false;
        if (!exists) return resolved == other.resolved;
        std::error_code error;
        // If the system cannot compare the two, they count as different.
        return std::filesystem::equivalent(existing, other.existing, error) && !error;
    }
};

FileIdentity IdentityOf(const std::string& path) {
    FileIdentity identity;
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        identity.exists = true;
        identity.existing = path;
        return identity;
    }
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // weakly_canonical resolves links in the part of the path that exists and appends the rest, so
    // a file not created yet can still be matched. In /work, "./r.json" and "r.json" both become
    // /work/r.json if /work holds no links. If this step fails, the absolute path is used.
    const std::filesystem::path resolved =
        error ? std::filesystem::path(path) : std::filesystem::weakly_canonical(absolute, error);
    identity.resolved = (error ? absolute : resolved).lexically_normal().string();
    return identity;
}

}  // namespace

std::string SameFileRefusal(const std::vector<NamedFile>& files) {
    std::vector<std::pair<const std::string*, FileIdentity>> seen;
    for (const NamedFile& file : files) {
        // Options that were not given have empty paths and must not match each other.
        if (file.path.empty()) continue;
        const FileIdentity identity = IdentityOf(file.path);
        for (const auto& [earlier, other] : seen) {
            if (other == identity && file.path == "-") {
                return *earlier + " and " + file.option + " both go to the standard output (-); "
                       "give one of them a file";
            }
            if (other == identity) {
                return *earlier + " and " + file.option + " name the same file " +
                       QuotedForMessage(file.path) + "; give each its own file";
            }
        }
        // Points into `files`, which outlives this list.
        seen.emplace_back(&file.option, identity);
    }
    return {};
}

std::vector<NamedFile> BackendFiles(const BackendOptions& options) {
    std::vector<NamedFile> files{{"--trace", options.tracePath}};
    if (!options.simulate) return files;
    const sim::SimOptionsResult parsed = sim::ParseSimOptions(options.simulateOptions);
    if (!parsed.options) return files;
    for (const sim::ControllerOptions& controller : parsed.options->controllers) {
        // Each controller adds its own entries, so two controllers with the same dump path are
        // refused too. A replay path counts only when the signal is a replay.
        if (controller.signal.kind == sim::SignalKind::Replay)
            files.push_back({"--simulate=signal=replay", controller.signal.replayPath});
        files.push_back({"--simulate=dump", controller.dumpPath});
    }
    return files;
}

}  // namespace irtouch
