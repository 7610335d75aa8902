#pragma once
// A message seam for tests of the updater's procedures: it records every box instead of showing
// it, and may run something while a box is "open", as the window's status ticks do.

#include <functional>
#include <string>
#include <vector>

#include "updater/firmware/updater_messages.h"

namespace irtouch::testing {

struct ShownMessage {
    std::string text;
    std::string caption;
    MessageIcon icon;
};

class RecordingMessages final : public UpdaterMessages {
public:
    void Show(std::string_view text, std::string_view caption, MessageIcon icon) override {
        shown.push_back({std::string(text), std::string(caption), icon});
        if (whileOpen) whileOpen(shown.back());
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : shown) texts.push_back(m.text);
        return texts;
    }

    std::vector<ShownMessage> shown;
    std::function<void(const ShownMessage&)> whileOpen;
};

}  // namespace irtouch::testing
