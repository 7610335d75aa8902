// The rules of a port, and the one enumeration of controllers by port.

#include "link/controller_ports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fake_hid_platform.h"

namespace irtouch {
namespace {

// A plain text comparison would put 1-10 before 1-2; here the digits are compared as 10 and 2. A
// port that is the beginning of another comes first, so 1-1 precedes 1-1.4. 1-02 and 1-2 have
// equal numbers but still get a fixed order, with the leading zero first.
TEST(ControllerPorts, PortOrderCountsRunsOfDigitsAsNumbers) {
    std::vector<std::string> ports = {"1-10", "2-1", "1-2", "1-1.10", "1-1.4", "1-1", "usb-b",
                                      "usb-a", "1-02"};
    std::sort(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
        return PortLess(a, b);
    });
    EXPECT_EQ(ports, (std::vector<std::string>{"1-1", "1-1.4", "1-1.10", "1-02", "1-2", "1-10",
                                               "2-1", "usb-a", "usb-b"}));
    // std::sort needs a strict order, in which nothing is less than itself.
    EXPECT_FALSE(PortLess("1-1", "1-1"));
}

// The length limit is tested on both sides, 32 characters passing and 33 failing, and the empty
// name fails as well. Blank, slash, comma and semicolon are refused, and so are bytes outside
// ASCII.
TEST(ControllerPorts, PortNameForm) {
    const std::pair<std::string, bool> cases[] = {
        {"1-1.3", true},
        {"usb2", true},
        {"A_b:9-z.0", true},
        {std::string(32, 'p'), true},
        {std::string(33, 'p'), false},
        {"", false},
        {"1-1 ", false},
        {"1/1", false},
        {"1,1", false},
        {"1;1", false},
        {"p\xC3\xA9", false},
    };
    for (const auto& [port, valid] : cases) EXPECT_EQ(IsValidPortName(port), valid) << port;
}

// The fake platform with a port for each interface, as a backend locates them.
class PortedPlatform final : public HidPlatform {
public:
    testing::FakeHidPlatform fake;
    // Keyed by interface path, so several interfaces can share one port.
    std::map<std::string, std::string> ports;

    std::vector<std::string> EnumerateInterfaces() override { return fake.EnumerateInterfaces(); }
    OpenResult Open(const std::string& path, HidAccess access) override {
        return fake.Open(path, access);
    }
    HidLocation Locate(const std::string& path) override {
        const auto it = ports.find(path);
        // A path with no entry gets an empty location, which is how a test makes a device that has
        // no known port.
        if (it == ports.end()) return {};
        // The ID is a fixed text with the port appended, whatever vendor the interface was added
        // with. Port 1-2 gives an ID ending in \1-2.
        return {it->second, "USB\\VID_1AAD&PID_000F\\" + it->second, std::nullopt, {}};
    }
};

// One controller a port, the first collection there that the channel of the kind would take,
// in port order; other collections, unreadable interfaces and unplaced devices left out.
TEST(ControllerPorts, OneControllerAPortInPortOrder) {
    PortedPlatform platform;
    platform.fake.Add("mouse", 0x046D, 0xC077, HidCaps{2, 1, 8, 0});
    platform.fake.Add("c10", 0x1AAD, 0x000F);
    platform.fake.Add("dfu", 0xDF51, 0xDF51, testing::VendorCaps(32));
    platform.fake.Add("c2a", 0x1AAD, 0x000F);
    platform.fake.Add("c2b", 0x1AAD, 0x000F);
    platform.fake.Add("closed", 0x1AAD, 0x000F).queryOpens = false;
    platform.fake.Add("nowhere", 0x1AAD, 0x000F);
    platform.ports = {{"mouse", "1-3"}, {"c10", "1-10"}, {"dfu", "1-4"}, {"c2a", "1-2"},
                      {"c2b", "1-2"},   {"closed", "1-5"}};

    // Port and path are joined into one string, so a single comparison checks the choice of
    // interface, its port and the order.
    const auto ports = [&](ChannelKind kind) {
        std::vector<std::string> found;
        for (const AttachedController& c : ListControllerPorts(platform, kind))
            found.push_back(c.port + "=" + c.path);
        return found;
    };
    // c10 was added before c2a, yet port 1-2 comes before 1-10. Of c2a and c2b on the same port,
    // the one enumerated first is kept.
    EXPECT_EQ(ports(ChannelKind::Viewer), (std::vector<std::string>{"1-2=c2a", "1-10=c10"}));
    // The updater also takes the 32-byte collection, so dfu at 1-4 appears between the other two.
    EXPECT_EQ(ports(ChannelKind::Updater),
              (std::vector<std::string>{"1-2=c2a", "1-4=dfu", "1-10=c10"}));

    // An empty string means that the port has a controller; any other result is the text to show.
    EXPECT_EQ(CheckControllerPort(platform, ChannelKind::Viewer, "1-10"), "");
    // Something is attached at 1-4, but it is not a collection the viewer's channel would take, so
    // the port counts as having no controller.
    EXPECT_EQ(CheckControllerPort(platform, ChannelKind::Viewer, "1-4"),
              "no controller is attached at port 1-4; the ports with one: 1-2, 1-10");
}

// The platform's records: every readable interface, narrowed by each field of the filter.
TEST(ControllerPorts, RecordsFilteredInOnePlace) {
    PortedPlatform platform;
    platform.fake.Add("a", 0x1AAD, 0x000F);
    platform.fake.Add("b", 0x1AAD, 0x0010, HidCaps{2, 1, 8, 0});
    platform.fake.Add("c", 0xDF51, 0xDF51);
    platform.fake.Add("d", 0x1AAD, 0x000F).queryOpens = false;
    platform.ports = {{"a", "1-1"}, {"b", "1-1"}, {"c", "1-2"}};

    const auto paths = [&](const HidInterfaceFilter& filter) {
        std::string found;
        for (const HidInterfaceRecord& record : platform.EnumerateRecords(filter))
            found += record.path;
        return found;
    };
    // Each filter sets a single field and leaves the others at their defaults, which narrow
    // nothing: the empty filter below lets a, b and c through. Only d is missing there, because it
    // cannot be opened for the query.
    HidInterfaceFilter vendor;
    vendor.vendorId = 0x1AAD;
    HidInterfaceFilter product;
    product.productId = 0x0010;
    HidInterfaceFilter port;
    port.port = "1-2";
    HidInterfaceFilter vendorCollection;
    // b was added with usage page 1 and drops out here, although the vendor filter keeps it.
    vendorCollection.collection = [](const HidCaps& caps) { return caps.usagePage == 0xFF00; };
    EXPECT_EQ(paths({}), "abc");
    EXPECT_EQ(paths(vendor), "ab");
    EXPECT_EQ(paths(product), "b");
    EXPECT_EQ(paths(port), "c");
    EXPECT_EQ(paths(vendorCollection), "ac");

    const std::vector<HidInterfaceRecord> records = platform.EnumerateRecords(port);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].location.instanceId, "USB\\VID_1AAD&PID_000F\\1-2");
    // The vendor comes from the interface's attributes, not from the instance ID, whose text names
    // another vendor in this fake.
    EXPECT_EQ(records[0].attributes.vendorId, 0xDF51);
    EXPECT_EQ(records[0].caps.inputReportByteLength, 64);
}

}  // namespace
}  // namespace irtouch
