#include "platform/profile_reader.h"


#include <cerrno>

#include "platform/file_open.h"

namespace irtouch {

namespace {

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < base ? v : -1;
}

}  // namespace

uint32_t ProfileNumber(std::string_view value) {
    value = Trim(value);
    bool negative = false;
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    int base = 10;
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X') &&
        DigitValue(value[2], 16) >= 0) {
        base = 16;
        value.remove_prefix(2);
    }
    // A negative value reads as 0, as the desktop's reader has it. The number wraps as a 32-bit
    // one does; callers take the bits they need.
    uint32_t number = 0;
    for (char c : value) {
        const int digit = DigitValue(c, base);
        if (digit < 0) break;
        number = number * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    return negative ? 0 : number;
}

std::optional<ProfileFile> ProfileFile::Open(const std::string& path) {
    // A profile that is not a regular file is treated as one that cannot be opened, which is to
    // say as absent: a named pipe in its place must not hold every action of the updater.
    std::string why;
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, why);
    if (!bytes) return std::nullopt;
    return ProfileFile(std::string(bytes->begin(), bytes->end()));
}

ProfileFile ProfileFile::FromText(std::string text) { return ProfileFile(std::move(text)); }

uint32_t ProfileFile::GetInt(std::string_view section, std::string_view key,
                             uint32_t fallback) const {
    std::string_view rest = m_text;
    bool inSection = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            inSection = close != std::string_view::npos &&
                        SameName(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (SameName(Trim(line.substr(0, equals)), key)) return ProfileNumber(line.substr(equals + 1));
    }
    return fallback;
}

}  // namespace irtouch
