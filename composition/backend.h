#pragma once
// Which HID platform a program talks through: the operating system's (hidraw on Linux) or the
// simulated bus, optionally wrapped so that every report lands in a transcript. Both programs
// choose it from the same command-line options (composition/backend_command_line.h).

#include <memory>
#include <string>

#include "platform/device_lister.h"
#include "platform/device_watcher.h"
#include "platform/hid_platform.h"
#include "platform/port_filter.h"
#include "platform/transcript.h"
#include "sim/sim_bus.h"

namespace irtouch {

struct BackendOptions {
    bool simulate = false;
    std::string simulateOptions;  // the text after "--simulate="
    std::string tracePath;        // empty: no transcript
    std::string device;           // --device: the port of the one controller to use; empty: any
};

class Backend {
public:
    // Builds the platform the options ask for; null with `error` set when the simulation
    // options are refused, the transcript cannot be written, or no controller is at the port
    // that --device names (the error then lists the ports that have one).
    static std::unique_ptr<Backend> Create(const BackendOptions& options, std::string& error);

    // With --device it shows only the interfaces at that port.
    HidPlatform& Platform() {
        if (m_tracing) return *m_tracing;
        if (m_portFilter) return *m_portFilter;
        return *m_platform;
    }
    // The list of present devices that the census walks.
    DeviceLister& Lister() { return m_portLister ? *m_portLister : *m_lister; }
    // A watcher of arrivals and removals on the same devices: the simulated bus's, or udev's;
    // with --device only those at that port.
    std::unique_ptr<DeviceWatcher> MakeWatcher();
    // The simulated bus, or null when the real devices are used.
    sim::SimBus* Bus() { return m_bus; }
    // The transcript of every report, or null without --trace; ask it for write errors.
    const Transcript* TranscriptFile() const { return m_transcript.get(); }

private:
    Backend() = default;

    std::unique_ptr<HidPlatform> m_platform;
    std::unique_ptr<DeviceLister> m_lister;
    sim::SimBus* m_bus = nullptr;
    std::unique_ptr<PortFilteredPlatform> m_portFilter;
    std::unique_ptr<PortFilteredLister> m_portLister;
    std::unique_ptr<Transcript> m_transcript;
    std::unique_ptr<TracingHidPlatform> m_tracing;
};

}  // namespace irtouch
