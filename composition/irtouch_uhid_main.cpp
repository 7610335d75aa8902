// irtouch-uhid: runs simulated controllers as real HID devices through the kernel's /dev/uhid, so
// that both programs, without --simulate, meet them as they would meet hardware. The options are
// those of --simulate; every controller gets a uhid file of its own, since one file carries one
// device.
#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "composition/program_command_line.h"
#include "sim/sim_replay_options.h"
#include "sim/uhid/uhid_device.h"
#include "sim/uhid/uhid_loop.h"

using namespace irtouch;
using namespace irtouch::sim;

namespace {

constexpr const char* kUhidPath = "/dev/uhid";

const char* const kUsage =
    "usage: irtouch-uhid [--simulate[=OPTIONS]]\n"
    "Runs simulated controllers as real HID devices through /dev/uhid until interrupted\n"
    "(Ctrl+C, SIGTERM), then removes them. Needs root or write access to /dev/uhid.\n"
    "  --simulate[=OPTIONS]  the controllers: key=value pairs separated by ',' (vid, pid,\n"
    "                        variant, channels, signal, latency_us, reportlen, layout, dfu_vid,\n"
    "                        mode, replug_ms, dump, seed, port, fault, dead, weak), controllers\n"
    "                        separated by ';';\n"
    "                        without it, one controller with the defaults\n"
    "  -h, --help            show this text\n"
    "  --version             show the version\n";

// Why /dev/uhid cannot be opened, with what the user can do about it.
std::string OpenFailureText(int error) {
    const std::string base = std::string("cannot open ") + kUhidPath + ": " + std::strerror(error);
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return base + "; the kernel's uhid module is not loaded (sudo modprobe uhid)";
        case EACCES:
        case EPERM:
            return base + "; run as root (sudo irtouch-uhid ...) or give your user write access "
                          "to " + kUhidPath;
        default: return base;
    }
}

}  // namespace

int main(int argc, char** argv) {
    ProgramCommandLine commandLine;
    commandLine.Add(QCommandLineOption(QStringLiteral("simulate"), QString(),
                                       QStringLiteral("OPTIONS")),
                    /*optionalValue=*/true);
    commandLine.Add(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    commandLine.Add(QCommandLineOption(QStringLiteral("version")));
    if (!commandLine.Parse(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fprintf(stderr, "irtouch-uhid: %s\n%s", commandLine.Error().c_str(), kUsage);
        return 2;
    }
    if (commandLine.IsSet(QStringLiteral("help"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (commandLine.IsSet(QStringLiteral("version"))) {
        std::printf("irtouch-uhid %s\n", IRTOUCH_VERSION);
        return 0;
    }
    const SimOptionsResult parsed = LoadSimOptions(commandLine.Value(QStringLiteral("simulate")));
    if (!parsed.options) {
        std::fprintf(stderr, "irtouch-uhid: %s\n", parsed.error.c_str());
        return 2;
    }
    // Its devices are there while it runs: a unit comes and goes with a program of its own.
    for (const ControllerOptions& controller : parsed.options->controllers) {
        if (controller.arriveMs || controller.leaveMs) {
            std::fprintf(stderr, "irtouch-uhid: arrive and leave are not for irtouch-uhid, whose "
                                 "controllers stay until it ends: start one for each unit, and "
                                 "stop it to pull the unit out\n");
            return 2;
        }
    }

    // The signals are taken as events of the loop, so that a stop always finds the devices in
    // a consistent state and removes every one of them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
        std::perror("irtouch-uhid: sigprocmask");
        return 1;
    }
    const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (stopFd < 0) {
        std::perror("irtouch-uhid: signalfd");
        return 1;
    }

    auto log = [](const std::string& line) {
        std::printf("irtouch-uhid: %s\n", line.c_str());
        std::fflush(stdout);
    };
    std::vector<int> files;
    std::vector<std::unique_ptr<UhidDevice>> devices;
    auto closeAll = [&] {
        devices.clear();
        for (const int fd : files) ::close(fd);
    };
    const std::vector<ControllerOptions>& controllers = parsed.options->controllers;
    for (std::size_t i = 0; i < controllers.size(); ++i) {
        const int fd = ::open(kUhidPath, O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            std::fprintf(stderr, "irtouch-uhid: %s\n", OpenFailureText(errno).c_str());
            for (const auto& device : devices) device->Stop();
            closeAll();
            return 1;
        }
        files.push_back(fd);
        devices.push_back(std::make_unique<UhidDevice>(fd, i, controllers[i], log));
        if (!devices.back()->Start()) {
            std::fprintf(stderr, "irtouch-uhid: %s\n", devices.back()->Error().c_str());
            for (const auto& device : devices) device->Stop();
            closeAll();
            return 1;
        }
    }

    std::string error;
    const bool stopped = RunUhidLoop(devices, stopFd, error);
    closeAll();
    ::close(stopFd);
    if (!stopped) {
        std::fprintf(stderr, "irtouch-uhid: %s\n", error.c_str());
        return 1;
    }
    log("stopped; every device removed");
    return 0;
}
