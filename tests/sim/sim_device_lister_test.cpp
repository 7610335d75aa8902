/*
 * Checks that the simulated bus is presented as a device list: one entry per attached controller,
 * with an instance id made from its vendor id, product id and place on the bus. The tests change
 * the bus by attaching and detaching, then list it again directly or through the device census.
 * The last test does so while a second thread keeps changing the bus.
 */
#include "sim/sim_device_lister.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "link/device_census.h"

namespace irtouch::sim {
namespace {

ControllerOptions WithIdentity(uint16_t vendorId, uint16_t productId) {
    ControllerOptions options;
    options.vendorId = vendorId;
    options.productId = productId;
    options.latencyUs = 0;
    return options;
}

std::vector<std::string> ListIds(SimBus& bus) {
    SimDeviceLister lister(bus);
    // The leftover entry would appear in the returned ids if the lister appended to the vector
    // instead of replacing its contents.
    std::vector<DeviceEntry> entries{{"stale", false}};  // must be replaced, not appended to
    EXPECT_TRUE(lister.ListDevices(entries));
    std::vector<std::string> ids;
    for (const DeviceEntry& entry : entries) {
        EXPECT_TRUE(entry.idReadable) << entry.instanceId;
        ids.push_back(entry.instanceId);
    }
    return ids;
}

TEST(SimDeviceLister, ListsAttachedControllersByIndexWithTheirIdentity) {
    SimBus bus;
    EXPECT_EQ(ListIds(bus), std::vector<std::string>{});

    // Ids are written as four upper-case hex digits, so 0x00ef becomes 00EF. The third controller
    // is added unattached: it is not listed, yet it keeps its number, and the fourth is therefore
    // 1-4. Bus indexes count from 0 and the numbers in the ids from 1, so Detach(1) removes 1-2.
    bus.AddController(WithIdentity(0x1AAD, 0x000F));
    bus.AddController(WithIdentity(0xabcd, 0x00ef));
    bus.AddController(WithIdentity(0x0001, 0x0002), false);
    bus.AddController(WithIdentity(0x1FF7, 0x0013));
    EXPECT_EQ(ListIds(bus), (std::vector<std::string>{"USB\\VID_1AAD&PID_000F\\1-1",
                                                      "USB\\VID_ABCD&PID_00EF\\1-2",
                                                      "USB\\VID_1FF7&PID_0013\\1-4"}));

    // A controller keeps its number across a detach and a re-attach.
    ASSERT_TRUE(bus.Detach(1));
    ASSERT_TRUE(bus.Attach(2));
    EXPECT_EQ(ListIds(bus), (std::vector<std::string>{"USB\\VID_1AAD&PID_000F\\1-1",
                                                      "USB\\VID_0001&PID_0002\\1-3",
                                                      "USB\\VID_1FF7&PID_0013\\1-4"}));
}

TEST(SimDeviceLister, CensusFindsASimulatedController) {
    SimBus bus;
    bus.AddController(WithIdentity(0x1234, 0xABCD));
    bus.AddController(WithIdentity(0x1AAD, 0x000F));
    SimDeviceLister lister(bus);

    // The viewer's census passes over the first controller and finds the second by its identity,
    // while the updater's looks for the ids it is given.
    EXPECT_EQ(TakeDeviceCensus(lister, CensusProgram::Viewer).fieldText,
              "USB\\VID_1AAD&PID_000F\\1-2\r\n");
    EXPECT_EQ(TakeDeviceCensus(lister, CensusProgram::Updater, 0x1234, 0xABCD).fieldText,
              "Dev Info:USB\\VID_1234&PID_ABCD\\1-1\r\n");

    // The other controller is still attached, but its identity does not match, so the viewer's
    // census finds nothing.
    bus.Detach(1);
    const CensusResult none = TakeDeviceCensus(lister, CensusProgram::Viewer);
    EXPECT_TRUE(none.setField);
    EXPECT_EQ(none.fieldText, "");
    EXPECT_EQ(none.message, "");
}

// The census may run on the window's thread while a transfer on another thread unplugs a
// controller; every list must then be one the bus really had.
TEST(SimDeviceLister, ListsConsistentlyWhileControllersComeAndGo) {
    SimBus bus;
    bus.AddController(WithIdentity(0x1AAD, 0x000F));
    bus.AddController(WithIdentity(0x1FF7, 0x0013));
    std::atomic<bool> stop{false};
    std::thread toggler([&] {
        while (!stop.load()) {
            bus.Detach(1);
            bus.Attach(1);
        }
    });
    // Only the second controller comes and goes, so these two lists are the only states the bus
    // can be in. An empty list, or one holding just the second controller, would mean a list taken
    // halfway through a change.
    const std::vector<std::string> both = {"USB\\VID_1AAD&PID_000F\\1-1",
                                           "USB\\VID_1FF7&PID_0013\\1-2"};
    const std::vector<std::string> first = {both[0]};
    SimDeviceLister lister(bus);
    for (int i = 0; i < 500; ++i) {
        std::vector<DeviceEntry> entries;
        ASSERT_TRUE(lister.ListDevices(entries));
        std::vector<std::string> ids;
        for (const DeviceEntry& entry : entries) ids.push_back(entry.instanceId);
        ASSERT_TRUE(ids == both || ids == first) << ids.size() << " entries";
    }
    // The toggler uses the bus and the flag by reference, so it must have ended before either goes
    // out of scope.
    stop = true;
    toggler.join();
}

}  // namespace
}  // namespace irtouch::sim
