#pragma once
// Writes firmware files in the form the updater reads: a 1024-byte header with both check bytes
// right, followed by the image. For sample files that a simulated controller accepts, and for
// tests that need files of a given shape.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace irtouch {

struct FirmwareFileFields {
    uint16_t usbVid = 0xDF51;  // the ids the image is meant for: those of the controller in
    uint16_t usbPid = 0xDF51;  // download mode, as the updater discovers it
    uint32_t productModel = 0x21;
    uint32_t productType = 0x03;
    uint32_t productSeries = 0x02;
    uint32_t productInterface = 0x01;
    uint32_t flashStart = 0x08000000;
    uint32_t flashLength = 0x20000;
    uint32_t flashPageLength = 0x400;
    uint32_t appStart = 0x08004000;
    uint32_t appLength = 0x18000;
    std::array<uint32_t, 6> compileTime{2024, 5, 17, 9, 30, 0};
    std::vector<uint8_t> body;
};

// The whole file: header, then the body.
std::vector<uint8_t> MakeFirmwareFile(const FirmwareFileFields& fields);

// `length` bytes that look like an image and are the same on every run: no two neighbouring
// blocks alike, so a block written in the wrong place shows.
std::vector<uint8_t> SampleImage(std::size_t length);

// Writes `bytes` to `path`; false with `error` set when it cannot.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace irtouch
