// The report-descriptor parser on descriptors written byte by byte: lengths as the Windows HID
// driver computes them, the item encodings that change how bytes are read, refusal of every
// malformation. Arbitrary bytes are the fuzz target's business; its corpus is replayed as a test too.

#include "platform/linux/report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/report_descriptors.h"

namespace irtouch {
namespace {

using Bytes = std::vector<uint8_t>;

// One line per collection, so that a mismatch shows every field at once.
std::string Describe(const TopLevelCollection& c) {
    char text[96];
    std::snprintf(text, sizeof text, "%04X/%u in=%u out=%u feature=%u ids=", c.usagePage, c.usage,
                  c.inputReportByteLength, c.outputReportByteLength, c.featureReportByteLength);
    std::string line = text;
    for (size_t i = 0; i < c.reportIds.size(); ++i)
        line += (i ? "," : "") + std::to_string(c.reportIds[i]);
    return line;
}

std::vector<std::string> Describe(const ReportDescriptorInfo& info) {
    std::vector<std::string> lines;
    for (const TopLevelCollection& c : info.collections) lines.push_back(Describe(c));
    return lines;
}

struct AcceptedCase {
    const char* name;
    Bytes bytes;
    std::vector<std::string> collections;
};

// Cases print by name, so that a failure says which descriptor it was.
void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.name; }

class AcceptedDescriptor : public testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedDescriptor, GivesCollectionsWithWindowsLengths) {
    const ReportDescriptorInfo info = ParseReportDescriptor(GetParam().bytes);
    ASSERT_TRUE(info.Ok()) << info.error;
    EXPECT_EQ(Describe(info), GetParam().collections);
}

INSTANTIATE_TEST_SUITE_P(
    ReportDescriptor, AcceptedDescriptor,
    testing::Values(
        AcceptedCase{"Controller", test::kControllerDescriptor,
                     {"FF00/1 in=64 out=64 feature=0 ids=5"}},
        AcceptedCase{"ShortController", test::kShortControllerDescriptor,
                     {"FF00/1 in=32 out=32 feature=0 ids=5"}},
        // Without report ids the id byte is still counted: 8 data bytes give 9, one gives 2.
        AcceptedCase{"BootKeyboard", test::kKeyboardDescriptor,
                     {"0001/6 in=9 out=2 feature=0 ids="}},
        AcceptedCase{"KeyboardAndVendorInOneDescriptor", test::kCompositeDescriptor,
                     {"0001/6 in=9 out=2 feature=0 ids=1", "FF00/1 in=64 out=64 feature=0 ids=5"}},
        // A four-byte usage carries its own page, which wins over the Usage Page in effect.
        AcceptedCase{"FourByteUsageCarriesItsPage",
                     {0x05, 0x01, 0x0B, 0x01, 0x00, 0x00, 0xFF, 0xA1, 0x01, 0x85, 0x05, 0x75,
                      0x08, 0x95, 0x3F, 0x81, 0x02, 0xC0},
                     {"FF00/1 in=64 out=0 feature=0 ids=5"}},
        AcceptedCase{"UsagePageAfterUsage",
                     {0x09, 0x01, 0x06, 0x00, 0xFF, 0xA1, 0x01, 0x85, 0x05, 0x75, 0x08, 0x95,
                      0x3F, 0x91, 0x02, 0xC0},
                     {"FF00/1 in=0 out=64 feature=0 ids=5"}},
        // Report Count in two- and four-byte encodings, then a data-less Report Count (0).
        AcceptedCase{"ItemDataSizes",
                     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x05, 0x75, 0x08, 0x96,
                      0x3F, 0x00, 0x81, 0x02, 0x97, 0x3F, 0x00, 0x00, 0x00, 0x91, 0x02, 0x94,
                      0xB1, 0x02, 0xC0},
                     {"FF00/1 in=64 out=64 feature=0 ids=5"}},
        // Pop must bring back the report id and the report size and count pushed before.
        AcceptedCase{"PushPopRestoresGlobals",
                     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x05, 0x75, 0x08, 0x95,
                      0x04, 0xA4, 0x85, 0x06, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0xB4, 0x81,
                      0x02, 0xC0},
                     {"FF00/1 in=5 out=0 feature=0 ids=5,6"}},
        // The long item's data (two End Collection bytes) must be skipped, not interpreted.
        AcceptedCase{"LongItemSkipped",
                     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xFE, 0x02, 0x10, 0xC0, 0xC0,
                      0x85, 0x05, 0x75, 0x08, 0x95, 0x3F, 0x81, 0x02, 0xC0},
                     {"FF00/1 in=64 out=0 feature=0 ids=5"}},
        // Items of a nested collection belong to the top-level one; its usage does not.
        AcceptedCase{"NestedCollection",
                     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x05, 0x75, 0x08, 0x09,
                      0x02, 0xA1, 0x02, 0x95, 0x3F, 0x81, 0x02, 0xC0, 0x95, 0x10, 0xB1, 0x02,
                      0xC0},
                     {"FF00/1 in=64 out=0 feature=17 ids=5"}},
        // Each report id is summed on its own and the longest one sets the length.
        AcceptedCase{"LongestReportIdWins",
                     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x85, 0x01, 0x95,
                      0x07, 0x81, 0x02, 0x85, 0x02, 0x95, 0x10, 0x81, 0x02, 0x95, 0x03, 0x91,
                      0x02, 0xC0},
                     {"FF00/1 in=17 out=4 feature=0 ids=1,2"}},
        AcceptedCase{"BitsRoundUpToBytes",
                     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x01, 0x95, 0x09, 0x81,
                      0x02, 0xC0},
                     {"FF00/1 in=3 out=0 feature=0 ids="}},
        AcceptedCase{"LongestRepresentableReport",
                     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x96, 0xFE, 0xFF,
                      0x81, 0x02, 0xC0},
                     {"FF00/1 in=65535 out=0 feature=0 ids="}},
        // Reserved items are passed over, as the kernel does, without shifting later items.
        AcceptedCase{"ReservedItemsIgnored",
                     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x00, 0xD1, 0x7F, 0x0E, 0xC0,
                      0xC0, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0},
                     {"FF00/1 in=3 out=0 feature=0 ids="}}),
    [](const testing::TestParamInfo<AcceptedCase>& info) { return info.param.name; });

struct RefusedCase {
    const char* name;
    Bytes bytes;
    const char* reason;  // a fragment the error message must contain
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedDescriptor : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDescriptor, GivesErrorAndNoCollections) {
    const ReportDescriptorInfo info = ParseReportDescriptor(GetParam().bytes);
    EXPECT_FALSE(info.Ok());
    EXPECT_TRUE(info.collections.empty());
    EXPECT_NE(info.error.find(GetParam().reason), std::string::npos) << info.error;
}

INSTANTIATE_TEST_SUITE_P(
    ReportDescriptor, RefusedDescriptor,
    testing::Values(
        RefusedCase{"Empty", {}, "empty"},
        RefusedCase{"TruncatedTwoByteItem", {0x06, 0x00}, "item truncated"},
        RefusedCase{"TruncatedFourByteItem", {0x0B, 0x01, 0x00}, "item truncated"},
        RefusedCase{"TruncatedLongItemHeader", {0xFE, 0x05}, "long item truncated"},
        RefusedCase{"TruncatedLongItemData", {0xFE, 0x05, 0x10, 0x01, 0x02},
                    "long item truncated"},
        RefusedCase{"EndCollectionWithoutCollection", {0xC0}, "without an open collection"},
        RefusedCase{"ExtraEndCollection", {0xA1, 0x01, 0xC0, 0xC0}, "without an open collection"},
        RefusedCase{"EndsInsideCollection", {0x09, 0x01, 0xA1, 0x01, 0x75, 0x08}, "ends inside"},
        RefusedCase{"EndsInsideNestedCollection", {0xA1, 0x01, 0xA1, 0x02, 0xC0}, "ends inside"},
        RefusedCase{"PopWithoutPush", {0xA1, 0x01, 0xB4, 0xC0}, "Pop without"},
        RefusedCase{"PopAfterBalancedPushAndPop", {0xA4, 0xB4, 0xB4, 0xA1, 0x01, 0xC0},
                    "Pop without"},
        RefusedCase{"SizeTimesCountOverflows",
                    {0xA1, 0x01, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81,
                     0x02, 0xC0},
                    "too large"},
        RefusedCase{"ItemsAddUpPastLongestReport",
                    {0xA1, 0x01, 0x75, 0x08, 0x96, 0xFE, 0xFF, 0x81, 0x02, 0x81, 0x02, 0xC0},
                    "longer than"},
        RefusedCase{"ReportIdZero", {0xA1, 0x01, 0x85, 0x00, 0xC0}, "report id 0"},
        RefusedCase{"ReportIdWithoutData", {0xA1, 0x01, 0x84, 0xC0}, "report id 0"},
        RefusedCase{"ReportIdPastOneByte", {0x86, 0x00, 0x01}, "report id 256"},
        RefusedCase{"NoCollection", {0x05, 0x01, 0x09, 0x06, 0x75, 0x08},
                    "no top-level collection"},
        RefusedCase{"DataOutsideCollection", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02},
                    "outside any collection"},
        RefusedCase{"DataWithAndWithoutReportId",
                    {0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x85, 0x02, 0x81, 0x02, 0xC0},
                    "report id"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// The controller's descriptor ends with its only End Collection, so every shorter prefix either
// cuts an item or leaves the collection open, and must be refused.
TEST(ReportDescriptor, EveryProperPrefixOfTheControllerIsRefused) {
    const Bytes& full = test::kControllerDescriptor;
    for (size_t length = 0; length < full.size(); ++length) {
        const ReportDescriptorInfo info = ParseReportDescriptor({full.data(), length});
        EXPECT_FALSE(info.Ok()) << "prefix of " << length << " bytes accepted";
    }
}

}  // namespace
}  // namespace irtouch
