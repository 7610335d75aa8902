// The device watcher seen through a port: only the changes of the controller there.

#include "platform/port_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace irtouch {
namespace {

// Hands the test the handler it was started with, so that changes are fed in by hand.
class ScriptedWatcher final : public DeviceWatcher {
public:
    explicit ScriptedWatcher(std::shared_ptr<ChangeHandler> slot) : m_slot(std::move(slot)) {}
    bool Watch(ChangeHandler handler, std::string&) override {
        *m_slot = std::move(handler);
        return true;
    }
    void Stop() override { *m_slot = nullptr; }

private:
    std::shared_ptr<ChangeHandler> m_slot;
};

TEST(PortFilteredWatcher, PassesOnlyTheChangesAtItsPort) {
    auto feed = std::make_shared<DeviceWatcher::ChangeHandler>();
    PortFilteredWatcher watcher(std::make_unique<ScriptedWatcher>(feed), "1-1");
    std::vector<std::string> passed;
    std::string error;
    ASSERT_TRUE(watcher.Start(
        [&](DeviceChange change, const std::string& path) {
            passed.push_back((change == DeviceChange::Arrival ? "+" : "-") + path);
        },
        error));

    constexpr DeviceChange kIn = DeviceChange::Arrival;
    constexpr DeviceChange kOut = DeviceChange::RemoveComplete;
    const struct {
        WatchedChange change;
        bool passes;
    } steps[] = {
        {{kIn, "other", "1-2"}, false},
        {{kOut, "other", "1-2"}, false},
        {{kIn, "other", "1-10"}, false},   // a port that merely begins like it
        {{kOut, "before", "1-1"}, true},   // there before the watching began
        {{kIn, "mine", "1-1"}, true},
        {{kOut, "mine", ""}, true},        // gone before its port could be read: remembered
        {{kOut, "mine", ""}, false},       // and forgotten once it has left
        {{kOut, "unknown", ""}, false},    // never seen at the port
    };
    std::vector<std::string> expected;
    for (const auto& step : steps) {
        (*feed)(step.change);
        if (step.passes)
            expected.push_back((step.change.change == kIn ? "+" : "-") +
                               step.change.interfacePath);
    }
    EXPECT_EQ(passed, expected);

    watcher.Stop();
    EXPECT_FALSE(*feed) << "Stop reaches the watcher beneath";
}

}  // namespace
}  // namespace irtouch
