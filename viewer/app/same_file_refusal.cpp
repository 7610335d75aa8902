/*
 * Gathers the paths from the command line and the backend's own files into one list of option and
 * path, then lets the SameFileRefusal overload that takes such a list decide.
 */
#include "viewer/app/same_file_refusal.h"

#include "composition/same_file.h"

namespace irtouch {

std::string SameFileRefusal(const ViewerCommandLine& options) {
    std::vector<NamedFile> files = {
        // "-" is standard input, not a file of that name.
        {"--replay", options.replayPath == "-" ? std::string() : options.replayPath},
        {"--record", options.recordPath},
        {"--follow", options.followPath},
        {"--snapshot", options.snapshotPath},
        {"--json", options.jsonPath},
        {"--junit", options.junitPath},
        {"--log", options.logPath},
    };
    for (NamedFile& file : BackendFiles(options.backend)) files.push_back(std::move(file));
    return SameFileRefusal(files);
}

}  // namespace irtouch
