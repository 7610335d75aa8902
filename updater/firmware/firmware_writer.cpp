#include "updater/firmware/firmware_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/report_frame.h"
#include "updater/firmware/firmware_file.h"

namespace irtouch {

namespace {

void Put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> MakeFirmwareFile(const FirmwareFileFields& fields) {
    std::vector<uint8_t> file(kFirmwareHeaderSize, 0);
    Put16(file, 68, kHeaderMarker);
    Put16(file, 70, static_cast<uint16_t>(kFirmwareHeaderSize));
    Put32(file, 72, fields.productModel);
    Put16(file, 80, fields.usbPid);
    Put16(file, 82, fields.usbVid);
    Put32(file, 96, fields.flashStart);
    Put32(file, 104, fields.flashLength);
    Put32(file, 108, fields.flashPageLength);
    Put32(file, 124, fields.appStart);
    Put32(file, 132, fields.appLength);
    Put32(file, 168, fields.productType);
    Put32(file, 172, fields.productSeries);
    Put32(file, 180, fields.productInterface);
    for (std::size_t i = 0; i < fields.compileTime.size(); ++i)
        Put32(file, 264 + 4 * i, fields.compileTime[i]);
    // The header check covers the header up to its two check bytes; the body check counts the
    // body's length in 16 bits, as the reader does.
    file[1022] = ComputeChecksum(file.data(), static_cast<uint16_t>(kFirmwareHeaderSize - 2));
    file[1023] = ComputeChecksum(fields.body.data(), static_cast<uint16_t>(fields.body.size()));
    file.insert(file.end(), fields.body.begin(), fields.body.end());
    return file;
}

std::vector<uint8_t> SampleImage(std::size_t length) {
    std::vector<uint8_t> image(length);
    uint32_t state = 0x2545F491u;
    for (uint8_t& b : image) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<uint8_t>(state);
    }
    return image;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                    std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int writeError = errno;
    if (std::fclose(f) != 0 || !written) {
        error = path + ": " + std::strerror(written ? errno : writeError);
        return false;
    }
    return true;
}

}  // namespace irtouch
