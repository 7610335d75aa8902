/*
 * Plays the HID layer from a script held in memory. A test fills `interfaces`, hands the platform
 * to the code under test, and afterwards reads what was recorded. Open notes the attempt, looks
 * the path up and either reports the scripted failure or makes a handle. The handle keeps just the
 * platform, the path and the access, and finds its interface again by path for each call. Handles
 * on one path therefore share the same queues and records, and the platform must outlive them.
 */
#pragma once
// A scripted HID platform for tests of the layers above the backends: a list of interfaces with
// the attributes and capabilities they report, which opens fail, and per-interface queues of
// transfer outcomes. It records every open and every report written.

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "link/report_frame.h"
#include "platform/hid_platform.h"

namespace irtouch::testing {

struct FakeInterface {
    std::string path;
    HidAttributes attributes;
    HidCaps caps;
    // Consulted for Query opens alone; false makes them fail with OpenFailure::Other.
    bool queryOpens = true;
    OpenFailure dataOpenFailure = OpenFailure::None;  // Read/Write/ReadWrite opens fail with this

    // Outcomes handed out in order; when empty, writes succeed and reads time out. `reads` are
    // the answers to come; `waiting` are reports already queued before the next transfer, which
    // only DropWaiting takes.
    std::deque<TransferResult> writeResults;
    // The report counts only beside an Ok result; with another result the entry is used up and its
    // report ignored.
    std::deque<std::pair<TransferResult, Report>> reads;
    std::deque<Report> waiting;
    bool setOutputReportSucceeds = true;

    // What the interface saw.
    std::vector<std::vector<uint8_t>> written;
    std::vector<std::vector<uint8_t>> setOutputReports;
    // One entry for each Read the access allows, even when nothing was queued.
    std::vector<int> readTimeouts;
    std::vector<Report> dropped;
};

// The one length fills both last fields: VendorCaps(32) gives {1, 0xFF00, 32, 32}.
inline HidCaps VendorCaps(uint16_t length = 64) { return {1, 0xFF00, length, length}; }

class FakeHidPlatform final : public HidPlatform {
public:
    std::vector<FakeInterface> interfaces;
    // Holds failed attempts too, including those on unknown paths.
    std::vector<std::pair<std::string, HidAccess>> opens;

    // The reference points into the vector, so another Add may invalidate it: finish scripting one
    // interface before adding the next, or get it again with Find. Paths should differ, since Find
    // stops at the first match.
    FakeInterface& Add(std::string path, uint16_t vid, uint16_t pid, HidCaps caps = VendorCaps()) {
        FakeInterface i;
        i.path = std::move(path);
        i.attributes = {vid, pid, 0};
        i.caps = caps;
        interfaces.push_back(std::move(i));
        return interfaces.back();
    }

    FakeInterface* Find(const std::string& path) {
        for (auto& i : interfaces)
            if (i.path == path) return &i;
        return nullptr;
    }

    // Counts attempts, not successes: a Query, a failed Read and a ReadWrite open on one path give
    // 2.
    int DataOpens(const std::string& path) const {
        int n = 0;
        for (const auto& [p, access] : opens)
            if (p == path && access != HidAccess::Query) ++n;
        return n;
    }

    std::vector<std::string> EnumerateInterfaces() override {
        std::vector<std::string> paths;
        for (const auto& i : interfaces) paths.push_back(i.path);
        return paths;
    }

    OpenResult Open(const std::string& path, HidAccess access) override;
};

class FakeHidHandle final : public HidHandle {
public:
    FakeHidHandle(FakeHidPlatform& platform, std::string path, HidAccess access)
        : m_platform(platform), m_path(std::move(path)), m_access(access) {}

    bool GetAttributes(HidAttributes& out) override {
        out = Interface().attributes;
        return true;
    }
    bool GetCaps(HidCaps& out) override {
        out = Interface().caps;
        return true;
    }
    TransferResult Write(const uint8_t* data, size_t length, int) override {
        // Refused before the script is touched, so a handle with the wrong access uses up no
        // outcome.
        if (m_access == HidAccess::Query || m_access == HidAccess::Read)
            return TransferResult::Failed;
        FakeInterface& i = Interface();
        TransferResult result = TransferResult::Ok;
        if (!i.writeResults.empty()) {
            result = i.writeResults.front();
            i.writeResults.pop_front();
        }
        // Only successful writes are recorded; a scripted failure is consumed and leaves no trace
        // here.
        if (result == TransferResult::Ok) i.written.emplace_back(data, data + length);
        return result;
    }
    TransferResult Read(uint8_t* buffer, size_t capacity, int timeoutMs,
                        size_t& received) override {
        received = 0;
        if (m_access != HidAccess::Read && m_access != HidAccess::ReadWrite)
            return TransferResult::Failed;
        FakeInterface& i = Interface();
        i.readTimeouts.push_back(timeoutMs);
        // Returns at once rather than sleeping for timeoutMs, which keeps timeout tests fast.
        if (i.reads.empty()) return TransferResult::TimedOut;
        // Copies the entry, so the report stays valid after the pop.
        auto [result, report] = i.reads.front();
        i.reads.pop_front();
        if (result == TransferResult::Ok) {
            // A report longer than the buffer is cut and its rest lost: 64 bytes read into a
            // capacity of 16 give `received` 16.
            received = std::min(capacity, report.size());
            std::copy_n(report.begin(), received, buffer);
        }
        return result;
    }
    TransferResult DropWaiting(uint8_t* buffer, size_t capacity, size_t& received) override {
        received = 0;
        if (m_access != HidAccess::Read && m_access != HidAccess::ReadWrite)
            return TransferResult::Failed;
        FakeInterface& i = Interface();
        if (i.waiting.empty()) return TransferResult::TimedOut;
        const Report report = i.waiting.front();
        i.waiting.pop_front();
        // Keeps the whole report, even if the caller's buffer takes less of it.
        i.dropped.push_back(report);
        received = std::min(capacity, report.size());
        std::copy_n(report.begin(), received, buffer);
        return TransferResult::Ok;
    }
    // Works with whatever access the handle has, and records the report even when told to fail.
    bool SetOutputReport(const uint8_t* data, size_t length) override {
        FakeInterface& i = Interface();
        i.setOutputReports.emplace_back(data, data + length);
        return i.setOutputReportSucceeds;
    }

private:
    // Looked up on each call because the vector may have moved since the open; the interface must
    // still be listed, as the result is dereferenced unchecked.
    FakeInterface& Interface() { return *m_platform.Find(m_path); }

    FakeHidPlatform& m_platform;
    std::string m_path;
    HidAccess m_access;
};

// Defined after FakeHidHandle because it constructs one.
inline OpenResult FakeHidPlatform::Open(const std::string& path, HidAccess access) {
    opens.emplace_back(path, access);
    FakeInterface* i = Find(path);
    OpenResult result;
    if (i == nullptr) {
        result.failure = OpenFailure::NotFound;
        return result;
    }
    // Each kind of access has its own switch, so an interface can answer Query opens while its
    // data opens fail, or the reverse.
    if (access == HidAccess::Query ? !i->queryOpens : i->dataOpenFailure != OpenFailure::None) {
        result.failure = access == HidAccess::Query ? OpenFailure::Other : i->dataOpenFailure;
        result.detail = path + ": cannot open";
        return result;
    }
    result.handle = std::make_unique<FakeHidHandle>(*this, path, access);
    return result;
}

}  // namespace irtouch::testing
