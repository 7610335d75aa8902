// The firmware header's table: each field read from the offset the file format gives it, written
// back to the same bytes and no others, and the information text in its format.

#include "updater/firmware/firmware_header.h"

#include <gtest/gtest.h>

#include "tests/updater/firmware/firmware_file_fixtures.h"

namespace irtouch {
namespace {

using testing::Bytes;
using testing::HeaderFile;
using testing::Put16;
using testing::Put32;

HeaderBytes HeaderOf(const Bytes& file) { return std::span(file).first<kFirmwareHeaderSize>(); }

// A header whose every field has a value of its own, each byte of it non-zero.
Bytes DistinctFields() {
    Bytes file(1024, 0);
    Put16(file, 68, 0x0102);
    Put16(file, 70, 0x0311);
    Put32(file, 72, 0x12131415);
    Put16(file, 80, 0x2122);
    Put16(file, 82, 0x2324);
    Put32(file, 96, 0x31323334);
    Put32(file, 104, 0x35363738);
    Put32(file, 108, 0x393A3B3C);
    Put32(file, 124, 0x41424344);
    Put32(file, 132, 0x45464748);
    Put32(file, 168, 0x51525354);
    Put32(file, 172, 0x55565758);
    Put32(file, 180, 0x595A5B5C);
    for (uint32_t i = 0; i < 6; ++i) Put32(file, 264 + 4 * i, 0x61626364 + 0x01010101 * i);
    file[1022] = 0x71;
    file[1023] = 0x72;
    return file;
}

TEST(FirmwareHeader, FieldsAreReadFromTheirOffsetsAndWrittenBackToThemAlone) {
    const Bytes file = DistinctFields();
    const FirmwareHeader h = ParseFirmwareHeader(HeaderOf(file));
    const FirmwareHeader expected{0x0102, 0x0311, 0x12131415, 0x2122, 0x2324, 0x31323334,
                                  0x35363738, 0x393A3B3C, 0x41424344, 0x45464748, 0x51525354,
                                  0x55565758, 0x595A5B5C,
                                  {0x61626364, 0x62636465, 0x63646566, 0x64656667, 0x65666768,
                                   0x66676869},
                                  0x71, 0x72};
    EXPECT_EQ(h, expected);

    // Writing into a header filled with another value changes exactly the fields' bytes.
    Bytes written(1024, 0xEE);
    WriteFirmwareHeader(h, std::span(written).first<kFirmwareHeaderSize>());
    for (std::size_t i = 0; i < 1024; ++i)
        EXPECT_EQ(written[i], file[i] == 0 ? 0xEE : file[i]) << "byte " << i;
}

TEST(FirmwareInfoText, ShowsEveryFieldInItsFormat) {
    Bytes file = HeaderFile(10);
    Put16(file, 82, 0x1AAD);    // vid
    Put16(file, 80, 0x000F);    // pid
    Put32(file, 72, 0x12);      // model
    Put32(file, 96, 0x08000000);
    Put32(file, 104, 0x20000);
    Put32(file, 108, 0x800);
    Put32(file, 124, 0x08004000);
    Put32(file, 132, 0x18000);
    Put32(file, 168, 0xA);
    Put32(file, 172, 0x1B);
    Put32(file, 180, 0x3);
    const uint32_t time[6] = {2024, 3, 7, 9, 5, 0};
    for (uint32_t i = 0; i < 6; ++i) Put32(file, 264 + 4 * i, time[i]);
    EXPECT_EQ(FirmwareInfoText(ParseFirmwareHeader(HeaderOf(file))),
              "Firmware Info:\n\nFirmware USB_VID: 0x1AAD\nFirmware USB_PID: 0x000F\n"
              "Firmware Ver: 0x0200\nCompile time: 2024-03-07 09:05:00\n\n"
              "Prodcut Type: 0x0A\nProdcut Series: 0x1B\nProdcut Model: 0x12\n"
              "Prodcut Interface: 0x03\n\nMCU FLASH Start: 0x08000000\n"
              "MCU FLASH Length: 0x00020000\nMCU FLASH Page Length: 0x00000800\n"
              "MCU APP Start: 0x08004000\nMCU APP Length: 0x00018000\n");
}

}  // namespace
}  // namespace irtouch
