#include "platform/linux/report_descriptor.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

namespace irtouch {

namespace {

// An item's prefix byte holds its data size (bits 0-1, where 3 means four bytes), its type
// (bits 2-3) and its tag (bits 4-7). The one prefix below introduces a long item instead, whose
// data size and tag follow in the next two bytes.
constexpr uint8_t kLongItemPrefix = 0xFE;

constexpr uint8_t kTypeMain = 0;
constexpr uint8_t kTypeGlobal = 1;
constexpr uint8_t kTypeLocal = 2;

constexpr uint8_t kTagInput = 0x8;
constexpr uint8_t kTagOutput = 0x9;
constexpr uint8_t kTagCollection = 0xA;
constexpr uint8_t kTagFeature = 0xB;
constexpr uint8_t kTagEndCollection = 0xC;

constexpr uint8_t kTagUsagePage = 0x0;
constexpr uint8_t kTagReportSize = 0x7;
constexpr uint8_t kTagReportId = 0x8;
constexpr uint8_t kTagReportCount = 0x9;
constexpr uint8_t kTagPush = 0xA;
constexpr uint8_t kTagPop = 0xB;

constexpr uint8_t kTagUsage = 0x0;
constexpr uint8_t kTagUsageMinimum = 0x1;

// Report lengths are handed out as 16-bit values that include the report-id byte, so no report
// may carry more data bits than that leaves room for.
constexpr uint64_t kMaxReportBits = (UINT16_MAX - 1) * 8ULL;

enum Kind { kInput = 0, kOutput = 1, kFeature = 2, kKindCount = 3 };

struct GlobalState {
    uint16_t usagePage = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

struct Item {
    size_t offset = 0;
    uint8_t type = 0;
    uint8_t tag = 0;
    uint8_t size = 0;
    uint32_t value = 0;
    bool isLong = false;
};

// The usage that names a collection. A four-byte usage carries its own usage page in its upper
// half; a shorter one takes whatever usage page is in effect when the collection item comes,
// which may have been set after the usage itself.
struct PendingUsage {
    uint32_t value = 0;
    bool extended = false;
};

struct CollectionTally {
    TopLevelCollection info;
    std::map<uint8_t, std::array<uint64_t, kKindCount>> bitsByReportId;
};

class Parser {
public:
    explicit Parser(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    ReportDescriptorInfo Run() {
        ReportDescriptorInfo result;
        if (m_bytes.empty()) {
            result.error = "the report descriptor is empty";
            return result;
        }
        while (m_pos < m_bytes.size() && m_error.empty()) {
            Item item;
            if (!ReadItem(item) || item.isLong) continue;
            switch (item.type) {
                case kTypeMain: HandleMain(item); break;
                case kTypeGlobal: HandleGlobal(item); break;
                case kTypeLocal: HandleLocal(item); break;
                default: break;  // reserved item type: nothing defined to interpret
            }
        }
        if (m_error.empty()) CheckEnd();
        if (!m_error.empty()) {
            result.error = m_error;
            return result;
        }
        result.collections = std::move(m_collections);
        return result;
    }

private:
    bool ReadItem(Item& item) {
        item.offset = m_pos;
        const size_t left = m_bytes.size() - m_pos;
        const uint8_t prefix = m_bytes[m_pos];
        if (prefix == kLongItemPrefix) {
            // Long items are reserved for future use and carry nothing that affects report
            // lengths, so they are only checked for fitting and then skipped.
            if (left < 3) return Fail(item.offset, "long item truncated in its header");
            const size_t dataSize = m_bytes[m_pos + 1];
            if (left - 3 < dataSize)
                return Fail(item.offset, "long item truncated: needs " + std::to_string(dataSize) +
                                             " data bytes, " + std::to_string(left - 3) + " left");
            m_pos += 3 + dataSize;
            item.isLong = true;
            return true;
        }
        const uint8_t sizeCode = prefix & 0x03;
        item.size = sizeCode == 3 ? 4 : sizeCode;
        item.type = (prefix >> 2) & 0x03;
        item.tag = prefix >> 4;
        if (left - 1 < item.size)
            return Fail(item.offset, "item truncated: needs " + std::to_string(item.size) +
                                         " data bytes, " + std::to_string(left - 1) + " left");
        for (uint8_t i = 0; i < item.size; ++i)
            item.value |= static_cast<uint32_t>(m_bytes[m_pos + 1 + i]) << (8 * i);
        m_pos += 1 + item.size;
        return true;
    }

    void HandleMain(const Item& item) {
        switch (item.tag) {
            case kTagInput: AddData(item, kInput, "Input"); break;
            case kTagOutput: AddData(item, kOutput, "Output"); break;
            case kTagFeature: AddData(item, kFeature, "Feature"); break;
            case kTagCollection: OpenCollection(); break;
            case kTagEndCollection: CloseCollection(item); break;
            default:
                // Reserved main items define no data the lengths could miss, and the kernel
                // passes over them too, so a device that sends one is not refused for it.
                break;
        }
        m_usage.reset();
    }

    void AddData(const Item& item, Kind kind, const char* name) {
        if (m_depth == 0) {
            Fail(item.offset, std::string(name) + " item outside any collection");
            return;
        }
        const uint64_t bits = static_cast<uint64_t>(m_global.reportSize) * m_global.reportCount;
        if (bits > kMaxReportBits) {
            Fail(item.offset, "report size " + std::to_string(m_global.reportSize) +
                                  " x report count " + std::to_string(m_global.reportCount) +
                                  " is too large");
            return;
        }
        uint64_t& total = m_current.bitsByReportId[m_global.reportId][kind];
        total += bits;
        if (total > kMaxReportBits) {
            Fail(item.offset, std::string(name) + " report " + std::to_string(m_global.reportId) +
                                  " grows longer than " + std::to_string(kMaxReportBits / 8) +
                                  " bytes");
            return;
        }
        (m_global.reportId == 0 ? m_sawDataWithoutId : m_sawDataWithId) = true;
    }

    void OpenCollection() {
        if (m_depth == 0) {
            m_current = CollectionTally{};
            if (m_usage) {
                const uint32_t value = m_usage->value;
                m_current.info.usagePage =
                    m_usage->extended ? static_cast<uint16_t>(value >> 16) : m_global.usagePage;
                m_current.info.usage = static_cast<uint16_t>(value & 0xFFFF);
            } else {
                m_current.info.usagePage = m_global.usagePage;
            }
        }
        ++m_depth;
    }

    void CloseCollection(const Item& item) {
        if (m_depth == 0) {
            Fail(item.offset, "End Collection without an open collection");
            return;
        }
        if (--m_depth == 0) m_collections.push_back(Finish(m_current));
    }

    static TopLevelCollection Finish(const CollectionTally& tally) {
        TopLevelCollection info = tally.info;
        std::array<uint64_t, kKindCount> longest{};
        for (const auto& [reportId, bits] : tally.bitsByReportId) {
            if (reportId != 0) info.reportIds.push_back(reportId);
            for (size_t kind = 0; kind < kKindCount; ++kind)
                longest[kind] = std::max(longest[kind], bits[kind]);
        }
        // The report-id byte is counted even without report ids, as the Windows driver does.
        const auto length = [](uint64_t bits) -> uint16_t {
            return bits == 0 ? 0 : static_cast<uint16_t>((bits + 7) / 8 + 1);
        };
        info.inputReportByteLength = length(longest[kInput]);
        info.outputReportByteLength = length(longest[kOutput]);
        info.featureReportByteLength = length(longest[kFeature]);
        return info;
    }

    void HandleGlobal(const Item& item) {
        switch (item.tag) {
            case kTagUsagePage: m_global.usagePage = static_cast<uint16_t>(item.value); break;
            case kTagReportSize: m_global.reportSize = item.value; break;
            case kTagReportCount: m_global.reportCount = item.value; break;
            case kTagReportId:
                if (item.value == 0 || item.value > UINT8_MAX) {
                    Fail(item.offset, "report id " + std::to_string(item.value) +
                                          " is outside 1 to 255");
                    return;
                }
                m_global.reportId = static_cast<uint8_t>(item.value);
                break;
            case kTagPush: m_stack.push_back(m_global); break;
            case kTagPop:
                if (m_stack.empty()) {
                    Fail(item.offset, "Pop without a matching Push");
                    return;
                }
                m_global = m_stack.back();
                m_stack.pop_back();
                break;
            default: break;  // logical and physical ranges, units: no effect on lengths
        }
    }

    void HandleLocal(const Item& item) {
        // Only the first usage names a collection; a usage minimum stands in when there is none.
        if (m_usage && !m_usageIsMinimum) return;
        if (item.tag == kTagUsage) {
            m_usage = PendingUsage{item.value, item.size == 4};
            m_usageIsMinimum = false;
        } else if (item.tag == kTagUsageMinimum && !m_usage) {
            m_usage = PendingUsage{item.value, item.size == 4};
            m_usageIsMinimum = true;
        }
    }

    void CheckEnd() {
        if (m_depth != 0) {
            Fail(m_bytes.size(), "the descriptor ends inside " + std::to_string(m_depth) +
                                     " open collection(s)");
        } else if (m_collections.empty()) {
            Fail(m_bytes.size(), "the descriptor has no top-level collection");
        } else if (m_sawDataWithId && m_sawDataWithoutId) {
            // With report ids in use every report starts with its id, so a data item declared
            // before any Report ID belongs to no report that could be sent or received.
            Fail(m_bytes.size(), "some data items have a report id and others have none");
        }
    }

    bool Fail(size_t offset, const std::string& what) {
        if (m_error.empty())
            m_error = "report descriptor byte " + std::to_string(offset) + ": " + what;
        m_pos = m_bytes.size();
        return false;
    }

    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
    std::string m_error;
    GlobalState m_global;
    std::vector<GlobalState> m_stack;
    std::optional<PendingUsage> m_usage;
    bool m_usageIsMinimum = false;
    size_t m_depth = 0;
    CollectionTally m_current;
    std::vector<TopLevelCollection> m_collections;
    bool m_sawDataWithId = false;
    bool m_sawDataWithoutId = false;
};

}  // namespace

ReportDescriptorInfo ParseReportDescriptor(std::span<const uint8_t> bytes) {
    return Parser(bytes).Run();
}

}  // namespace irtouch
