// Writes a sample firmware file for trying the updater on a simulated controller: a header whose
// ids are those the simulated controller has in download mode, and an image that fits its
// default application region.
//
//   kestrune-sample-firmware FILE [DFU_VID]
//
// DFU_VID (decimal or 0x hex, default 0xDF51) must match the simulated controller's dfu_vid.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "updater/firmware/firmware_writer.h"

namespace {

// A little under the default region of 0x18000 bytes, and not a whole number of blocks, so the
// last block goes out padded.
constexpr std::size_t kSampleImageLength = 92000;

}  // namespace

int main(int argc, char** argv) {
    using namespace irtouch;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: %s FILE [DFU_VID]\n", argv[0]);
        return 0;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [DFU_VID]\n", argv[0]);
        return 2;
    }
    // An option given by mistake would otherwise become the name of the file written.
    if (argv[1][0] == '-') {
        std::fprintf(stderr, "%s: '%s' is an option, not a file name; usage: %s FILE [DFU_VID]\n",
                     argv[0], argv[1], argv[0]);
        return 2;
    }
    FirmwareFileFields fields;
    if (argc == 3) {
        char* end = nullptr;
        const unsigned long vid = std::strtoul(argv[2], &end, 0);
        if (*argv[2] == '\0' || *end != '\0' || vid > 0xFFFF) {
            std::fprintf(stderr, "%s: '%s' is not a 16-bit vendor id\n", argv[0], argv[2]);
            return 2;
        }
        fields.usbVid = fields.usbPid = static_cast<uint16_t>(vid);
    }
    fields.body = SampleImage(kSampleImageLength);
    std::string error;
    if (!WriteFileBytes(argv[1], MakeFirmwareFile(fields), error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    std::printf("%s: a sample firmware image of %zu bytes for controllers 0x%04X/0x%04X\n",
                argv[1], kSampleImageLength, fields.usbVid, fields.usbPid);
    return 0;
}
