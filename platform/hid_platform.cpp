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

std::vector<HidInterfaceRecord> HidPlatform::EnumerateRecords(const HidInterfaceFilter& filter) {
    std::vector<HidInterfaceRecord> records;
    for (const std::string& path : EnumerateInterfaces()) {
        HidInterfaceRecord record;
        record.path = path;
        const OpenResult query = Open(path, HidAccess::Query);
        if (!query.handle || !query.handle->GetAttributes(record.attributes) ||
            !query.handle->GetCaps(record.caps))
            continue;
        if (filter.vendorId && record.attributes.vendorId != *filter.vendorId) continue;
        if (filter.productId && record.attributes.productId != *filter.productId) continue;
        if (filter.collection && !filter.collection(record.caps)) continue;
        // Locating reads more of the system than the query did, so it waits for the cheap tests.
        record.location = Locate(path);
        if (filter.located && record.location.port.empty()) continue;
        // The queried device may have left while it was located, and another taken its name:
        // the record is kept only when the query's handle still reaches the same device, so
        // that its place and plugging-in are of the device whose identity it carries. (A
        // backend that keeps the attributes it read at the open cannot tell; its Locate answers
        // for the device's name as it stands.)
        HidAttributes still;
        if (!query.handle->GetAttributes(still) || still.vendorId != record.attributes.vendorId ||
            still.productId != record.attributes.productId)
            continue;
        if (!filter.port.empty() && record.location.port != filter.port) continue;
        records.push_back(std::move(record));
    }
    return records;
}

std::string UsbIdentityPrefix(uint16_t vendorId, uint16_t productId) {
    char text[24];
    std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X", vendorId, productId);
    return text;
}

std::string UsbInstanceId(uint16_t vendorId, uint16_t productId, std::string_view instancePart) {
    return UsbIdentityPrefix(vendorId, productId) + '\\' + std::string(instancePart);
}

}  // namespace irtouch
