#include "updater/firmware/firmware_parser.h"

#include <algorithm>
#include <array>
#include <string>

#include "link/report_frame.h"
#include "updater/firmware/firmware_texts.h"

namespace irtouch {

namespace {

FirmwareRefusal Damaged() {
    return {FirmwareRefusal::Reason::Damaged, std::string(kTextCheckFailed), MessageIcon::Warning};
}

// Not the words of a damaged file: a header that names an impossible length was most likely
// written by a tool that does not know the format, and the length tells its maker what is wrong.
FirmwareRefusal ImpossibleHeaderLength(uint16_t length) {
    return {FirmwareRefusal::Reason::HeaderLength,
            std::string(kTextHeaderLengthBefore) + std::to_string(length) +
                std::string(kTextHeaderLengthAfter),
            MessageIcon::Warning};
}

bool HasHeaderMarker(std::span<const uint8_t> file) {
    // The marker is read from the first bytes whatever the file's length; a file too short to
    // hold it reads as zeros there, as the zero-filled work area of the loader always did.
    std::array<uint8_t, kFirmwareHeaderSize> start{};
    std::copy_n(file.begin(), std::min(file.size(), start.size()), start.begin());
    return ReadHeaderField(start, HeaderFieldId::FirmwareVersion) == kHeaderMarker;
}

}  // namespace

FirmwareRefusal FirmwareSizeRefusal(uint64_t size) {
    const std::string reason =
        size == 0 ? std::string("The file is empty.")
                  : "The file has " + std::to_string(size) + " bytes; a firmware file has at most " +
                        std::to_string(kMaxFirmwareFileSize) + ".";
    return {FirmwareRefusal::Reason::Size, std::string(kTextOpenFileFailed) + "\n" + reason,
            MessageIcon::None};
}

FirmwareParseResult ParseFirmwareFile(std::span<const uint8_t> file) {
    if (file.empty() || file.size() > kMaxFirmwareFileSize) return FirmwareSizeRefusal(file.size());
    if (!HasHeaderMarker(file)) return FirmwareFileContents{file, {}, std::nullopt};

    // A file shorter than its header always failed (its body check byte read 0 from the
    // zero-filled area while an empty sum is 0xAA); it is refused before anything past its end
    // is read.
    if (file.size() < kFirmwareHeaderSize) return Damaged();
    const HeaderBytes headerBytes = file.first<kFirmwareHeaderSize>();
    const FirmwareHeader header = ParseFirmwareHeader(headerBytes);
    const std::span<const uint8_t> body = file.subspan(kFirmwareHeaderSize);

    // The header check covers headerLength - 2 bytes from the start. A length below 2 would
    // wrap the count to almost 64 KiB and one above 1024 would run into the body: neither can
    // describe a real header, so the file is refused, with the length, rather than summed past
    // its header.
    if (header.headerLength < 2 || header.headerLength > kFirmwareHeaderSize)
        return ImpossibleHeaderLength(header.headerLength);
    if (ComputeChecksum(file.data(), static_cast<uint16_t>(header.headerLength - 2)) !=
        header.headerCheck)
        return Damaged();
    // The body count is 16 bits: a body longer than 65535 bytes is summed over its length
    // modulo 65536, as stored files expect.
    if (ComputeChecksum(body.data(), static_cast<uint16_t>(body.size())) != header.bodyCheck)
        return Damaged();
    return FirmwareFileContents{body, headerBytes, header};
}

}  // namespace irtouch
