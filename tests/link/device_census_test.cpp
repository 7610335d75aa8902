#include "link/device_census.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace irtouch {
namespace {

// Hands out a fixed list, or fails to, and counts how often it was asked.
class ScriptedLister final : public DeviceLister {
public:
    explicit ScriptedLister(std::vector<DeviceEntry> devices, bool listable = true)
        : m_devices(std::move(devices)), m_listable(listable) {}

    bool ListDevices(std::vector<DeviceEntry>& out) override {
        ++calls;
        out = m_listable ? m_devices : std::vector<DeviceEntry>{};
        return m_listable;
    }

    int calls = 0;

private:
    std::vector<DeviceEntry> m_devices;
    bool m_listable;
};

DeviceEntry Id(std::string id) { return {std::move(id), true}; }
DeviceEntry Unreadable() { return {"USB\\VID_1AAD&PID_000F\\HIDDEN", false}; }

// An ID of exactly `length` characters that the viewer and the updater would both show.
std::string KnownIdOfLength(std::size_t length) {
    std::string id = "USB\\VID_1AAD&PID_000F\\";
    id.resize(length, 'A');
    return id;
}

constexpr const char* kListFailed = "Failed Get System Device List!!!:(";
constexpr const char* kIdFailed = "Failed Get Deivce String Descriptor!!!:(";

// What each program shows for one device list: the bare upper-cased ID, or "" for no line.
struct ShownCase {
    const char* name;
    std::vector<DeviceEntry> devices;
    std::string viewerShows;
    std::string updaterShows;
    uint16_t configuredVid = 0;
    uint16_t configuredPid = 0;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class CensusShows : public ::testing::TestWithParam<ShownCase> {};

TEST_P(CensusShows, TheFirstKnownDeviceInEachProgramsOwnForm) {
    const ShownCase& c = GetParam();
    for (CensusProgram program : {CensusProgram::Viewer, CensusProgram::Updater}) {
        const bool viewer = program == CensusProgram::Viewer;
        SCOPED_TRACE(viewer ? "viewer" : "updater");
        ScriptedLister lister(c.devices);
        const CensusResult result = TakeDeviceCensus(lister, program, c.configuredVid,
                                                     c.configuredPid);
        const std::string& shown = viewer ? c.viewerShows : c.updaterShows;
        const std::string label = viewer ? "" : "Dev Info:";
        const std::string expected = shown.empty() ? "" : label + shown + "\r\n";
        EXPECT_TRUE(result.setField);
        EXPECT_EQ(result.fieldText, expected);
        EXPECT_EQ(result.message, "");
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(lister.calls, 1);
    }
}

const char* const kAad000f = "USB\\VID_1AAD&PID_000F\\5&1C2A&0&2";

INSTANTIATE_TEST_SUITE_P(
    , CensusShows,
    ::testing::Values(
        ShownCase{"NoDevicesAtAll", {}, "", ""},
        ShownCase{"NothingKnown",
                  {Id("USB\\ROOT_HUB30\\4&2B5E&0&0"), Id("USB\\VID_046D&PID_C52B\\6&3A"),
                   Id("HID\\VID_1AAD&PID_000F\\7&1")},
                  "", ""},
        ShownCase{"FirstVendorAnyProduct", {Id(kAad000f)}, kAad000f, kAad000f},
        // Only the first of two known devices counts, even when a later one has an earlier row.
        ShownCase{"FirstInEnumerationOrderWhateverItsRow",
                  {Id("USB\\VID_046D&PID_C52B\\1"), Id("USB\\VID_05AC&PID_F6FF\\A"),
                   Id(kAad000f)},
                  "USB\\VID_05AC&PID_F6FF\\A", "USB\\VID_05AC&PID_F6FF\\A"},
        ShownCase{"InterfaceOfAKnownDevice", {Id("USB\\VID_1FF7&PID_0013&MI_00\\8&2")},
                  "USB\\VID_1FF7&PID_0013&MI_00\\8&2", "USB\\VID_1FF7&PID_0013&MI_00\\8&2"},
        ShownCase{"LowerCaseShownUpperCased", {Id("usb\\vid_6615&pid_0084\\abc-9z")},
                  "USB\\VID_6615&PID_0084\\ABC-9Z", "USB\\VID_6615&PID_0084\\ABC-9Z"},
        // Product 0x8888 of the first vendor is passed over, so a later known device shows.
        ShownCase{"ExcludedProductPassedOver",
                  {Id("USB\\VID_1AAD&PID_8888\\1"), Id("USB\\VID_2309&PID_0001\\2")},
                  "USB\\VID_2309&PID_0001\\2", "USB\\VID_2309&PID_0001\\2"},
        ShownCase{"ExcludedProductNotEvenInLowerCase", {Id("usb\\vid_1aad&pid_8888&mi_00\\1")},
                  "", ""},
        ShownCase{"ExcludedProductShownByTheUpdaterConfiguredForIt",
                  {Id("USB\\VID_1AAD&PID_8888\\1")}, "", "USB\\VID_1AAD&PID_8888\\1", 0x1AAD,
                  0x8888},
        // The exclusion needs all of its 21 characters; a shorter ID is the vendor's.
        ShownCase{"ExcludedPrefixCutShort", {Id("USB\\VID_1AAD&PID_888")},
                  "USB\\VID_1AAD&PID_888", "USB\\VID_1AAD&PID_888"},
        ShownCase{"IdExactlyAPrefix", {Id("USB\\VID_1AAD")}, "USB\\VID_1AAD", "USB\\VID_1AAD"},
        ShownCase{"IdShorterThanEveryPrefix", {Id("USB\\VID_1AA"), Id("USB\\VID_D")}, "", ""},
        ShownCase{"SecondRowBeforeLaterRows", {Id("USB\\VID_1ff7&PID_0001\\X")},
                  "USB\\VID_1FF7&PID_0001\\X", "USB\\VID_1FF7&PID_0001\\X"},
        ShownCase{"VendorOne", {Id("USB\\VID_0001&PID_0002\\X")}, "USB\\VID_0001&PID_0002\\X",
                  "USB\\VID_0001&PID_0002\\X"},
        ShownCase{"Vendor10C4ViewerOnly", {Id("USB\\VID_10C4&PID_EA60\\0001")},
                  "USB\\VID_10C4&PID_EA60\\0001", ""},
        ShownCase{"Vendor1EF1", {Id("USB\\VID_1EF1&PID_0001\\X")}, "USB\\VID_1EF1&PID_0001\\X",
                  "USB\\VID_1EF1&PID_0001\\X"},
        ShownCase{"VendorAAEC", {Id("USB\\VID_aaec&PID_0001\\X")}, "USB\\VID_AAEC&PID_0001\\X",
                  "USB\\VID_AAEC&PID_0001\\X"},
        ShownCase{"Vendor1818", {Id("USB\\VID_1818&PID_0001\\X")}, "USB\\VID_1818&PID_0001\\X",
                  "USB\\VID_1818&PID_0001\\X"},
        ShownCase{"Vendor8888Product0006ViewerOnly", {Id("USB\\VID_8888&PID_0006\\X")},
                  "USB\\VID_8888&PID_0006\\X", ""},
        ShownCase{"Vendor8888OtherProductNeither", {Id("USB\\VID_8888&PID_0007\\X")}, "", ""},
        ShownCase{"AnyVendorDFxx", {Id("USB\\VID_DF51&PID_DF51\\X")}, "USB\\VID_DF51&PID_DF51\\X",
                  "USB\\VID_DF51&PID_DF51\\X"},
        ShownCase{"VendorD0xxIsNotDFxx", {Id("USB\\VID_D0FF&PID_0001\\X")}, "", ""},
        ShownCase{"Vendor8342", {Id("USB\\VID_8342&PID_0001\\X")}, "USB\\VID_8342&PID_0001\\X",
                  "USB\\VID_8342&PID_0001\\X"},
        ShownCase{"Vendor05ACProductF8FF", {Id("USB\\VID_05AC&PID_F8FF")},
                  "USB\\VID_05AC&PID_F8FF", "USB\\VID_05AC&PID_F8FF"},
        ShownCase{"Vendor05ACProductF6FF", {Id("USB\\VID_05ac&pid_f6ff&MI_01\\x")},
                  "USB\\VID_05AC&PID_F6FF&MI_01\\X", "USB\\VID_05AC&PID_F6FF&MI_01\\X"},
        ShownCase{"Vendor05ACOtherProductNeither",
                  {Id("USB\\VID_05AC&PID_F7FF\\X"), Id("USB\\VID_05AC&PID_F8F")}, "", ""},
        // The configured identity is matched in upper-case hex, by the updater only.
        ShownCase{"ConfiguredIdentity", {Id("USB\\VID_1234&PID_abcd\\s1")}, "",
                  "USB\\VID_1234&PID_ABCD\\S1", 0x1234, 0xABCD},
        ShownCase{"ConfiguredIdentityOtherProduct", {Id("USB\\VID_1234&PID_ABCE\\S1")}, "", "",
                  0x1234, 0xABCD},
        // A vendor id of 0 means no identity is configured, not vendor 0000.
        ShownCase{"ConfiguredVendorZeroIsNoPattern", {Id("USB\\VID_0000&PID_ABCD\\S1")}, "", "",
                  0, 0xABCD},
        // The table comes first, whatever the configured identity is.
        ShownCase{"TableBeforeConfiguredIdentity",
                  {Id("USB\\VID_1234&PID_ABCD\\1"), Id(kAad000f)}, kAad000f,
                  "USB\\VID_1234&PID_ABCD\\1", 0x1234, 0xABCD},
        // The longest ID that fits the buffer with its terminator is read as any other.
        ShownCase{"IdOf259Characters", {Id(KnownIdOfLength(259))}, KnownIdOfLength(259),
                  KnownIdOfLength(259)},
        // A failed read after the match is never reached.
        ShownCase{"UnreadableAfterTheMatch", {Id(kAad000f), Unreadable()}, kAad000f, kAad000f}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

// An unreadable ID ends the walk with the message and an empty line.
struct FailedReadCase {
    const char* name;
    std::vector<DeviceEntry> devices;
};

void PrintTo(const FailedReadCase& c, std::ostream* os) { *os << c.name; }

class CensusFailedRead : public ::testing::TestWithParam<FailedReadCase> {};

TEST_P(CensusFailedRead, ShowsTheMessageAndClearsTheLine) {
    for (CensusProgram program : {CensusProgram::Viewer, CensusProgram::Updater}) {
        SCOPED_TRACE(program == CensusProgram::Viewer ? "viewer" : "updater");
        ScriptedLister lister(GetParam().devices);
        // A configured identity that would match must not leave its pattern in the line.
        const CensusResult result = TakeDeviceCensus(lister, program, 0x1AAD, 0x000F);
        EXPECT_TRUE(result.setField);
        EXPECT_EQ(result.fieldText, "");
        EXPECT_EQ(result.message, kIdFailed);
        EXPECT_TRUE(result.ok);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , CensusFailedRead,
    ::testing::Values(
        FailedReadCase{"UnreadableAlone", {Unreadable()}},
        FailedReadCase{"KnownDeviceAfterAnUnreadableOneIsNotShown",
                       {Id("USB\\VID_046D&PID_C52B\\1"), Unreadable(), Id(kAad000f)}},
        // 260 characters leave no room for the terminator.
        FailedReadCase{"IdOf260Characters", {Id(KnownIdOfLength(260)), Id(kAad000f)}},
        FailedReadCase{"UnknownIdTooLong", {Id("USB\\VID_046D" + std::string(300, '1'))}}),
    [](const ::testing::TestParamInfo<FailedReadCase>& info) {
        return std::string(info.param.name);
    });

TEST(CensusListFailure, ShowsTheMessageAndLeavesTheLineAlone) {
    for (CensusProgram program : {CensusProgram::Viewer, CensusProgram::Updater}) {
        SCOPED_TRACE(program == CensusProgram::Viewer ? "viewer" : "updater");
        ScriptedLister lister({Id(kAad000f)}, false);
        const CensusResult result = TakeDeviceCensus(lister, program, 0x1AAD, 0x000F);
        EXPECT_FALSE(result.setField);
        EXPECT_EQ(result.message, kListFailed);
        EXPECT_FALSE(result.ok);
    }
}

}  // namespace
}  // namespace irtouch
