#pragma once
// Every outcome the updater reports goes through this seam: the window shows a modal box with
// an OK button, the command line prints a line, and tests record what was said. Texts are UTF-8
// with '\n' for a line break.

#include <string>
#include <string_view>

namespace irtouch {

enum class MessageIcon { None, Information, Warning };

inline constexpr std::string_view kCaptionGood = ":)";
inline constexpr std::string_view kCaptionBad = ":(";

class UpdaterMessages {
public:
    virtual ~UpdaterMessages() = default;
    // Returns when the user has closed the box.
    virtual void Show(std::string_view text, std::string_view caption, MessageIcon icon) = 0;
};

}  // namespace irtouch
