#pragma once
// Wraps any HID platform as another program on the machine leaves it while it drives the
// controller at one port: this program's opens of that controller for data, and its claims on
// the port, are refused as in use, naming the holder, until the holder lets go. Queries pass, as
// they need no lock.

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/hid_platform.h"

namespace irtouch::testing {

class HeldPlatform final : public HidPlatform {
public:
    HeldPlatform(HidPlatform& inner, std::string port, std::string holder)
        : m_inner(inner), m_port(std::move(port)), m_holder(std::move(holder)) {}

    // The holder ends; from any thread.
    void Release() { m_held = false; }

    std::vector<std::string> EnumerateInterfaces() override { return m_inner.EnumerateInterfaces(); }
    OpenResult Open(const std::string& path, HidAccess access) override {
        if (access == HidAccess::Query || !Held(m_inner.Locate(path).port))
            return m_inner.Open(path, access);
        OpenResult refused;
        refused.failure = OpenFailure::InUse;
        refused.detail = InUseText();
        refused.holder = m_holder;
        return refused;
    }
    HidLocation Locate(const std::string& path) override { return m_inner.Locate(path); }
    PortClaim ClaimPort(const std::string& port) override {
        if (!Held(port)) return m_inner.ClaimPort(port);
        return {nullptr, InUseText()};
    }

    std::string InUseText() const {
        return "the controller at port " + m_port + " is in use by " + m_holder +
               ": wait for it to finish";
    }

private:
    bool Held(const std::string& port) const { return m_held && port == m_port; }

    HidPlatform& m_inner;
    const std::string m_port;
    const std::string m_holder;
    std::atomic<bool> m_held{true};
};

}  // namespace irtouch::testing
