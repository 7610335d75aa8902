/*
 * Hands out wrapped handles that ask the platform, before each Write, whether that write is to be
 * spoilt. One count of writes serves the handles of this platform together, and the planned
 * results sit in a map keyed by that count. A mutex guards both, so a test may plan a fault while
 * another thread writes. The handles refer back to the platform, so it must outlive them.
 */
#pragma once
// Wraps any HID platform and spoils chosen writes: "the n-th write from now ends with this
// result, without reaching the device". For faults that a simulated controller cannot produce
// once and only once, such as a single write time-out.

#include <map>
#include <memory>
#include <mutex>

#include "platform/hid_platform.h"

namespace irtouch::testing {

class WriteFaultPlatform final : public HidPlatform {
public:
    explicit WriteFaultPlatform(HidPlatform& inner) : m_inner(inner) {}

    // Plans against the count so far: after 5 writes, FailWrite(1, r) is filed under 6 and meets
    // the very next write. A position of 0 or less names a count already passed and takes no
    // effect; a second plan for the same write replaces the first.
    void FailWrite(int nthFromNow, TransferResult result) {
        std::lock_guard lock(m_mutex);
        m_faults[m_writes + nthFromNow] = result;
    }
    int Writes() const {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }

    std::vector<std::string> EnumerateInterfaces() override { return m_inner.EnumerateInterfaces(); }
    OpenResult Open(const std::string& path, HidAccess access) override {
        OpenResult result = m_inner.Open(path, access);
        // A failed open has no handle to wrap, and its result is passed on as it came.
        if (result.handle) result.handle = std::make_unique<Handle>(*this, std::move(result.handle));
        return result;
    }

private:
    class Handle final : public HidHandle {
    public:
        Handle(WriteFaultPlatform& owner, std::unique_ptr<HidHandle> inner)
            : m_owner(owner), m_inner(std::move(inner)) {}
        bool GetAttributes(HidAttributes& out) override { return m_inner->GetAttributes(out); }
        bool GetCaps(HidCaps& out) override { return m_inner->GetCaps(out); }
        TransferResult Write(const uint8_t* data, size_t length, int timeoutMs) override {
            TransferResult spoilt = TransferResult::Ok;
            if (m_owner.NextWriteSpoilt(spoilt)) return spoilt;
            return m_inner->Write(data, length, timeoutMs);
        }
        TransferResult Read(uint8_t* buffer, size_t capacity, int timeoutMs,
                            size_t& received) override {
            return m_inner->Read(buffer, capacity, timeoutMs, received);
        }
        TransferResult DropWaiting(uint8_t* buffer, size_t capacity, size_t& received) override {
            return m_inner->DropWaiting(buffer, capacity, received);
        }
        bool SetOutputReport(const uint8_t* data, size_t length) override {
            return m_inner->SetOutputReport(data, length);
        }

    private:
        WriteFaultPlatform& m_owner;
        std::unique_ptr<HidHandle> m_inner;
    };

    bool NextWriteSpoilt(TransferResult& result) {
        std::lock_guard lock(m_mutex);
        // The count rises first, for spoilt writes as well, so plans for later writes keep their
        // places.
        const auto it = m_faults.find(++m_writes);
        if (it == m_faults.end()) return false;
        result = it->second;
        m_faults.erase(it);
        return true;
    }

    HidPlatform& m_inner;
    mutable std::mutex m_mutex;
    int m_writes = 0;
    std::map<int, TransferResult> m_faults;
};

}  // namespace irtouch::testing
