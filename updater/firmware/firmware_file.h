#pragma once
// Firmware image files in the updater: which names are accepted, loading a file into the image
// area with its messages and state, and the test that the header's USB ids fit the controller
// being updated. What the bytes of a file mean is the parser's (firmware_parser.h); this is the
// glue that reads the file and shows the outcome.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updater/firmware/firmware_header.h"
#include "updater/firmware/updater_context.h"

namespace irtouch {

// A name as the drop handler fetches it: a zero-filled buffer of 1024 bytes.
using FileNameBuffer = std::array<char, 1024>;
FileNameBuffer MakeFileNameBuffer(std::string_view name);  // cut to 1023 bytes
// Accepted when the name ends in ".rom" or ".tprom", letters in any case.
bool IsFirmwareFileName(const FileNameBuffer& buffer);

// Reads the file named by m_filePath into the image. True when an image is loaded; every
// failure is reported through the message seam and leaves an empty image.
bool LoadFirmwareImage(UpdaterContext& context);
// The same, and `fileBytes` receives the bytes that were loaded (none when the load failed), so
// that a caller can later load exactly these again without reading the file again.
bool LoadFirmwareImage(UpdaterContext& context, std::vector<uint8_t>& fileBytes);
// Loads bytes already read as LoadFirmwareImage loads a file's bytes, with the same messages and
// state; the image is cleared first.
bool LoadFirmwareBytes(UpdaterContext& context, std::span<const uint8_t> fileBytes);

// True when `header` is none (a file without one) or names `vendorId` and `productId`.
bool HeaderMatchesIds(const FirmwareHeader& header, uint16_t vendorId, uint16_t productId);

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
