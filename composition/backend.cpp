/*
 * Assembles the chain of device objects a program talks through: a simulated bus or the system's
 * platform at the base, then an optional filter for one port, then optional tracing. Each layer is
 * handed the one below it, so Create works from the base outwards, and the Backend owns what it
 * builds. MakeWatcher later picks the matching watcher from the members that Create filled in.
 */
#include "composition/backend.h"

#include "link/controller_ports.h"
#include "platform/system_backend.h"
#include "sim/sim_device_lister.h"
#include "sim/sim_device_watcher.h"
#include "sim/sim_replay_options.h"

namespace irtouch {

std::unique_ptr<Backend> Backend::Create(const BackendOptions& options, std::string& error) {
    std::unique_ptr<Backend> backend(new Backend);
    if (options.simulate) {
        sim::SimOptionsResult parsed = sim::LoadSimOptions(options.simulateOptions);
        if (!parsed.options) {
            error = parsed.error;
            return nullptr;
        }
        auto bus = std::make_unique<sim::SimBus>(*parsed.options);
        // This plain pointer is taken before the move below passes ownership to m_platform; the
        // bus object itself stays where it is, so the pointer remains good.
        backend->m_bus = bus.get();
        backend->m_lister = std::make_unique<sim::SimDeviceLister>(*bus);
        backend->m_platform = std::move(bus);
    } else {
        backend->m_platform = MakeSystemHidPlatform();
        backend->m_lister = MakeSystemDeviceLister();
    }
    // The outermost layer so far: tracing wraps the port filter when a device is given, otherwise
    // the bare platform.
    HidPlatform* used = backend->m_platform.get();
    if (!options.device.empty()) {
        error = CheckControllerPort(*backend->m_platform, ChannelKind::Updater, options.device);
        if (!error.empty()) return nullptr;
        backend->m_portFilter =
            std::make_unique<PortFilteredPlatform>(*backend->m_platform, options.device);
        used = backend->m_portFilter.get();
        backend->m_portLister =
            std::make_unique<PortFilteredLister>(*backend->m_lister, *backend->m_portFilter);
    }
    if (!options.tracePath.empty()) {
        backend->m_transcript = std::make_unique<Transcript>(options.tracePath);
        if (!backend->m_transcript->IsOpen()) {
            error = "cannot write the transcript: " + backend->m_transcript->Error();
            return nullptr;
        }
        backend->m_tracing =
            std::make_unique<TracingHidPlatform>(*used, *backend->m_transcript);
    }
    return backend;
}

std::unique_ptr<DeviceWatcher> Backend::MakeWatcher() {
    std::unique_ptr<DeviceWatcher> watcher;
    if (m_bus != nullptr) {
        watcher = std::make_unique<sim::SimDeviceWatcher>(*m_bus);
    } else {
        watcher = MakeSystemDeviceWatcher();
    }
    // The window told to use one controller must not stop when another one leaves.
    if (m_portFilter)
        return std::make_unique<PortFilteredWatcher>(std::move(watcher), m_portFilter->Port());
    return watcher;
}

}  // namespace irtouch
