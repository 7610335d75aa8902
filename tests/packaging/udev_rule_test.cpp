// The udev rule against the ids the programs look for: every controller they look for is opened
// to the seat's user, a vendor id shared with other makers' devices is opened product by product,
// and no line opens ids the programs never look for. Each program's AppStream metainfo names as
// modaliases exactly the rule's lines for the ids that program looks for.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "link/controller_ports.h"
#include "link/hid_channel.h"
#include "updater/firmware/device_status.h"
#include "viewer/acquisition/controller_ids.h"

namespace irtouch {
namespace {

// Vendor ids that are not the controller's own: 05ac is a computer maker's, 8888 a generic one.
const std::set<uint16_t> kSharedVendorIds = {0x05AC, 0x8888};

struct RuleLine {
    uint16_t vendorId;
    std::optional<uint16_t> productId;  // none: every product of the vendor
    std::string text;
};

std::vector<RuleLine> ReadRule(const std::string& path) {
    std::ifstream file(path);
    EXPECT_TRUE(file) << path;
    const std::regex vendor(R"re(ATTRS\{idVendor\}=="([0-9a-f]{4})")re");
    const std::regex product(R"re(ATTRS\{idProduct\}=="([0-9a-f]{4})")re");
    std::vector<RuleLine> lines;
    std::string text;
    while (std::getline(file, text)) {
        if (text.empty() || text.front() == '#') continue;
        std::smatch match;
        if (!std::regex_search(text, match, vendor)) {
            ADD_FAILURE() << "a line without a vendor id: " << text;
            continue;
        }
        RuleLine line{static_cast<uint16_t>(std::stoul(match[1], nullptr, 16)), std::nullopt, text};
        if (std::regex_search(text, match, product))
            line.productId = static_cast<uint16_t>(std::stoul(match[1], nullptr, 16));
        lines.push_back(line);
    }
    return lines;
}

using UsbIds = std::set<std::pair<uint16_t, uint16_t>>;

// Every (vendor, product) the viewer looks for.
UsbIds ViewerIds() {
    UsbIds ids;
    for (const UsbIdentity& id : kViewerIdentities) ids.insert({id.vendorId, id.productId});
    return ids;
}

// Every (vendor, product) the updater looks for, in normal and in download mode.
UsbIds UpdaterIds() {
    UsbIds ids;
    for (const HidAttributes& id : {kTouchIds, kOvikIdsA, kOvikIdsB})
        ids.insert({id.vendorId, id.productId});
    for (uint16_t product : kFamilyProducts) ids.insert({kQuintaIds.vendorId, product});
    for (uint16_t id : kDownloadModeVendorIds) ids.insert({id, id});
    return ids;
}

// Every (vendor, product) either program looks for.
UsbIds LookedFor() {
    UsbIds ids = ViewerIds();
    ids.merge(UpdaterIds());
    return ids;
}

bool Opens(const RuleLine& line, uint16_t vendorId, uint16_t productId) {
    return line.vendorId == vendorId && (!line.productId || *line.productId == productId);
}

TEST(UdevRule, OpensWhatTheProgramsLookForAndNothingOfOtherMakers) {
    const std::vector<RuleLine> rule = ReadRule(IRTOUCH_UDEV_RULE);
    ASSERT_FALSE(rule.empty());
    const auto ids = LookedFor();
    for (const auto& [vendorId, productId] : ids) {
        bool opened = false;
        for (const RuleLine& line : rule) opened = opened || Opens(line, vendorId, productId);
        EXPECT_TRUE(opened) << std::hex << "the rule leaves " << vendorId << ":" << productId
                            << " closed, which the programs look for";
    }
    for (const RuleLine& line : rule) {
        EXPECT_FALSE(!line.productId && kSharedVendorIds.count(line.vendorId))
            << "a shared vendor id opened for every product: " << line.text;
        bool used = false;
        for (const auto& [vendorId, productId] : ids) used = used || Opens(line, vendorId, productId);
        EXPECT_TRUE(used) << "a line for ids the programs never look for: " << line.text;
    }
}

// The modalias pattern of the devices a rule line opens, as the kernel writes a USB device's
// modalias (usb:v1AADp000Fd0100dc00...: upper-case hex): the vendor and product, or the vendor
// alone.
std::string Modalias(const RuleLine& line) {
    char text[32];
    if (line.productId)
        std::snprintf(text, sizeof text, "usb:v%04Xp%04Xd*", line.vendorId, *line.productId);
    else
        std::snprintf(text, sizeof text, "usb:v%04Xp*", line.vendorId);
    return text;
}

std::multiset<std::string> ReadModaliases(const std::string& path) {
    std::ifstream file(path);
    EXPECT_TRUE(file) << path;
    std::stringstream text;
    text << file.rdbuf();
    const std::string xml = text.str();
    const std::regex modalias(R"re(<modalias>\s*([^<]*?)\s*</modalias>)re");
    std::multiset<std::string> found;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), modalias);
         it != std::sregex_iterator(); ++it)
        found.insert((*it)[1]);
    return found;
}

TEST(UdevRule, EachMetainfoNamesTheRuleLinesForItsProgramsIds) {
    const std::vector<RuleLine> rule = ReadRule(IRTOUCH_UDEV_RULE);
    ASSERT_FALSE(rule.empty());
    const struct {
        const char* metainfo;
        UsbIds ids;
    } programs[] = {
        {IRTOUCH_METAINFO_DIR "/example.irtouch.orvanta.metainfo.xml", ViewerIds()},
        {IRTOUCH_METAINFO_DIR "/example.irtouch.kestrune.metainfo.xml", UpdaterIds()},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.metainfo);
        std::multiset<std::string> expected;
        for (const RuleLine& line : rule) {
            bool serves = false;
            for (const auto& [vendorId, productId] : program.ids)
                serves = serves || Opens(line, vendorId, productId);
            if (serves) expected.insert(Modalias(line));
        }
        const std::multiset<std::string> listed = ReadModaliases(program.metainfo);
        std::vector<std::string> missing, extra;
        std::set_difference(expected.begin(), expected.end(), listed.begin(), listed.end(),
                            std::back_inserter(missing));
        std::set_difference(listed.begin(), listed.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        for (const std::string& alias : missing)
            ADD_FAILURE() << "the rule opens " << alias
                          << " for the program, the metainfo lacks it";
        for (const std::string& alias : extra)
            ADD_FAILURE() << "the metainfo names " << alias
                          << ", which is no rule line for the program's ids (or is listed twice)";
    }
}

}  // namespace
}  // namespace irtouch
