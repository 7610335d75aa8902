#include "platform/device_watcher.h"

#include <gtest/gtest.h>

#include <string>

namespace irtouch {
namespace {

TEST(HidInterfacePath, WindowsFormWithLowerCaseIds) {
    struct Case {
        uint16_t vendorId;
        uint16_t productId;
        const char* instance;
        const char* expected;
    };
    const Case cases[] = {
        {0x1AAD, 0x000F, "hidraw3", R"(\\?\HID#Vid_1aad&Pid_000f#hidraw3)"},
        {0xDF51, 0xDF51, "SIM2", R"(\\?\HID#Vid_df51&Pid_df51#SIM2)"},
        {0x0000, 0xFFFF, "", R"(\\?\HID#Vid_0000&Pid_ffff#)"},
        // A '#' would split the instance part for anyone reading the path back.
        {0x8888, 0x0001, "a#b#", R"(\\?\HID#Vid_8888&Pid_0001#a_b_)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(HidInterfacePath(c.vendorId, c.productId, c.instance), c.expected);
    }
}

// The window looks for this text, case for case, anywhere but at the very start.
TEST(HidInterfacePath, HoldsTheWindowsTextAfterTheDevicePrefix) {
    const std::string path = HidInterfacePath(0x1aad, 0x000f, "hidraw0");
    EXPECT_EQ(path.substr(0, 4), "\\\\?\\");
    EXPECT_EQ(path.find("HID#Vid_1aad&Pid_000f"), 4u);
}

}  // namespace
}  // namespace irtouch
