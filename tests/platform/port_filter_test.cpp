// Ports in the order people count them, which is the order controllers are listed in.

#include "platform/port_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace irtouch {
namespace {

TEST(PortLess, CountsRunsOfDigitsAsNumbers) {
    std::vector<std::string> ports = {"1-10", "2-1", "1-2", "1-1.10", "1-1.4", "1-1", "usb-b",
                                      "usb-a", "1-02"};
    std::sort(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
        return PortLess(a, b);
    });
    EXPECT_EQ(ports, (std::vector<std::string>{"1-1", "1-1.4", "1-1.10", "1-02", "1-2", "1-10",
                                               "2-1", "usb-a", "usb-b"}));
    EXPECT_FALSE(PortLess("1-1", "1-1"));
}

}  // namespace
}  // namespace irtouch
