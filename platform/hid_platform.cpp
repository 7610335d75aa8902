#include "platform/hid_platform.h"

#include <cstdio>

#include "platform/device_lister.h"

namespace irtouch {

const char* ToString(TransferResult result) {
    switch (result) {
        case TransferResult::Ok: return "ok";
        case TransferResult::TimedOut: return "timed out";
        case TransferResult::Lost: return "device lost";
        case TransferResult::Failed: return "failed";
    }
    return "?";
}

std::string UsbInstanceId(uint16_t vendorId, uint16_t productId, std::string_view instancePart) {
    char text[32];
    std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X\\", vendorId, productId);
    return text + std::string(instancePart);
}

}  // namespace irtouch
