#pragma once
// HidChannel: finds the controller's vendor-defined collection among every HID interface present,
// opens it, and moves one 64-byte report at a time in each direction with a time-out.
//
// Both programs own one. The viewer's flavour opens a query, a write and a read handle and keeps
// them after a failed transfer; the updater's flavour opens four handles, also accepts 32-byte
// collections, remembers the identity it was asked for, and closes everything after a failed
// transfer.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/report_frame.h"
#include "platform/hid_platform.h"

namespace irtouch {

enum class ChannelKind { Viewer, Updater };

inline constexpr uint16_t kUsagePageVendor = 0xFF00;
inline constexpr uint16_t kUsageVendor = 1;
inline constexpr uint16_t kExcludedProductId = 0x8888;
// The two products that DiscoverByProduct takes, whichever of them it is asked for.
inline constexpr std::array<uint16_t, 2> kFamilyProducts = {0xF8FF, 0xF6FF};

// Whether a collection is the controller's, as the channel of `kind` accepts it: the vendor
// usage, with 64-byte reports both ways (the updater also takes 32-byte ones).
bool IsControllerCollection(const HidCaps& caps, ChannelKind kind);

class HidChannel {
public:
    HidChannel(HidPlatform& platform, ChannelKind kind);
    ~HidChannel();
    HidChannel(const HidChannel&) = delete;
    HidChannel& operator=(const HidChannel&) = delete;

    // Called once for every candidate that passes the vendor test, before its capabilities are
    // read, as the window registers for device-interface notifications there. Optional.
    void SetNotificationRegistrar(std::function<void()> registrar);

    // Returns the number of collections opened, 0 or 1. The product id is not used for matching
    // except that product 0x8888 is never opened.
    uint16_t Discover(uint16_t vendorId, uint16_t productId);

    // Updater: the candidate must have the vendor id and product 0xF8FF or 0xF6FF.
    uint16_t DiscoverByProduct(uint16_t vendorId, uint16_t productId);

    // Writes the 64-byte report (a 32-byte collection receives its first 32 bytes). Input
    // reports already waiting are dropped first: they answer earlier requests (a reply that came
    // after its time-out), and taking one for the answer to this report would pair every later
    // reply with the wrong request.
    bool WriteReport(const uint8_t* report, int timeoutMs);
    bool WriteReport(const Report& report, int timeoutMs) {
        return WriteReport(report.data(), timeoutMs);
    }

    // Reads one report. Copies the 64 bytes of the input buffer to `destination` in every case,
    // so a failed read hands over byte 0 = 5 followed by the previous or partial content.
    bool ReadReport(int timeoutMs, uint8_t* destination);

    // Updater: sends report `reportId` followed by `length` data bytes through the control pipe,
    // after dropping waiting input reports as WriteReport does.
    bool SetOutputReport(uint8_t reportId, const uint8_t* data, size_t length);

    // Updater: closes every handle.
    void CloseAll();

    // Repeats the last discovery that opened a collection (same ids, same product rule), for a
    // caller that must reach the same controller again after a failure closed the channel.
    // Returns whether a collection is open afterwards.
    bool Reopen();

    bool connected() const { return m_connected.load(std::memory_order_relaxed); }
    // Whether a discovery opened a collection whose handles have not been closed since. Unlike
    // `connected`, a later discovery that finds nothing leaves this as it was.
    bool IsOpen() const { return m_query != nullptr; }

    // The updater's command builders write straight into the output buffer and read replies
    // from the input buffer.
    Report& OutputBuffer() { return m_output; }
    const Report& InputBuffer() const { return m_input; }
    Report& InputBuffer() { return m_input; }

    const HidCaps& Caps() const { return m_caps; }
    // The identity the opened collection's device reported, which for a controller found under
    // a download-mode vendor id need not be the pair that discovery was asked for.
    const HidAttributes& OpenedAttributes() const { return m_attributes; }
    uint16_t RememberedVendorId() const { return m_rememberedVendorId; }
    uint16_t RememberedProductId() const { return m_rememberedProductId; }

    // Why the last attempt to open a data handle (read or write) failed, for the status line;
    // OpenFailure::None after a discovery whose handles all opened.
    OpenFailure LastOpenFailure() const { return m_lastOpenFailure; }
    const std::string& LastOpenDetail() const { return m_lastOpenDetail; }
    // OpenFailure::InUse: who drives the controller, "kestrune (process 4242)".
    const std::string& LastOpenHolder() const { return m_lastOpenHolder; }
    const std::string& OpenedPath() const { return m_openedPath; }
    // The port of the device whose collection was opened last, as the platform locates it; empty
    // when none was opened or the platform cannot tell.
    std::string OpenedPort() const;

private:
    enum class ProductRule { ExcludeReserved, FamilyOnly };

    uint16_t DiscoverWith(uint16_t vendorId, uint16_t productId, ProductRule rule);
    bool CapsPass(const HidCaps& caps) const;
    void OpenDataHandles(const std::string& path);
    std::unique_ptr<HidHandle> OpenData(const std::string& path, HidAccess access);
    bool FailTransfer();
    void DropStaleReports();

    HidPlatform& m_platform;
    const ChannelKind m_kind;
    std::function<void()> m_registrar;

    std::unique_ptr<HidHandle> m_query;
    std::unique_ptr<HidHandle> m_write;      // viewer: WriteReport; updater: SetOutputReport only
    std::unique_ptr<HidHandle> m_readWrite;  // updater: WriteReport
    std::unique_ptr<HidHandle> m_read;       // ReadReport
    HidCaps m_caps;
    HidAttributes m_attributes;

    Report m_output{};
    Report m_input{};
    std::atomic<bool> m_connected{false};

    ProductRule m_rememberedRule = ProductRule::ExcludeReserved;
    uint16_t m_rememberedVendorId = 0;
    uint16_t m_rememberedProductId = 0;
    OpenFailure m_lastOpenFailure = OpenFailure::None;
    std::string m_lastOpenDetail;
    std::string m_lastOpenHolder;
    std::string m_openedPath;
};

}  // namespace irtouch
