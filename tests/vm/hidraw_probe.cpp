// Prints what the hidraw backend makes of every HID interface on this system, one line each:
// its path, identity, usage page and usage, and the report lengths it would use. The virtual
// machine test compares these lines with what the controller's descriptor declares.
#include <cstdio>

#include "platform/linux/hidraw_platform.h"

int main() {
    irtouch::HidrawPlatform platform;
    const auto paths = platform.EnumerateInterfaces();
    for (const std::string& path : paths) {
        irtouch::OpenResult opened = platform.Open(path, irtouch::HidAccess::Query);
        if (!opened.handle) {
            std::printf("%s unusable: %s\n", path.c_str(), opened.detail.c_str());
            continue;
        }
        irtouch::HidAttributes attributes;
        irtouch::HidCaps caps;
        opened.handle->GetAttributes(attributes);
        opened.handle->GetCaps(caps);
        std::printf("%s vid=%04X pid=%04X page=%04X usage=%04X input=%u output=%u\n",
                    path.c_str(), attributes.vendorId, attributes.productId, caps.usagePage,
                    caps.usage, caps.inputReportByteLength, caps.outputReportByteLength);
    }
    return paths.empty() ? 1 : 0;
}
