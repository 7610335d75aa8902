#pragma once
// Frames and files for the recording tests.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recording/recording_format.h"
#include "tests/support/temp_folder.h"

namespace irtouch::recording::test {

inline DeviceInfoBytes InfoWithChannels(uint16_t a, uint16_t b, uint8_t marker = 0) {
    DeviceInfoBytes info{};
    PutU16(&info[0], a);
    PutU16(&info[2], b);
    info[11] = marker;
    return info;
}

// A frame that looks like a sensor's: steady levels per channel, a little noise that changes
// from frame to frame, and a shadow that moves.
inline std::vector<uint8_t> SensorFrame(std::size_t channels, uint32_t n) {
    std::vector<uint8_t> frame(channels);
    for (std::size_t k = 0; k < channels; ++k) {
        uint32_t h = static_cast<uint32_t>(k * 2654435761u) ^ (n * 40503u);
        h ^= h >> 13;
        frame[k] = static_cast<uint8_t>(150 + (k * 37) % 70 + h % 5);
    }
    if (channels > 0) frame[n % channels] = 20;
    return frame;
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

inline std::string TempPath(const std::string& name) {
    static const irtouch::test::TempFolder folder;
    return folder.File(name + ".dircd");
}

}  // namespace irtouch::recording::test
