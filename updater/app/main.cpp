// kestrune, the firmware updater: with an action option, a command line for a terminal or a
// script; without one, its window.

#include <cstdio>
#include <string>
#include <vector>

#include "sim/backend.h"
#include "updater/app/run_window.h"

int main(int argc, char** argv) {
    using namespace irtouch;
    const std::vector<std::string> args(argv + 1, argv + argc);
    BackendOptions options;
    for (size_t i = 0; i < args.size();) {
        std::string error;
        const size_t taken = ParseBackendArgument(args, i, options, error);
        if (!error.empty() || taken == 0) {
            std::fprintf(stderr, "kestrune: %s\n",
                         error.empty() ? ("unknown option '" + args[i] + "'").c_str() : error.c_str());
            return 2;
        }
        i += taken;
    }
    std::string error;
    auto backend = Backend::Create(options, error);
    if (!backend) {
        std::fprintf(stderr, "kestrune: %s\n", error.c_str());
        return 2;
    }
    return RunUpdaterWindow(argc, argv, *backend);
}
