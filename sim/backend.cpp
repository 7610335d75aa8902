/*
 * Chooses between real HID devices and simulated controllers from the command line, and builds the
 * matching set of objects. The arguments are first gathered into BackendOptions, then Create()
 * turns these into a platform and a device lister, with a tracing layer over the platform when a
 * trace file was named.
 */
#include "sim/backend.h"

#include "platform/linux/hidraw_platform.h"
#include "platform/linux/usb_device_lister.h"
#include "sim/sim_device_lister.h"
#include "sim/sim_options.h"

namespace irtouch {

const char* const kBackendUsage =
    "  --simulate[=OPTIONS]  use simulated controllers instead of the real HID devices;\n"
    "                        OPTIONS: key=value pairs separated by ',' (vid, pid, variant,\n"
    "                        channels, signal, latency_us, reportlen, layout, dfu_vid, mode,\n"
    "                        replug_ms, dump, seed, fault), controllers separated by ';'\n"
    "  --trace FILE          write every report in both directions to FILE\n";

// Returns how many arguments were used: 0 when args[i] is not a backend option, 2 when the file
// name was a separate argument. A missing file name returns 1 with `error` set, so the count alone
// does not show success.
size_t ParseBackendArgument(const std::vector<std::string>& args, size_t i,
                            BackendOptions& options, std::string& error) {
    const std::string& arg = args[i];
    if (arg == "--simulate") {
        options.simulate = true;
        return 1;
    }
    if (arg.rfind("--simulate=", 0) == 0) {
        options.simulate = true;
        // 11 is the length of "--simulate=".
        options.simulateOptions = arg.substr(11);
        return 1;
    }
    if (arg == "--trace" || arg.rfind("--trace=", 0) == 0) {
        const bool joined = arg != "--trace";
        // "--trace=out.txt" yields "out.txt" from position 8; the separate form takes the next
        // argument, or an empty string at the end of the list, which is refused below.
        const std::string value = joined ? arg.substr(8) : (i + 1 < args.size() ? args[i + 1] : "");
        if (value.empty()) {
            error = "--trace needs a file name";
            return 1;
        }
        options.tracePath = value;
        return joined ? 1 : 2;
    }
    return 0;
}

std::unique_ptr<Backend> Backend::Create(const BackendOptions& options, std::string& error) {
    std::unique_ptr<Backend> backend(new Backend);
    if (options.simulate) {
        sim::SimOptionsResult parsed = sim::ParseSimOptions(options.simulateOptions);
        if (!parsed.options) {
            error = parsed.error;
            return nullptr;
        }
        auto bus = std::make_unique<sim::SimBus>(*parsed.options);
        // The raw pointer and the lister's reference are taken before the move empties `bus`; the
        // move changes the owner, not the bus's address.
        backend->m_bus = bus.get();
        backend->m_lister = std::make_unique<sim::SimDeviceLister>(*bus);
        backend->m_platform = std::move(bus);
    } else {
        backend->m_platform = std::make_unique<HidrawPlatform>();
        backend->m_lister = std::make_unique<UsbDeviceLister>();
    }
    if (!options.tracePath.empty()) {
        backend->m_transcript = std::make_unique<Transcript>(options.tracePath);
        // Checked here so that a file that cannot be written stops the start-up; returning null
        // also destroys the platform and lister already built.
        if (!backend->m_transcript->IsOpen()) {
            error = "cannot write the transcript: " + backend->m_transcript->Error();
            return nullptr;
        }
        backend->m_tracing =
            std::make_unique<TracingHidPlatform>(*backend->m_platform, *backend->m_transcript);
    }
    return backend;
}

}  // namespace irtouch
