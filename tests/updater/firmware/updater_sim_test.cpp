// The updater's procedures against the simulated controller: Connect into download mode and the
// controller's return under its download-mode ids, the settings that Options changes, what a
// spoilt confirmation does to Connect, and the flash after a download. Every fault at every step
// is in the fault matrix. Time is simulated, so the time-outs and the controller's absence
// cost no wall time.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "link/dfu_protocol.h"
#include "sim/sim_bus.h"
#include "sim/sim_clock.h"
#include "tests/support/recording_messages.h"
#include "updater/firmware/connect.h"
#include "updater/firmware/download.h"
#include "updater/firmware/download_texts.h"

namespace irtouch {
namespace {

using namespace std::chrono_literals;

// Only ends a test that would otherwise hang; a passing test never waits for it.
constexpr auto kEventLimit = 30s;

// Waits for the bus to announce a controller under a given vendor id.
class Arrivals {
public:
    Arrivals(sim::SimBus& bus, WaitClock& clock) : m_bus(bus), m_clock(clock) {
        bus.SetListener([this](sim::BusEvent event, const std::string&, const sim::UsbIdentity& id) {
            std::lock_guard lock(m_mutex);
            if (event == sim::BusEvent::Arrival) m_vendors.push_back(id.vendorId);
            m_clock.NotifyAll(m_changed);
        });
    }
    ~Arrivals() { m_bus.SetListener({}); }
    bool WaitFor(uint16_t vendorId) {
        std::unique_lock lock(m_mutex);
        return m_clock.WaitUntil(lock, m_changed, m_clock.Now() + kEventLimit, [&] {
            return std::find(m_vendors.begin(), m_vendors.end(), vendorId) != m_vendors.end();
        });
    }

private:
    sim::SimBus& m_bus;
    WaitClock& m_clock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint16_t> m_vendors;
};

sim::ControllerOptions Controller(sim::ControllerMode mode, std::vector<sim::Fault> faults = {}) {
    sim::ControllerOptions options;
    options.latencyUs = 0;
    options.replugMs = 0;
    options.mode = mode;
    options.faults = std::move(faults);
    return options;
}

struct Rig {
    explicit Rig(const sim::ControllerOptions& options) {
        bus.AddController(options);
        const bool download = options.mode == sim::ControllerMode::Download;
        const uint16_t vid = download ? options.downloadVendorId : options.vendorId;
        const uint16_t pid = download ? options.downloadVendorId : options.productId;
        EXPECT_EQ(channel.Discover(vid, pid), 1);
        context.state.m_downloadCount = 1;
    }
    sim::SettingsBlock Settings() {
        sim::SettingsBlock block{};
        bus.Inspect(0, [&](const sim::SimController& c) { block = c.Settings(); });
        return block;
    }
    std::vector<uint8_t> Flash() {
        std::vector<uint8_t> flash;
        bus.Inspect(0, [&](const sim::SimController& c) {
            flash.assign(c.Loader().Flash().begin(), c.Loader().Flash().end());
        });
        return flash;
    }

    sim::SimClock clock;
    sim::SimBus bus{clock};
    Arrivals arrivals{bus, clock};
    HidChannel channel{bus, ChannelKind::Updater};
    testing::RecordingMessages messages;
    UpdaterContext context{channel, messages};
};

TEST(ConnectOnTheSimulatedController, SwitchesAndComesBackUnderItsDownloadModeIds) {
    for (const bool options : {false, true}) {
        SCOPED_TRACE(options ? "with Options" : "without Options");
        Rig rig(Controller(sim::ControllerMode::Normal));
        const sim::SettingsBlock before = rig.Settings();
        rig.context.state.m_optionsChecked = options ? 1 : 0;
        EXPECT_TRUE(OnConnect(rig.context));
        EXPECT_TRUE(rig.messages.shown.empty());
        ASSERT_TRUE(rig.arrivals.WaitFor(0xDF51));
        HidChannel fresh(rig.bus, ChannelKind::Updater);
        EXPECT_EQ(fresh.Discover(0xDF51, 0xDF51), 1);
        EXPECT_EQ(fresh.OpenedAttributes().productId, 0xDF51);
        sim::SettingsBlock expected = before;
        if (options) {
            expected[dfu::kOptionsByteA - dfu::kSettingsOffset] = dfu::kOptionsValueA;
            expected[dfu::kOptionsByteB - dfu::kSettingsOffset] = dfu::kOptionsValueB;
        }
        EXPECT_EQ(rig.Settings(), expected);
    }
}

TEST(ConnectOnTheSimulatedController, ASpoiltConfirmationIsNeverASuccess) {
    // The controller acts on the switch whatever happens to its reply; the updater must say that
    // it was not confirmed, and the controller still arrives in download mode.
    for (sim::FaultKind kind : {sim::FaultKind::NoReply, sim::FaultKind::Late,
                                sim::FaultKind::BadHeader, sim::FaultKind::BadSum,
                                sim::FaultKind::WrongCode}) {
        SCOPED_TRACE(sim::ToString(kind));
        Rig rig(Controller(sim::ControllerMode::Normal, {{kind, 1}}));
        EXPECT_FALSE(OnConnect(rig.context));
        ASSERT_FALSE(rig.messages.shown.empty());
        for (const auto& m : rig.messages.shown) {
            EXPECT_EQ(m.text, kTextEnterDownloadFailed);
            EXPECT_EQ(m.caption, ":(");
        }
        EXPECT_TRUE(rig.arrivals.WaitFor(0xDF51));
    }
}

// A controller that answers the switch with an error and stays in normal mode: what the forced
// switch exists for. The failure is told once, the vendor message reaches the controller, and it
// arrives in download mode.
TEST(ConnectOnTheSimulatedController, AControllerThatRefusesIsSwitchedByTheVendorMessage) {
    Rig rig(Controller(sim::ControllerMode::Normal, {{sim::FaultKind::Refuse, 1}}));
    EXPECT_FALSE(OnConnect(rig.context));
    EXPECT_EQ(rig.messages.Texts(), (std::vector<std::string>{std::string(kTextEnterDownloadFailed)}));
    EXPECT_EQ(rig.bus.Counters(0).vendorMessages, 1u);
    EXPECT_TRUE(rig.arrivals.WaitFor(0xDF51));
}

TEST(ConnectOnTheSimulatedController, AControllerThatLeavesIsToldTwice) {
    Rig rig(Controller(sim::ControllerMode::Normal, {{sim::FaultKind::Unplug, 1}}));
    EXPECT_FALSE(OnConnect(rig.context));
    EXPECT_EQ(rig.messages.Texts(), (std::vector<std::string>{std::string(kTextEnterDownloadFailed),
                                                              std::string(kTextEnterDownloadFailed)}));
}

std::vector<uint8_t> Image(std::size_t length) {
    std::vector<uint8_t> image(length);
    for (std::size_t i = 0; i < length; ++i) image[i] = static_cast<uint8_t>(i * 29 + 11);
    return image;
}

void Prepare(UpdaterContext& context, const std::vector<uint8_t>& image) {
    std::copy(image.begin(), image.end(), context.image.area.begin());
    context.state.m_imageLength = static_cast<uint32_t>(image.size());
    context.state.m_fileReady = 1;
    context.state.m_step = DownloadStep::Enter;
}

TEST(DownloadOnTheSimulatedController, TheFlashHoldsTheImagePaddedToWholeBlocks) {
    struct Case {
        sim::DownloadLayout layout;
        std::size_t length;
        std::size_t offset;  // of the first written byte in the region
        std::size_t padded;
    };
    const Case cases[] = {
        {{0x0200}, 1025, 0, 2048},
        {{0x0288, 2048, 0x08004000, 0x18000}, 5000, 0, 6144},
    };
    for (const Case& c : cases) {
        sim::ControllerOptions options = Controller(sim::ControllerMode::Download);
        options.layout = c.layout;
        Rig rig(options);
        const std::vector<uint8_t> image = Image(c.length);
        Prepare(rig.context, image);
        EXPECT_EQ(RunDownloadProcedure(rig.context, ProcedureKind::Download),
                  ProcedureOutcome::Completed);
        const std::vector<uint8_t> flash = rig.Flash();
        ASSERT_GE(flash.size(), c.padded);
        std::vector<uint8_t> expected = image;
        expected.resize(c.padded, 0xFF);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), flash.begin() + c.offset));
        EXPECT_TRUE(std::all_of(flash.begin() + c.padded, flash.end(), [](uint8_t b) { return b == 0xFF; }));
    }
}

}  // namespace
}  // namespace irtouch
