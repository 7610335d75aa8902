#pragma once
// A HID platform with one controller interface whose replies the harness makes up as they are
// read: every read asks `answer` for its outcome and report, every write is kept as the last
// command so that the answer can depend on it. Nothing waits and nothing runs on another thread,
// so one input is one deterministic run.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/report_frame.h"
#include "platform/hid_platform.h"

namespace irtouch::fuzz {

class ReplyPlatform final : public HidPlatform {
public:
    static constexpr const char* kPath = "fuzz-controller";

    // Fills `reply` and says how the read ends; a read without an answer times out.
    using Answer = std::function<TransferResult(Report& reply)>;
    // How a write of `command` ends; without one every write succeeds.
    using WriteOutcome = std::function<TransferResult(const Report& command)>;

    ReplyPlatform(HidAttributes attributes, uint16_t reportLength)
        : m_attributes(attributes), m_caps{1, 0xFF00, reportLength, reportLength} {}

    Answer answer;
    WriteOutcome writeOutcome;
    Report lastWritten{};
    size_t writes = 0;
    size_t reads = 0;

    std::vector<std::string> EnumerateInterfaces() override { return {kPath}; }

    OpenResult Open(const std::string& path, HidAccess access) override {
        OpenResult result;
        if (path != kPath) {
            result.failure = OpenFailure::NotFound;
            return result;
        }
        result.handle = std::make_unique<Handle>(*this, access);
        return result;
    }

private:
    class Handle final : public HidHandle {
    public:
        Handle(ReplyPlatform& platform, HidAccess access) : m_platform(platform), m_access(access) {}

        bool GetAttributes(HidAttributes& out) override {
            out = m_platform.m_attributes;
            return true;
        }
        bool GetCaps(HidCaps& out) override {
            out = m_platform.m_caps;
            return true;
        }
        TransferResult Write(const uint8_t* data, size_t length, int) override {
            if (m_access == HidAccess::Query || m_access == HidAccess::Read)
                return TransferResult::Failed;
            Report& command = m_platform.lastWritten;
            command.fill(0);
            std::copy_n(data, std::min(length, command.size()), command.begin());
            ++m_platform.writes;
            return m_platform.writeOutcome ? m_platform.writeOutcome(command) : TransferResult::Ok;
        }
        TransferResult Read(uint8_t* buffer, size_t capacity, int, size_t& received) override {
            received = 0;
            if (m_access != HidAccess::Read && m_access != HidAccess::ReadWrite)
                return TransferResult::Failed;
            ++m_platform.reads;
            if (!m_platform.answer) return TransferResult::TimedOut;
            Report reply{};
            const TransferResult result = m_platform.answer(reply);
            if (result == TransferResult::Ok) {
                received = std::min(capacity, reply.size());
                std::copy_n(reply.begin(), received, buffer);
            }
            return result;
        }
        // Nothing is ever waiting: every reply is made when it is read.
        TransferResult DropWaiting(uint8_t*, size_t, size_t& received) override {
            received = 0;
            return TransferResult::TimedOut;
        }
        bool SetOutputReport(const uint8_t*, size_t) override {
            return m_access == HidAccess::Write || m_access == HidAccess::ReadWrite;
        }

    private:
        ReplyPlatform& m_platform;
        HidAccess m_access;
    };

    HidAttributes m_attributes;
    HidCaps m_caps;
};

}  // namespace irtouch::fuzz
