#pragma once
// Reads an integer from an INI-style settings file the way the desktop's profile reader does:
// section and key names compare without regard to case, surrounding blanks are ignored, lines
// starting with ';' or '#' are comments, and the value is the number its leading characters
// spell (decimal, or hexadecimal after "0x"); text after the number is ignored. A value that
// does not start with a number, or a negative one, reads as 0. A missing file, section or key gives the default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace irtouch {

class ProfileFile {
public:
    // Empty when the file cannot be opened for reading or is not a regular file.
    static std::optional<ProfileFile> Open(const std::string& path);
    static ProfileFile FromText(std::string text);

    uint32_t GetInt(std::string_view section, std::string_view key, uint32_t fallback) const;

private:
    explicit ProfileFile(std::string text) : m_text(std::move(text)) {}
    std::string m_text;
};

// The number that the leading characters of `value` spell, as GetInt reads it.
uint32_t ProfileNumber(std::string_view value);

}  // namespace irtouch
