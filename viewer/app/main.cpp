// orvanta, the signal viewer. For now a console program: it walks through the conversation with
// the controller once and prints what it learned.

#include <cstdio>
#include <string>
#include <vector>

#include "sim/backend.h"
#include "viewer/app/command_line.h"
#include "viewer/app/link_probe.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const irtouch::ViewerCommandLineResult parsed = irtouch::ParseViewerCommandLine(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "orvanta: %s\n%s", parsed.error.c_str(), irtouch::ViewerUsage().c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(irtouch::ViewerUsage().c_str(), stdout);
        return 0;
    }
    std::string error;
    auto backend = irtouch::Backend::Create(parsed.options.backend, error);
    if (!backend) {
        std::fprintf(stderr, "orvanta: %s\n", error.c_str());
        return 2;
    }
    return irtouch::RunLinkProbe(backend->Platform(), stdout) ? 0 : 1;
}
