#pragma once
// A firmware file's bytes as the updater understands them: a plain image, or a header followed by
// the image, or a refusal with the message the user reads. A pure function: no file, no message
// box, no window state; reading the file and showing the outcome are the callers' part.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "updater/firmware/firmware_header.h"
#include "updater/firmware/updater_messages.h"

namespace irtouch {

// The largest file that fits the image area with a byte to spare, as the updater has always
// required.
inline constexpr std::size_t kMaxFirmwareFileSize = kImageAreaSize - 1;

// What a loadable file holds. The spans point into the bytes that were parsed.
struct FirmwareFileContents {
    std::span<const uint8_t> image;           // the bytes that are sent
    std::span<const uint8_t> headerBytes;     // the whole header; empty for a plain image
    std::optional<FirmwareHeader> header;     // its fields; none for a plain image
};

struct FirmwareRefusal {
    enum class Reason {
        Size,     // empty, or too large for the image area
        Damaged,       // a header whose check bytes do not hold
        HeaderLength,  // a header that gives a length no header can have
    };
    Reason reason;
    std::string text;  // the message, as the user reads it
    MessageIcon icon;
};

// The refusal of a file whose size is out of range, for callers that learn the size before
// they read the bytes. The fixed text comes first; a last line gives the reason.
FirmwareRefusal FirmwareSizeRefusal(uint64_t size);

using FirmwareParseResult = std::variant<FirmwareFileContents, FirmwareRefusal>;

FirmwareParseResult ParseFirmwareFile(std::span<const uint8_t> file);

}  // namespace irtouch
