#pragma once
// Firmware image files: which names are accepted, how a file is read into the image area, the
// optional 1024-byte header with its two check bytes, the information text, and the test that
// the header's USB ids fit the controller being updated.
//
// A file is a plain image, or a 1024-byte header followed by the image when the u16 at offset 68
// is 0x0200. Numbers are little-endian.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "updater/firmware/updater_context.h"

namespace irtouch {

inline constexpr uint16_t kHeaderMarker = 0x0200;

// The fields of a header that the updater reads; the rest is covered by the header check only.
struct FirmwareHeader {
    uint16_t firmwareVersion = 0;  // 68
    uint16_t headerLength = 0;     // 70
    uint32_t productModel = 0;     // 72
    uint16_t usbPid = 0;           // 80
    uint16_t usbVid = 0;           // 82
    uint32_t flashStart = 0;       // 96
    uint32_t flashLength = 0;      // 104
    uint32_t flashPageLength = 0;  // 108
    uint32_t appStart = 0;         // 124
    uint32_t appLength = 0;        // 132
    uint32_t productType = 0;      // 168
    uint32_t productSeries = 0;    // 172
    uint32_t productInterface = 0; // 180
    std::array<uint32_t, 6> compileTime{};  // 264: year, month, day, hour, minute, second
    uint8_t headerCheck = 0;       // 1022
    uint8_t bodyCheck = 0;         // 1023
};

FirmwareHeader ParseFirmwareHeader(const uint8_t* header);

// The information box's text for a header.
std::string FirmwareInfoText(const FirmwareHeader& header);

// A name as the drop handler fetches it: a zero-filled buffer of 1024 bytes.
using FileNameBuffer = std::array<char, 1024>;
FileNameBuffer MakeFileNameBuffer(std::string_view name);  // cut to 1023 bytes
// Accepted when the name ends in ".rom" or ".tprom", letters in any case.
bool IsFirmwareFileName(const FileNameBuffer& buffer);

// Reads the file named by m_filePath into the image. True when an image is loaded; every
// failure is reported through the message seam and leaves an empty image.
bool LoadFirmwareImage(UpdaterContext& context);

// True when the loaded header names the ids that the channel remembered at its last successful
// discovery, or when the image has no header.
bool CheckImageMatchesDevice(UpdaterContext& context);

// A file chosen in the file dialog (or named on the command line): set as the path and loaded.
// On failure the path box shows the prompt again. Returns the load's result.
bool AcceptFirmwareFile(UpdaterContext& context, const std::string& path);
// The file dialog cancelled.
void CancelFirmwareChoice(UpdaterContext& context);
// Files dropped on the window: exactly one, with a firmware name, is accepted and loaded.
void DropFirmwareFiles(UpdaterContext& context, const std::vector<std::string>& names);

}  // namespace irtouch
