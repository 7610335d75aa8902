#include "link/hid_channel.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace irtouch {

namespace {

constexpr size_t kSetOutputReportMax = 1024;

}  // namespace

HidChannel::HidChannel(HidPlatform& platform, ChannelKind kind)
    : m_platform(platform), m_kind(kind) {}

HidChannel::~HidChannel() = default;

void HidChannel::SetNotificationRegistrar(std::function<void()> registrar) {
    m_registrar = std::move(registrar);
}

uint16_t HidChannel::Discover(uint16_t vendorId, uint16_t productId) {
    return DiscoverWith(vendorId, productId, ProductRule::ExcludeReserved);
}

uint16_t HidChannel::DiscoverByProduct(uint16_t vendorId, uint16_t productId) {
    return DiscoverWith(vendorId, productId, ProductRule::FamilyOnly);
}

bool IsControllerCollection(const HidCaps& caps, ChannelKind kind) {
    if (caps.usage != kUsageVendor || caps.usagePage != kUsagePageVendor) return false;
    const auto both = [&](uint16_t length) {
        return caps.inputReportByteLength == length && caps.outputReportByteLength == length;
    };
    return both(64) || (kind == ChannelKind::Updater && both(32));
}

bool HidChannel::CapsPass(const HidCaps& caps) const {
    return IsControllerCollection(caps, m_kind);
}

uint16_t HidChannel::DiscoverWith(uint16_t vendorId, uint16_t productId, ProductRule rule) {
    uint16_t count = 0;
    const std::vector<std::string> paths = m_platform.EnumerateInterfaces();
    for (const std::string& path : paths) {
        OpenResult query = m_platform.Open(path, HidAccess::Query);
        if (query.handle) {
            // A failed attribute read leaves zeros, which no vendor test accepts.
            HidAttributes attributes;
            query.handle->GetAttributes(attributes);
            m_connected.store(false, std::memory_order_relaxed);

            const bool vendorMatches = attributes.vendorId == vendorId;
            const bool productMatches =
                rule == ProductRule::ExcludeReserved
                    ? attributes.productId != kExcludedProductId
                    : (attributes.productId == kFamilyProducts[0] ||
                       attributes.productId == kFamilyProducts[1]);
            if (!vendorMatches || !productMatches) continue;  // the query handle closes here

            if (m_registrar) m_registrar();

            HidCaps caps;
            query.handle->GetCaps(caps);
            if (CapsPass(caps)) {
                ++count;
                m_connected.store(true, std::memory_order_relaxed);
                m_query = std::move(query.handle);
                m_caps = caps;
                m_attributes = attributes;
                m_openedPath = path;
                m_rememberedVendorId = vendorId;
                m_rememberedProductId = productId;
                m_rememberedRule = rule;
                OpenDataHandles(path);
            }
        }
        // An interface that could not even be opened leaves `connected` as it was, so one left
        // set by an earlier discovery ends the search here and the earlier channel stays in use.
        if (m_connected.load(std::memory_order_relaxed)) break;
    }
    return count;
}

std::string HidChannel::OpenedPort() const {
    return m_openedPath.empty() ? std::string() : m_platform.Locate(m_openedPath).port;
}

std::unique_ptr<HidHandle> HidChannel::OpenData(const std::string& path, HidAccess access) {
    OpenResult result = m_platform.Open(path, access);
    if (!result.handle && m_lastOpenFailure == OpenFailure::None) {
        m_lastOpenFailure = result.failure;
        m_lastOpenDetail = result.detail;
        m_lastOpenHolder = result.holder;
    }
    return std::move(result.handle);
}

void HidChannel::OpenDataHandles(const std::string& path) {
    // The handles of an earlier opening are released as the new ones take their place. A data
    // handle that fails to open is not an error here: `connected` stays set and the first
    // transfer on it fails; the reason is kept for the caller's status text.
    m_lastOpenFailure = OpenFailure::None;
    m_lastOpenDetail.clear();
    m_lastOpenHolder.clear();
    m_write = OpenData(path, HidAccess::Write);
    if (m_kind == ChannelKind::Updater) {
        m_readWrite = OpenData(path, HidAccess::ReadWrite);
    } else {
        m_readWrite.reset();
    }
    m_read = OpenData(path, HidAccess::Read);
}

bool HidChannel::FailTransfer() {
    m_connected.store(false, std::memory_order_relaxed);
    if (m_kind == ChannelKind::Updater) CloseAll();
    return false;
}

void HidChannel::DropStaleReports() {
    if (!m_read) return;
    // A handle buffers a bounded number of reports; the bound here only guards against a
    // device that keeps sending while we drain.
    constexpr int kMostDropped = 256;
    Report stale{};
    const size_t length = std::min<size_t>(m_caps.inputReportByteLength, REPORT_SIZE);
    for (int i = 0; i < kMostDropped; ++i) {
        size_t received = 0;
        if (m_read->DropWaiting(stale.data(), length, received) != TransferResult::Ok) break;
    }
}

bool HidChannel::WriteReport(const uint8_t* report, int timeoutMs) {
    if (report != m_output.data()) std::memcpy(m_output.data(), report, REPORT_SIZE);
    DropStaleReports();
    HidHandle* handle = m_kind == ChannelKind::Updater ? m_readWrite.get() : m_write.get();
    // Without an open handle there is nothing that could deliver the report: that is a failed
    // transfer, never a success.
    if (handle == nullptr) return FailTransfer();
    const size_t length = std::min<size_t>(m_caps.outputReportByteLength, REPORT_SIZE);
    if (handle->Write(m_output.data(), length, timeoutMs) != TransferResult::Ok)
        return FailTransfer();
    return true;
}

bool HidChannel::ReadReport(int timeoutMs, uint8_t* destination) {
    m_input[0] = REPORT_ID;
    bool ok = false;
    if (m_read) {
        size_t received = 0;
        const size_t length = std::min<size_t>(m_caps.inputReportByteLength, REPORT_SIZE);
        ok = m_read->Read(m_input.data(), length, timeoutMs, received) == TransferResult::Ok;
    }
    if (!ok) FailTransfer();
    if (destination != m_input.data()) std::memcpy(destination, m_input.data(), REPORT_SIZE);
    return ok;
}

bool HidChannel::SetOutputReport(uint8_t reportId, const uint8_t* data, size_t length) {
    if (length > kSetOutputReportMax - 1) return false;
    std::array<uint8_t, kSetOutputReportMax> buffer{};
    buffer[0] = reportId;
    if (length > 0) std::memcpy(buffer.data() + 1, data, length);
    if (!m_write) return false;
    DropStaleReports();
    const bool ok = m_write->SetOutputReport(buffer.data(), length + 1);
    if (!ok) m_write.reset();
    return ok;
}

bool HidChannel::Reopen() {
    if (m_rememberedVendorId == 0) return false;
    return DiscoverWith(m_rememberedVendorId, m_rememberedProductId, m_rememberedRule) == 1;
}

void HidChannel::CloseAll() {
    m_query.reset();
    m_read.reset();
    m_write.reset();
    m_readWrite.reset();
}

}  // namespace irtouch
