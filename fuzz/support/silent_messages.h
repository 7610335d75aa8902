#pragma once
// The updater's message seam for a harness: nothing is shown, the last message is kept.

#include <string>
#include <string_view>

#include "updater/firmware/updater_messages.h"

namespace irtouch::fuzz {

class SilentMessages final : public UpdaterMessages {
public:
    void Show(std::string_view text, std::string_view caption, MessageIcon) override {
        lastText = text;
        lastCaption = caption;
        ++count;
    }

    std::string lastText;
    std::string lastCaption;
    int count = 0;
};

}  // namespace irtouch::fuzz
