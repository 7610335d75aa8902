// The HID report descriptor as a device sends it: any bytes at all. The parser must refuse with a
// message or describe collections whose lengths hold together.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/support/fuzz_check.h"
#include "platform/linux/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace irtouch;
    const ReportDescriptorInfo info = ParseReportDescriptor(std::span<const uint8_t>(data, size));
    if (!info.Ok()) {
        FUZZ_CHECK(info.collections.empty());
        return 0;
    }
    FUZZ_CHECK(!info.collections.empty());
    for (const TopLevelCollection& collection : info.collections) {
        // A length counts the report-id byte, so one that is not 0 is at least 2.
        for (const uint16_t length : {collection.inputReportByteLength,
                                      collection.outputReportByteLength,
                                      collection.featureReportByteLength})
            FUZZ_CHECK(length == 0 || length >= 2);
        for (size_t i = 0; i < collection.reportIds.size(); ++i) {
            FUZZ_CHECK(collection.reportIds[i] != 0);
            if (i > 0) FUZZ_CHECK(collection.reportIds[i - 1] < collection.reportIds[i]);
        }
    }
    return 0;
}
